/*
 * Exercises the OAuth client: starting a session, polling its status, opening the browser and
 * importing granted pages into the database. Each test points endpoints().backend_url at an HTTPS
 * FakeServer whose handlers answer from a script, then reads back the recorded requests.
 * seams::set_pause swaps the wait between polls for a recorder, so pauses are checked as numbers
 * without real waiting. The status callback collects the texts it is shown, and the import tests
 * run against a database made in SetUp.
 */
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <algorithm>
#include <tuple>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/browser.h"
#include "core/config.h"
#include "core/db.h"
#include "core/http.h"
#include "core/oauth.h"
#include "core/seams.h"
#include "tests/support/fake_server.h"
#include "tests/support/test_env.h"

using namespace larkspire;
using namespace larkspire::testsupport;
using nlohmann::json;

namespace {

// One scripted reply: the HTTP status and the JSON body sent with it.
struct Answer {
    int status;
    std::string body;
};

// Answers the requests in turn; the last answer repeats.
FakeServer::Handler scripted(std::vector<Answer> answers) {
    // The counter sits behind a shared pointer so every copy of the handler advances the same
    // position, and it is atomic because the server may run handlers on several threads. min pins
    // the index to the last answer, so with three answers the fourth and later requests all get
    // answers[2].
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    return [answers = std::move(answers), next](const RecordedRequest&, httplib::Response& res) {
        const std::size_t i = std::min(next->fetch_add(1), answers.size() - 1);
        res.status = answers[i].status;
        res.set_content(answers[i].body, "application/json");
    };
}

// A pattern, so one handler answers the status request for any session id.
const char* const STATUS_PATH = "/auth/facebook/status/.*";
const char* const WAITING = "Waiting for Facebook authorization...";
const char* const RETRYING = "Connection issue, retrying...";
const char* const TIMED_OUT = "Authorization timed out. Please try again.";

class OAuthTest : public ::testing::Test {
protected:
    void SetUp() override {
        trust_test_ca();
        endpoints().backend_url = server.base_url();
        // The recorder keeps the seconds of each pause instead of sleeping, so a poll that would
        // wait for minutes finishes at once.
        seams::set_pause([this](seams::Seconds s) { pauses.push_back(s.count()); });
        callback = [this](const std::string& text) { statuses.push_back(text); };
    }

    FakeServer server;
    std::vector<double> pauses;
    std::vector<std::string> statuses;
    oauth::StatusCallback callback;
};

}  // namespace

// The start is a POST with an empty body, Content-Length 0 and none of the listed headers; a
// numeric session_id in the answer comes back as the string "42".
TEST_F(OAuthTest, StartPostsAnEmptyRequestAndReturnsTheSession) {
    server.on("POST", "/auth/facebook/start",
              scripted({{200, R"({"session_id": 42, "auth_url": "https://auth.example/x?a=1"})"}}));
    const auto result = oauth::start_oauth_flow();
    EXPECT_EQ(result.session_id, "42");
    EXPECT_EQ(result.auth_url, "https://auth.example/x?a=1");
    EXPECT_EQ(result.error, std::nullopt);

    const auto rec = server.requests();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0].method, "POST");
    EXPECT_EQ(rec[0].target, "/auth/facebook/start");
    EXPECT_EQ(rec[0].body, "");
    EXPECT_EQ(rec[0].header("Content-Length"), "0");
    EXPECT_FALSE(rec[0].has_header("Content-Type"));
    EXPECT_FALSE(rec[0].has_header("User-Agent"));
    EXPECT_FALSE(rec[0].has_header("Cookie"));
    EXPECT_FALSE(rec[0].has_header("Authorization"));
}

// Transport failures, error statuses and unreadable bodies do not throw; they come back as error
// text that begins with prefix, and both session fields are empty. A 503 fails even though its
// body is well formed, and 1e400 fails because it lies beyond the range of a double.
TEST_F(OAuthTest, StartFailuresBecomeTheErrorText) {
    const std::string prefix = "Failed to connect to server: ";
    struct Case {
        std::vector<Answer> answers;  // empty: nothing listens
        std::string error_start;
    } cases[] = {
        {{{503, R"({"session_id": "s", "auth_url": "https://a"})"}}, prefix + "503 Server Error"},
        {{{200, "<html>busy</html>"}}, prefix + "Invalid JSON in answer"},
        {{{200, R"({"session_id": "s", "auth_url": "https://a", "expires": 1e400})"}},
         prefix + "Invalid JSON in answer"},
        {{}, prefix},
    };
    for (const auto& c : cases) {
        FakeServer backend;
        if (c.answers.empty()) {
            endpoints().backend_url = "https://127.0.0.1:" + std::to_string(unused_port());
        } else {
            backend.on("POST", "/auth/facebook/start", scripted(c.answers));
            endpoints().backend_url = backend.base_url();
        }
        const auto result = oauth::start_oauth_flow();
        SCOPED_TRACE(c.error_start);
        EXPECT_EQ(result.session_id, std::nullopt);
        EXPECT_EQ(result.auth_url, std::nullopt);
        ASSERT_TRUE(result.error.has_value());
        // rfind from position 0 is a starts-with check; the size check then requires some reason
        // after the prefix, even when nothing listens.
        EXPECT_EQ(result.error->rfind(c.error_start, 0), 0u) << *result.error;
        EXPECT_GT(result.error->size(), prefix.size());
    }
}

// An answer that parses but is not an object, or lacks a string session_id or auth_url, throws
// AnswerError instead of becoming error text.
TEST_F(OAuthTest, StartAnswerOfTheWrongShapeRaises) {
    for (const char* body : {R"({"session_id": "s"})", R"({"auth_url": "https://a"})",
                             R"(["s", "https://a"])", R"({"session_id": null, "auth_url": "https://a"})"}) {
        FakeServer backend;
        backend.on("POST", "/auth/facebook/start", scripted({{200, body}}));
        endpoints().backend_url = backend.base_url();
        EXPECT_THROW(oauth::start_oauth_flow(), oauth::AnswerError) << body;
    }
}

// A moved backend sends its calls on to the new address; they follow as an ordinary client
// does: after 301 and 302 the session start's POST goes on as a GET, after 307 and 308 as a POST.
TEST_F(OAuthTest, BackendCallsFollowRedirects) {
    const std::pair<int, const char*> cases[] = {{301, "GET"}, {302, "GET"}, {307, "POST"}, {308, "POST"}};
    for (const auto& [code, start_method] : cases) {
        SCOPED_TRACE(code);
        FakeServer backend;
        // Each redirect also carries a body the client would accept, so a client that stopped
        // there would see session "old" or status "error" and fail the checks. code is copied in
        // so each case keeps its own status.
        const auto moved = [&, code = code](const RecordedRequest& req, httplib::Response& res) {
            res.status = code;
            res.set_header("Location", backend.base_url() + "/v2" + req.target);
            res.set_content(R"({"session_id": "old", "auth_url": "https://old", "status": "error"})",
                            "application/json");
        };
        backend.on("POST", "/auth/facebook/start", moved);
        backend.on("GET", STATUS_PATH, moved);
        backend.on(start_method, "/v2/auth/facebook/start",
                   scripted({{200, R"({"session_id": "s1", "auth_url": "https://auth.example/new"})"}}));
        backend.on("GET", "/v2/auth/facebook/status/s1",
                   scripted({{200, R"({"status": "completed", "pages": []})"}}));
        endpoints().backend_url = backend.base_url();

        const auto start = oauth::start_oauth_flow();
        EXPECT_EQ(start.session_id, "s1");
        EXPECT_EQ(start.auth_url, "https://auth.example/new");
        EXPECT_EQ(start.error, std::nullopt);
        const auto poll = oauth::poll_oauth_status("s1", callback);
        ASSERT_TRUE(poll.pages.has_value());
        EXPECT_TRUE(poll.pages->empty());
        EXPECT_EQ(poll.error, std::nullopt);
        // Four requests: the start and the status request each reach the old path once and the /v2
        // path once.
        EXPECT_EQ(backend.request_count(), 4u);
    }
    EXPECT_TRUE(statuses.empty());
}

// The session and the page tokens travel over HTTPS only: a redirect to plain HTTP is not taken.
TEST_F(OAuthTest, ARedirectToPlainHttpIsNotFollowed) {
    // plain serves without TLS; a request count of zero shows the 307 was refused before any
    // connection was made, and the refusal comes back as error text.
    FakeServer plain(false);
    plain.on("POST", "/auth/facebook/start",
             scripted({{200, R"({"session_id": "s1", "auth_url": "https://auth.example/x"})"}}));
    server.on("POST", "/auth/facebook/start", [&](const RecordedRequest&, httplib::Response& res) {
        res.status = 307;
        res.set_header("Location", plain.base_url() + "/auth/facebook/start");
    });
    const auto result = oauth::start_oauth_flow();
    ASSERT_TRUE(result.error.has_value());
    EXPECT_TRUE(result.error->starts_with("Failed to connect to server: ")) << *result.error;
    EXPECT_EQ(result.session_id, std::nullopt);
    EXPECT_EQ(plain.request_count(), 0u);
}

TEST_F(OAuthTest, ARedirectLoopEndsAsAFailedRequest) {
    // The handler sends the start back to itself forever, so the client has to give up and report
    // a failure after at most 31 requests in all.
    server.on("POST", "/auth/facebook/start", [this](const RecordedRequest&, httplib::Response& res) {
        res.status = 307;
        res.set_header("Location", server.base_url() + "/auth/facebook/start");
    });
    const auto result = oauth::start_oauth_flow();
    ASSERT_TRUE(result.error.has_value());
    EXPECT_TRUE(result.error->starts_with("Failed to connect to server: ")) << *result.error;
    EXPECT_LE(server.request_count(), 31u);
}

// Pages pass through as received, unknown keys such as extra included. A completed first answer
// ends the poll after one request, with no pause and no status text.
TEST_F(OAuthTest, CompletedAtOnceReturnsThePagesAsReceived) {
    const json pages = json::parse(R"([{"page_id": "1", "page_name": "A", "access_token": "t1", "extra": [1]},
                                       {"page_id": "2", "page_name": "B", "access_token": "t2"}])");
    server.on("GET", STATUS_PATH, scripted({{200, json{{"status", "completed"}, {"pages", pages}}.dump()}}));
    const auto result = oauth::poll_oauth_status("abc", callback);
    ASSERT_TRUE(result.pages.has_value());
    EXPECT_EQ(json(*result.pages), pages);
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_TRUE(pauses.empty());
    EXPECT_TRUE(statuses.empty());
}

// Each pending answer shows WAITING once and pauses 2 seconds before the next request, while the
// completed answer returns without a pause, so four requests give three of each.
TEST_F(OAuthTest, PendingThreeTimesThenCompleted) {
    server.on("GET", STATUS_PATH,
              scripted({{200, R"({"status": "pending"})"},
                        {200, R"({"status": "pending"})"},
                        {200, R"({"status": "pending"})"},
                        {200, R"({"status": "completed", "pages": []})"}}));
    const auto result = oauth::poll_oauth_status("a b/c?d#é", callback);
    EXPECT_EQ(result.pages, std::vector<oauth::AuthorizedPage>{});
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_EQ(statuses, std::vector<std::string>(3, WAITING));
    EXPECT_EQ(pauses, (std::vector<double>{2, 2, 2}));

    const auto rec = server.requests();
    ASSERT_EQ(rec.size(), 4u);
    for (const auto& r : rec) {
        EXPECT_EQ(r.method, "GET");
        // The session id is percent-encoded as one path segment: space, slash, question mark and
        // hash become %20, %2F, %3F and %23, and é is sent as its UTF-8 bytes %C3%A9.
        EXPECT_EQ(r.target, "/auth/facebook/status/a%20b%2Fc%3Fd%23%C3%A9");
        EXPECT_EQ(r.body, "");
    }
}

TEST_F(OAuthTest, FailedRequestsRetryUntilTheTimeOut) {
    // Nothing listening, an error status for an unknown session, a body that is not JSON, a
    // number that JSON cannot hold.
    for (const std::vector<Answer>& answers : std::vector<std::vector<Answer>>{
             {},
             {{404, R"({"detail": "unknown session"})"}},
             {{200, "oops"}},
             {{200, R"({"status": "completed", "pages": [], "expires": 1e400})"}}}) {
        FakeServer backend;
        if (answers.empty()) {
            endpoints().backend_url = "https://127.0.0.1:" + std::to_string(unused_port());
        } else {
            backend.on("GET", STATUS_PATH, scripted(answers));
            endpoints().backend_url = backend.base_url();
        }
        // The fixture's recorders are shared by all cases, so they are emptied before each one.
        pauses.clear();
        statuses.clear();
        const auto result = oauth::poll_oauth_status("s", callback);
        EXPECT_EQ(result.pages, std::nullopt);
        EXPECT_EQ(result.error, TIMED_OUT);
        // Every failure, including a 404 and an unparsable body, shows RETRYING and pauses. After
        // 150 rounds the pauses add up exactly to OAUTH_POLL_TIMEOUT, and the poll ends with
        // TIMED_OUT without making a request after the last pause.
        EXPECT_EQ(statuses, std::vector<std::string>(150, RETRYING));
        EXPECT_EQ(pauses.size(), 150u);
        EXPECT_EQ(std::accumulate(pauses.begin(), pauses.end(), 0.0), OAUTH_POLL_TIMEOUT);
        if (!answers.empty()) {
            EXPECT_EQ(backend.request_count(), 150u);
        }
    }
}

// A status that is missing, null, not a string or not exactly a known word pauses without callback
// text, so "Completed" and 7 with pages do not finish the poll. The error answer ends the poll at
// once, so six requests take five pauses.
TEST_F(OAuthTest, UnknownStatusesPauseWithoutCallback) {
    server.on("GET", STATUS_PATH,
              scripted({{200, R"({"status": "granted"})"},
                        {200, R"({})"},
                        {200, R"({"status": null})"},
                        {200, R"({"status": 7, "pages": []})"},
                        {200, R"({"status": "Completed"})"},
                        {200, R"({"status": "error", "error": "Denied"})"}}));
    const auto result = oauth::poll_oauth_status("s", callback);
    EXPECT_EQ(result.error, "Denied");
    EXPECT_EQ(server.request_count(), 6u);
    EXPECT_EQ(pauses.size(), 5u);
    EXPECT_TRUE(statuses.empty());
}

// Defaults apply only to absent keys. A completed answer without pages gives an empty list, but
// "pages": null gives no list. An error answer without error gives "Authorization failed", but
// null gives no text and "" stays "".
TEST_F(OAuthTest, PresentKeysWinOverTheirDefaults) {
    using Pages = std::optional<std::vector<oauth::AuthorizedPage>>;
    struct Case {
        const char* body;
        Pages pages;
        std::optional<std::string> error;
        bool completed;  // tells the two results of nothing and nothing apart
    } cases[] = {
        {R"({"status": "completed"})", std::vector<oauth::AuthorizedPage>{}, std::nullopt, true},
        {R"({"status": "completed", "pages": null})", std::nullopt, std::nullopt, true},
        {R"({"status": "error"})", std::nullopt, "Authorization failed", false},
        {R"({"status": "error", "error": "User cancelled"})", std::nullopt, "User cancelled", false},
        {R"({"status": "error", "error": null})", std::nullopt, std::nullopt, false},
        {R"({"status": "error", "error": ""})", std::nullopt, "", false},
    };
    for (const auto& c : cases) {
        FakeServer backend;
        backend.on("GET", STATUS_PATH, scripted({{200, c.body}}));
        endpoints().backend_url = backend.base_url();
        const auto result = oauth::poll_oauth_status("s");  // no callback
        EXPECT_EQ(result.pages, c.pages) << c.body;
        EXPECT_EQ(result.error, c.error) << c.body;
        EXPECT_EQ(result.completed, c.completed) << c.body;
        EXPECT_EQ(backend.request_count(), 1u);
    }
    EXPECT_TRUE(pauses.empty());
}

// A body that is not an object, pages that are not a list, or a page entry that is not an object
// raises AnswerError.
TEST_F(OAuthTest, StatusAnswerOfTheWrongShapeRaises) {
    for (const char* body : {R"(["pending"])", R"("completed")",
                             R"({"status": "completed", "pages": "all"})",
                             R"({"status": "completed", "pages": ["1"]})"}) {
        FakeServer backend;
        backend.on("GET", STATUS_PATH, scripted({{200, body}}));
        endpoints().backend_url = backend.base_url();
        EXPECT_THROW(oauth::poll_oauth_status("s", callback), oauth::AnswerError) << body;
    }
}

// An exception from the callback propagates out of the poll at once; because the callback runs
// before the pause, no pause is recorded and only one request is made.
TEST_F(OAuthTest, CallbackErrorEndsThePoll) {
    server.on("GET", STATUS_PATH, scripted({{200, R"({"status": "pending"})"}}));
    EXPECT_THROW(oauth::poll_oauth_status("s", [](const std::string&) { throw std::logic_error("stop"); }),
                 std::logic_error);
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_TRUE(pauses.empty());
}

TEST_F(OAuthTest, StartWaitsFifteenSecondsStatusTen) {
    // Scaled by 0.1: the start waits 1.5 s, a status request 1 s; the backend needs 1.25 s once.
    seams::set_timeout_scale(0.1);
    auto slow_once = [](const char* body) {
        // The flag is shared and atomic, so only the very first call to each handler is delayed.
        auto first = std::make_shared<std::atomic<bool>>(true);
        return [first, body](const RecordedRequest&, httplib::Response& res) {
            if (first->exchange(false)) std::this_thread::sleep_for(std::chrono::milliseconds(1250));
            res.set_content(body, "application/json");
        };
    };
    server.on("POST", "/auth/facebook/start", slow_once(R"({"session_id": "s", "auth_url": "https://a"})"));
    server.on("GET", STATUS_PATH, slow_once(R"({"status": "completed"})"));

    EXPECT_EQ(oauth::start_oauth_flow().error, std::nullopt);
    // The start's limit covers the delay, but the first status request overruns its limit and
    // counts as a failure with RETRYING and a 2 s pause; the second request, which is not delayed,
    // then completes.
    const auto result = oauth::poll_oauth_status("s", callback);
    // The scale is restored before the checks so the tests that follow run with full timeouts.
    seams::set_timeout_scale(1.0);
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_EQ(statuses, std::vector<std::string>{RETRYING});
    EXPECT_EQ(pauses, std::vector<double>{2});
}

// Only links with an http or https scheme, in any letter case, reach the opener, and they arrive
// unchanged; a file link and an argument starting with dashes are dropped.
TEST_F(OAuthTest, BrowserReceivesTheLinkOnlyWhenItIsAWebLink) {
    std::vector<std::string> opened;
    seams::set_browser_opener([&](const std::string& url) {
        opened.push_back(url);
        return false;  // ignored
    });
    oauth::open_browser_auth("https://auth.example/start?s=1&x=a b");
    oauth::open_browser_auth("HTTP://auth.example/");
    oauth::open_browser_auth("file:///etc/passwd");
    oauth::open_browser_auth("--help");
    EXPECT_EQ(opened, (std::vector<std::string>{"https://auth.example/start?s=1&x=a b", "HTTP://auth.example/"}));
}

#ifndef __APPLE__
// A script named xdg-open, placed first on PATH, writes its argument count and first argument to a
// temporary file and then renames it, so out appears only once it is complete. The link holds
// spaces, a semicolon, $HOME and quotes, and it has to arrive as exactly one unchanged argument.
TEST(BrowserOpener, PlatformOpenerGetsTheLinkAsOneArgument) {
    TempDir dir;
    const auto out = dir.path() / "args.txt";
    const auto program = dir.path() / "xdg-open";
    write_file(program, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + out.string() + ".tmp\"\nmv \"" +
                            out.string() + ".tmp\" \"" + out.string() + "\"\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    ::setenv("PATH", (dir.path().string() + ":/usr/bin:/bin").c_str(), 1);

    const std::string url = "https://example.com/a b;touch $HOME/x'\"&c=1";
    ASSERT_TRUE(browser::open_url(url));
    // The script may run after open_url returns, so the file is awaited for up to 200 × 10 ms = 2
    // s.
    for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read_file(out), "1\n" + url + "\n");
}
#endif

// Ties every stored column so that whole records compare in one EXPECT_EQ, and a mismatch prints
// all of them.
auto columns(const db::PageRecord& p) {
    return std::tie(p.id, p.name, p.fb_page_id, p.page_token, p.image_folder, p.caption_mode,
                    p.post_times, p.timezone, p.start_date, p.days_out, p.batch_size, p.media_mode);
}

class OAuthImportTest : public ::testing::Test {
protected:
    // Members are built before SetUp runs, so home exists when init_db is called.
    TempHome home;
    void SetUp() override { db::init_db(); }

    static json item(const std::string& id, const std::string& name, const std::string& token) {
        return {{"page_id", id}, {"page_name", name}, {"access_token", token}};
    }
};

// A stored page matched by its fb page id takes only the new token and keeps its own name and
// media_mode. An unknown id is added with the defaults checked below, and the count of 2 covers
// both.
TEST_F(OAuthImportTest, StoredPageGetsOnlyTheTokenNewPageIsAdded) {
    const auto stored_id = db::add_page("Stored Name", "111", "old", "/media", "none");
    db::update_page(stored_id, {{"media_mode", std::string("reels")}});
    auto expected = *db::get_page(stored_id);
    expected.page_token = "new";

    EXPECT_EQ(oauth::import_pages_from_oauth({item("111", "Renamed", "new"), item("222", "Fresh", "t2")}), 2);

    EXPECT_EQ(columns(*db::get_page(stored_id)), columns(expected));
    const auto pages = db::get_all_pages();
    ASSERT_EQ(pages.size(), 2u);
    const auto& added = pages[0].fb_page_id == "222" ? pages[0] : pages[1];
    EXPECT_EQ(added.name, "Fresh");
    EXPECT_EQ(added.page_token, "t2");
    EXPECT_EQ(added.image_folder, "");
    EXPECT_EQ(added.caption_mode, "auto");
    EXPECT_EQ(added.post_times, "[[11, 45], [20, 30]]");
    EXPECT_EQ(added.days_out, 45);
    EXPECT_EQ(added.media_mode, "photos");
}

TEST_F(OAuthImportTest, MatchesAgainstOneSnapshot) {
    // A new page named twice is added twice; of two stored pages sharing an id only the first
    // by name gets the token.
    const auto zed = db::add_page("Zed", "555", "z-old");
    const auto abc = db::add_page("Abc", "555", "a-old");

    // Every item counts, the two additions and the one update, giving 3.
    EXPECT_EQ(oauth::import_pages_from_oauth({item("777", "New", "n1"), item("777", "New", "n2"),
                                              item("555", "X", "shared")}),
              3);

    EXPECT_EQ(db::get_page(abc)->page_token, "shared");
    EXPECT_EQ(db::get_page(zed)->page_token, "z-old");
    // The order of get_all_pages is not relied on, so the new tokens are sorted before comparing.
    std::vector<std::string> new_tokens;
    for (const auto& p : db::get_all_pages())
        if (p.fb_page_id == "777") new_tokens.push_back(p.page_token);
    std::sort(new_tokens.begin(), new_tokens.end());
    EXPECT_EQ(new_tokens, (std::vector<std::string>{"n1", "n2"}));
}

// An empty list returns 0 and leaves the stored page unchanged in every column.
TEST_F(OAuthImportTest, EmptyListChangesNothing) {
    db::add_page("Only", "1", "t");
    const auto before = db::get_all_pages();
    EXPECT_EQ(oauth::import_pages_from_oauth({}), 0);
    const auto after = db::get_all_pages();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(columns(after[0]), columns(before[0]));
}

// A missing token, a missing name or a null id raises AnswerError at that item. Page 1, stored
// before it, remains, while page 3 after it is never added, so earlier items are not undone.
TEST_F(OAuthImportTest, BadItemStopsTheImportAfterEarlierItems) {
    for (const json& bad : {json{{"page_id", "2"}, {"page_name", "B"}},
                            json{{"page_id", "2"}, {"access_token", "t"}},
                            json{{"page_id", nullptr}, {"page_name", "B"}, {"access_token", "t"}}}) {
        // The pages are deleted so each case's count starts from nothing.
        for (const auto& p : db::get_all_pages()) db::delete_page(p.id);
        EXPECT_THROW(oauth::import_pages_from_oauth({item("1", "A", "t1"), bad, item("3", "C", "t3")}),
                     oauth::AnswerError)
            << bad;
        const auto pages = db::get_all_pages();
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].fb_page_id, "1");
    }
}

/*
 * Exercises the graph:: client against FakeGraph, a local HTTPS server that endpoints() is pointed
 * at and that serves one canned Answer per Step. A photo takes two requests, an unpublished
 * multipart upload and then a scheduled feed post naming its id; a video takes one multipart
 * request; a reel takes three: a start that returns a video id, a raw upload to the upload host,
 * and a finish. Table-driven cases replace one step's Answer to fail or stall it, then check the
 * error text, the post identifier and the exact list of requests sent, which shows where the
 * sequence stopped. Time-outs are shortened through seams::set_timeout_scale.
 */
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "core/config.h"
#include "core/errors.h"
#include "core/graph.h"
#include "core/text.h"
#include "core/http.h"
#include "core/seams.h"
#include "tests/support/fake_server.h"
#include "tests/support/bounded_run.h"
#include "tests/support/special_files.h"
#include "tests/support/test_env.h"
#include "tests/support/tls.h"

using namespace larkspire;
using namespace larkspire::testsupport;

namespace {

// Appears in every route path, so another page id would reach no handler.
const std::string PAGE = "PAGE1";
// Every error text is searched for this token to check that it is never echoed.
const std::string TOKEN = "EAAB-secret-token";
// Passed as the schedule time and expected back as its decimal text in the form fields.
constexpr std::int64_t TS = 1767225600;

// One per canned answer; ReelStart and ReelFinish share the video_reels route and are told apart
// by the request's first form field.
enum class Step { Photos, Feed, Videos, ReelStart, Upload, ReelFinish, DebugToken, Page };

struct Answer {
    int status = 200;
    std::string body;
    bool stall = false;                 // hold the answer until the fake goes away
    std::function<void()> before = {};  // runs before answering
};

// The Graph API and the resumable upload service on one local HTTPS port.
class FakeGraph {
public:
    // Every step starts with a success answer whose ids chain into the next request: PHOTO9
    // becomes the feed's media_fbid, and REEL42 names the upload path. A test therefore overrides
    // only the step it examines.
    explicit FakeGraph(const TestCertificates* certs = nullptr) : server(true, certs) {
        answers = {{Step::Photos, {200, R"({"id": "PHOTO9"})"}},
                   {Step::Feed, {200, R"({"post_id": "PAGE1_555", "id": "FEED1"})"}},
                   {Step::Videos, {200, R"({"id": "VID7"})"}},
                   {Step::ReelStart, {200, R"({"video_id": "REEL42", "upload_url": "x"})"}},
                   {Step::Upload, {200, R"({"success": true})"}},
                   {Step::ReelFinish, {200, R"({"success": true})"}},
                   {Step::DebugToken, {200, R"({"data": {"is_valid": true}})"}},
                   {Step::Page, {200, R"({"name": "Sunny Page", "id": "PAGE1"})"}}};
        handle("POST", "/v21.0/PAGE1/photos", Step::Photos);
        handle("POST", "/v21.0/PAGE1/feed", Step::Feed);
        handle("POST", "/v21.0/PAGE1/videos", Step::Videos);
        // The upload path ends in whatever video id the start phase returned, so a changed id such
        // as 4242 still reaches this handler.
        handle("POST", "/video-upload/v21.0/[^/]+", Step::Upload);
        handle("GET", "/v21.0/debug_token", Step::DebugToken);
        handle("GET", "/v21.0/PAGE1", Step::Page);
        // A start request sends upload_phase=start as its first field; the finish request begins
        // with access_token, so it gets the ReelFinish answer.
        server.on("POST", "/v21.0/PAGE1/video_reels", [this](const RecordedRequest& r, httplib::Response& res) {
            const bool start = !r.form.empty() && r.form.front() == std::pair<std::string, std::string>{"upload_phase", "start"};
            reply(answers.at(start ? Step::ReelStart : Step::ReelFinish), res);
        });
        // Both hosts point here, so the graph functions send their requests to this server.
        endpoints().graph_host = server.host();
        endpoints().rupload_host = server.host();
    }
    // The server member is destroyed after this body runs, so stalled handlers are set free before
    // the server stops.
    ~FakeGraph() { released = true; }

    // "POST /path" of every request received, in order.
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(r.method + " " + r.path);
        return out;
    }

    // Atomic because handler threads poll it while the test thread sets it.
    std::atomic<bool> released{false};
    // Read by handler threads through at(); tests change it before making the request that uses
    // it.
    std::map<Step, Answer> answers;
    // Declared last, so it is destroyed first, while answers and released, which its handlers
    // read, still exist.
    FakeServer server;

private:
    // Looks up the answer for step when each request arrives, so changes to answers made after
    // construction take effect.
    void handle(const std::string& method, const std::string& path, Step step) {
        server.on(method, path, [this, step](const RecordedRequest&, httplib::Response& res) {
            reply(answers.at(step), res);
        });
    }
    // The before hook runs first; then a stalled answer polls every 5 ms until the fake is
    // destroyed. An empty body sends no content at all, which the "Empty" failure cases rely on.
    void reply(const Answer& a, httplib::Response& res) {
        if (a.before) a.before();
        while (a.stall && !released) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        res.status = a.status;
        if (!a.body.empty()) res.set_content(a.body, "application/json");
    }
};

const std::string PHOTOS = "POST /v21.0/PAGE1/photos";
const std::string FEED = "POST /v21.0/PAGE1/feed";
const std::string VIDEOS = "POST /v21.0/PAGE1/videos";
const std::string REELS = "POST /v21.0/PAGE1/video_reels";
// REEL42 is the video id in ReelStart's default answer.
const std::string UPLOAD = "POST /video-upload/v21.0/REEL42";

enum class Kind { Photo, Video, Reel };

// A file of the kind in `dir` and the media mode that routes it there.
std::pair<std::filesystem::path, std::string> media_file(const TempDir& dir, Kind kind) {
    switch (kind) {
        case Kind::Photo: return {dir.path() / "pic.jpg", "photos"};
        case Kind::Video: return {dir.path() / "clip.mp4", "photos"};
        case Kind::Reel: return {dir.path() / "clip.mp4", "reels"};
    }
    return {};
}

// Writes the file only when it is missing, so a test that wrote its own content keeps it; the
// length 11 keeps the embedded NUL among the bytes.
graph::PublishResult publish(const TempDir& dir, Kind kind, const std::string& caption = "Caption") {
    const auto [path, mode] = media_file(dir, kind);
    if (!std::filesystem::exists(path)) write_file(path, std::string("media\0bytes", 11));
    return graph::post_media(PAGE, TOKEN, path, caption, TS, mode);
}

using Part = std::tuple<std::string, std::string, std::string, std::string>;  // name, file, type, bytes
// Flattens multipart parts into comparable tuples; plain fields have an empty file name and type.
std::vector<Part> parts_of(const RecordedRequest& r) {
    std::vector<Part> out;
    for (const auto& p : r.parts) out.emplace_back(p.name, p.file_name, p.content_type, p.content);
    return out;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The header names of a request head in the order sent.
std::vector<std::string> header_names(const std::string& head) {
    std::vector<std::string> names;
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);  // request line
    while (std::getline(lines, line)) names.push_back(line.substr(0, line.find(':')));
    return names;
}

class GraphTest : public ::testing::Test {
protected:
    // Runs before each test so that the client accepts the certificate of the server FakeGraph
    // starts.
    void SetUp() override { trust_test_ca(); }
    // A fresh folder per test for the media files.
    TempDir dir;
};

}  // namespace

TEST_F(GraphTest, PhotoGoesUpUnpublishedThenIntoAScheduledFeedPost) {
    FakeGraph fake;
    // Binary bytes, a NUL and 0xff among them, check that the part carries the file unchanged.
    const std::string bytes("\x89PNG\r\n\x1a\n\0\xff", 10);
    write_file(dir.path() / "photo.png", bytes);

    // No media mode is given; a .png goes to photos regardless.
    const auto result = graph::post_media(PAGE, TOKEN, dir.path() / "photo.png", "Hi & bye", TS);

    EXPECT_EQ(result.post_id, "PAGE1_555");
    EXPECT_EQ(result.error, std::nullopt);
    ASSERT_EQ(fake.sent(), (std::vector<std::string>{PHOTOS, FEED}));
    const auto req = fake.server.requests();
    EXPECT_EQ(parts_of(req[0]), (std::vector<Part>{{"access_token", "", "", TOKEN},
                                                   {"published", "", "", "false"},
                                                   {"source", "photo.png", "image/png", bytes}}));
    EXPECT_EQ(req[1].header("Content-Type"), "application/x-www-form-urlencoded");
    // Field order is fixed, and "Hi & bye" must arrive whole, so the ampersand is encoded rather
    // than splitting the field.
    EXPECT_EQ(req[1].form, (Fields{{"access_token", TOKEN},
                                   {"scheduled_publish_time", "1767225600"},
                                   {"published", "false"},
                                   {"attached_media[0]", R"({"media_fbid": "PHOTO9"})"},
                                   {"message", "Hi & bye"}}));
    // The token travels only in request bodies, never in the query string.
    for (const auto& r : req) {
        EXPECT_FALSE(r.has_header("User-Agent"));
        EXPECT_TRUE(r.query.empty());
    }
}

TEST_F(GraphTest, VideoGoesUpInOneScheduledMultipartRequest) {
    FakeGraph fake;
    const std::string bytes(3000, '\x07');
    write_file(dir.path() / "clip.mp4", bytes);
    write_file(dir.path() / "raw_clip", bytes);

    const auto result = graph::post_media(PAGE, TOKEN, dir.path() / "clip.mp4", "My clip", TS);
    // no guess from the name: video/mp4
    graph::post_video(PAGE, TOKEN, dir.path() / "raw_clip", "", TS);

    EXPECT_EQ(result.post_id, "VID7");
    EXPECT_EQ(result.error, std::nullopt);
    // post_media and post_video both send to videos.
    ASSERT_EQ(fake.sent(), (std::vector<std::string>{VIDEOS, VIDEOS}));
    const auto req = fake.server.requests();
    // Unlike the photo, the schedule time and the description travel with the file in this single
    // request.
    EXPECT_EQ(parts_of(req[0]), (std::vector<Part>{{"access_token", "", "", TOKEN},
                                                   {"published", "", "", "false"},
                                                   {"scheduled_publish_time", "", "", "1767225600"},
                                                   {"description", "", "", "My clip"},
                                                   {"source", "clip.mp4", "video/mp4", bytes}}));
    EXPECT_EQ(parts_of(req[1]).back(), (Part{"source", "raw_clip", "video/mp4", bytes}));
}

TEST_F(GraphTest, ReelStartsUploadsTheRawFileAndFinishes) {
    FakeGraph fake;
    std::string bytes;
    // A varied 300000-byte pattern, so a reordered or truncated body would not compare equal.
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 31 % 251);
    write_file(dir.path() / "reel.mov", bytes);

    // Mode "both" sends a .mov to reels.
    const auto result = graph::post_media(PAGE, TOKEN, dir.path() / "reel.mov", "Reel time", TS, "both");

    EXPECT_EQ(result.post_id, "REEL42");
    EXPECT_EQ(result.error, std::nullopt);
    ASSERT_EQ(fake.sent(), (std::vector<std::string>{REELS, UPLOAD, REELS}));
    const auto req = fake.server.requests();
    EXPECT_EQ(req[0].form, (Fields{{"upload_phase", "start"}, {"access_token", TOKEN}}));
    // The upload body is the file itself, not multipart, with offset 0 and file_size equal to its
    // byte count.
    EXPECT_EQ(req[1].body, bytes);
    EXPECT_TRUE(req[1].parts.empty());
    EXPECT_EQ(req[1].header("Authorization"), "OAuth " + TOKEN);
    EXPECT_EQ(req[1].header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(req[1].header("offset"), "0");
    EXPECT_EQ(req[1].header("file_size"), "300000");
    EXPECT_EQ(req[1].header("Content-Length"), "300000");
    // The finish carries the schedule and the caption; the token comes first, which is how
    // FakeGraph tells it from the start request.
    EXPECT_EQ(req[2].form, (Fields{{"access_token", TOKEN},
                                   {"video_id", "REEL42"},
                                   {"upload_phase", "finish"},
                                   {"video_state", "SCHEDULED"},
                                   {"scheduled_publish_time", "1767225600"},
                                   {"description", "Reel time"}}));
    for (const auto& r : req) EXPECT_FALSE(r.has_header("User-Agent"));
}

TEST_F(GraphTest, RawUploadSendsItsFourHeadersInOrder) {
    FakeGraph fake;
    // A bare server that gives one fixed success reply and keeps the raw request head, so the
    // header order can be read.
    RawServer upload(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 17\r\n"
        "Connection: close\r\n\r\n{\"success\": true}");
    // Only the upload goes to it; the start and finish requests still reach FakeGraph.
    endpoints().rupload_host = upload.host();

    EXPECT_EQ(publish(dir, Kind::Reel).error, std::nullopt);

    std::vector<std::string> own;  // all but what the encoding needs
    for (const auto& name : header_names(upload.head()))
        if (name != "Host" && name != "Accept" && name != "Content-Length") own.push_back(name);
    // Leaving out Host, Accept and Content-Length, the four headers set by the upload must come in
    // exactly this order.
    EXPECT_EQ(own, (std::vector<std::string>{"Authorization", "Content-Type", "offset", "file_size"}));
    // FakeGraph sees only the start and finish requests, because the upload went to RawServer.
    EXPECT_EQ(fake.sent(), (std::vector<std::string>{REELS, REELS}));
}

// The token goes into the raw upload's Authorization header: one holding a control character
// is refused before any request, with the upload step's text for a failed request.
TEST_F(GraphTest, TokenWithAControlCharacterSendsNoReel) {
    FakeGraph fake;
    write_file(dir.path() / "clip.mp4", "video");
    for (const std::string& token :
         {TOKEN + "\r\nX-Injected: yes", TOKEN + "\n", "\x01" + TOKEN, TOKEN + "\x7f"}) {
        // The four tokens add CR LF with an extra header, a lone LF, byte 0x01 and DEL; each one
        // is refused the same way.
        const auto result = graph::post_media(PAGE, token, dir.path() / "clip.mp4", "Caption", TS, "reels");
        EXPECT_EQ(result.post_id, std::nullopt);
        EXPECT_EQ(result.error, "Reel upload failed: Control character in the request header Authorization");
    }
    // Not even the start request is sent, so the check comes before the first request.
    EXPECT_EQ(fake.sent(), std::vector<std::string>{});
}

// A status line whose protocol name is in lower case still carries its status: a refused post
// is a failure, not a post.
TEST_F(GraphTest, StatusLineInLowerCaseIsRead) {
    FakeGraph fake;
    // The body even holds a valid id, so only the 503 status can make this a failure.
    RawServer busy(
        "http/1.1 503 Busy\r\nContent-Type: application/json\r\nContent-Length: 14\r\n"
        "Connection: close\r\n\r\n{\"id\": \"VID7\"}");
    // The Graph host is now RawServer, so the video request goes there.
    endpoints().graph_host = busy.host();

    const auto result = publish(dir, Kind::Video);

    EXPECT_EQ(result.post_id, std::nullopt);
    EXPECT_EQ(result.error, R"(Video upload failed: {"id": "VID7"})");
    // The request line shows that the video upload reached RawServer.
    EXPECT_NE(busy.head().find("POST /v21.0/PAGE1/videos HTTP/1.1"), std::string::npos);
}

TEST_F(GraphTest, PostTypeFollowsTheSuffixAndTheMediaMode) {
    struct Case {
        std::string file, mode, first_request, media_type;  // media type of a photo or video part
    };
    // Suffixes match regardless of case, and only the last one counts, as in a.tar.MKV. The mode
    // must match exactly, so "Reels" sends a video to videos. A name made of dots and a suffix is
    // not a video. Other files get a type from their suffix, or image/jpeg when they have none.
    const std::vector<Case> cases = {
        {"clip.MP4", "both", REELS, ""},
        {"clip.mp4", "reels", REELS, ""},
        {"a.tar.MKV", "both", REELS, ""},
        {"clip.mp4", "photos", VIDEOS, "video/mp4"},
        {"clip.mp4", "Reels", VIDEOS, "video/mp4"},
        {"clip.webm", "", VIDEOS, "video/webm"},
        {"photo.png", "reels", PHOTOS, "image/png"},
        {"photo.WEBP", "both", PHOTOS, "image/webp"},
        {"notes.txt", "photos", PHOTOS, "text/plain"},
        {"noext", "photos", PHOTOS, "image/jpeg"},
        {".mp4", "reels", PHOTOS, "image/jpeg"},
        {"..mp4", "both", PHOTOS, "image/jpeg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " / " + c.mode);
        FakeGraph fake;
        write_file(dir.path() / c.file, "x");
        // _is_video agrees with the routing: every file not sent to photos counts as a video,
        // whatever the mode.
        EXPECT_EQ(graph::_is_video(dir.path() / c.file), c.first_request != PHOTOS);
        const auto result = graph::post_media(PAGE, TOKEN, dir.path() / c.file, "", TS, c.mode);
        EXPECT_EQ(result.error, std::nullopt);
        const auto req = fake.server.requests();
        ASSERT_FALSE(req.empty());
        EXPECT_EQ(fake.sent().front(), c.first_request);
        // Reels send a raw body, so only the photo and video cases have a file part to check.
        if (!c.media_type.empty()) {
            ASSERT_FALSE(req[0].parts.empty());
            EXPECT_EQ(req[0].parts.back().file_name, c.file);
            EXPECT_EQ(req[0].parts.back().content_type, c.media_type);
        }
    }
}

TEST_F(GraphTest, CaptionIsSentOnlyWhenNotEmpty) {
    struct Case {
        Kind kind;
        std::size_t request;  // the request that carries the caption
        std::string field;
    };
    // The caption rides on the feed post for a photo, on the single request for a video, and on
    // the finish for a reel.
    const std::vector<Case> cases = {{Kind::Photo, 1, "message"},
                                     {Kind::Video, 0, "description"},
                                     {Kind::Reel, 2, "description"}};
    for (const auto& c : cases) {
        // A lone space is sent as it is, so only an empty caption is left out.
        for (const std::string caption : {"", " "}) {
            SCOPED_TRACE(c.field + " [" + caption + "]");
            FakeGraph fake;
            EXPECT_EQ(publish(dir, c.kind, caption).error, std::nullopt);
            const auto req = fake.server.requests();
            ASSERT_GT(req.size(), c.request);
            Fields fields = req[c.request].form;
            // Multipart fields are merged with form fields so that one lookup covers both
            // encodings.
            for (const auto& p : req[c.request].parts) fields.emplace_back(p.name, p.content);
            std::vector<std::string> sent;
            for (const auto& [name, value] : fields)
                if (name == c.field) sent.push_back(value);
            // An empty caption sends no field at all, rather than an empty one.
            EXPECT_EQ(sent, caption.empty() ? std::vector<std::string>{} : std::vector<std::string>{" "});
        }
    }
}

TEST_F(GraphTest, PostIdentifierFallsBackPerOperation) {
    struct Case {
        Kind kind;
        Step step;
        std::string answer, post_id;
    };
    // The cases trace the fallbacks. A feed post gives post_id, else id when post_id is empty or
    // missing, else "unknown"; a video gives id or "unknown"; a reel finish gives video_id, else
    // id, else the start's video id. A numeric video_id from the start comes back as its text.
    const std::vector<Case> cases = {
        {Kind::Photo, Step::Feed, R"({"post_id": "P1", "id": "F1"})", "P1"},
        {Kind::Photo, Step::Feed, R"({"post_id": "", "id": "F1"})", "F1"},
        {Kind::Photo, Step::Feed, R"({"id": "F1"})", "F1"},
        {Kind::Photo, Step::Feed, R"({})", "unknown"},
        {Kind::Video, Step::Videos, R"({"id": "V1", "success": true})", "V1"},
        {Kind::Video, Step::Videos, R"({"success": true})", "unknown"},
        {Kind::Reel, Step::ReelFinish, R"({"video_id": "R2", "id": "X"})", "R2"},
        {Kind::Reel, Step::ReelFinish, R"({"video_id": "", "id": "X"})", "X"},
        {Kind::Reel, Step::ReelFinish, R"({"success": true})", "REEL42"},
        {Kind::Reel, Step::ReelStart, R"({"video_id": 4242})", "4242"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        FakeGraph fake;
        fake.answers[c.step].body = c.answer;
        const auto result = publish(dir, c.kind);
        EXPECT_EQ(result.post_id, c.post_id);
        EXPECT_EQ(result.error, std::nullopt);
    }
}

TEST_F(GraphTest, AttachedMediaCarriesThePhotoIdAsAnswered) {
    for (const auto& [answer, attached] : std::vector<std::pair<std::string, std::string>>{
             {R"({"id": "123"})", R"({"media_fbid": "123"})"},
             {R"({"id": 123})", R"({"media_fbid": 123})"}}) {
        FakeGraph fake;
        fake.answers[Step::Photos].body = answer;
        publish(dir, Kind::Photo);
        const auto req = fake.server.requests();
        ASSERT_EQ(req.size(), 2u);
        // form[3] is attached_media[0]; the id keeps its JSON type, quoted for a string and bare
        // for a number.
        EXPECT_EQ(req[1].form[3], (std::pair<std::string, std::string>{"attached_media[0]", attached}));
    }
}

namespace {

// One answer that makes one step fail, with the error text and the requests expected before the
// sequence stops.
struct FailureCase {
    std::string name;
    Kind kind;
    Step step;
    Answer answer;
    std::string error;  // "{base}" stands for the server's address; a trailing "*" matches a prefix
    std::vector<std::string> sent;
};

// 350 two-byte characters; the expected text keeps 300 of them, so bodies are cut by characters,
// not bytes.
const std::string LONG_BODY = repeat("é", 350);
// The prefix {"x": " is 7 characters, so 7 + 193 shows the quoted answer cut at 200 characters.
const std::string LONG_JSON = R"({"x": ")" + repeat("ü", 250) + R"("})";

// Whether a failed step quotes the answer body or the status line differs from step to step, as
// the texts show; a number beyond double range counts as invalid JSON.
const std::vector<FailureCase> FAILURES = {
    {"PhotoUpload400", Kind::Photo, Step::Photos, {400, R"({"error": {"message": "bad"}})"},
     "Photo upload failed: 400 Client Error: Bad Request for url: {base}/v21.0/PAGE1/photos", {PHOTOS}},
    {"PhotoUploadWithoutId", Kind::Photo, Step::Photos, {200, R"({"ok": true})"},
     R"(Photo upload response missing 'id': {"ok": true})", {PHOTOS}},
    {"PhotoUploadWithoutIdLong", Kind::Photo, Step::Photos, {200, LONG_JSON},
     "Photo upload response missing 'id': " + LONG_JSON.substr(0, 7) + repeat("ü", 193), {PHOTOS}},
    {"PhotoUploadNotJson", Kind::Photo, Step::Photos, {200, "<html>"},
     "Photo upload failed: Invalid JSON in answer: *", {PHOTOS}},
    {"PhotoUploadNumberBeyondDouble", Kind::Photo, Step::Photos, {200, R"({"id": 1e400})"},
     "Photo upload failed: Invalid JSON in answer: *", {PHOTOS}},
    {"Feed400WithBody", Kind::Photo, Step::Feed, {400, LONG_BODY},
     "Feed post failed: " + repeat("é", 300), {PHOTOS, FEED}},
    {"Feed400Empty", Kind::Photo, Step::Feed, {400, ""},
     "Feed post failed: 400 Client Error: Bad Request for url: {base}/v21.0/PAGE1/feed", {PHOTOS, FEED}},
    {"FeedNotJson", Kind::Photo, Step::Feed, {200, "<html>oops</html>"},
     "Feed post failed: Invalid JSON in answer: *", {PHOTOS, FEED}},
    {"Video400WithBody", Kind::Video, Step::Videos, {400, R"({"error": {"code": 100}})"},
     R"(Video upload failed: {"error": {"code": 100}})", {VIDEOS}},
    {"Video500Empty", Kind::Video, Step::Videos, {500, ""},
     "Video upload failed: 500 Server Error: Internal Server Error for url: {base}/v21.0/PAGE1/videos", {VIDEOS}},
    {"ReelStart400", Kind::Reel, Step::ReelStart, {400, R"({"error": "no"})"},
     "Reel init failed: 400 Client Error: Bad Request for url: {base}/v21.0/PAGE1/video_reels", {REELS}},
    {"ReelStartWithoutVideoId", Kind::Reel, Step::ReelStart, {200, "{}"},
     "Reel init missing video_id: {}", {REELS}},
    {"ReelStartEmptyVideoId", Kind::Reel, Step::ReelStart, {200, R"({"video_id": ""})"},
     R"(Reel init missing video_id: {"video_id": ""})", {REELS}},
    {"Upload400", Kind::Reel, Step::Upload, {400, R"({"debug_info": "x"})"},
     "Reel upload failed: 400 Client Error: Bad Request for url: {base}/video-upload/v21.0/REEL42", {REELS, UPLOAD}},
    {"UploadNotSuccessful", Kind::Reel, Step::Upload, {200, R"({"success": false})"},
     R"(Reel upload not successful: {"success": false})", {REELS, UPLOAD}},
    {"UploadWithoutSuccess", Kind::Reel, Step::Upload, {200, LONG_JSON},
     "Reel upload not successful: " + LONG_JSON.substr(0, 7) + repeat("ü", 193), {REELS, UPLOAD}},
    {"Finish400WithBody", Kind::Reel, Step::ReelFinish, {400, R"({"error": {"message": "late"}})"},
     R"(Reel publish failed: {"error": {"message": "late"}})", {REELS, UPLOAD, REELS}},
    {"FinishNotJson", Kind::Reel, Step::ReelFinish, {200, "nope"},
     "Reel publish failed: Invalid JSON in answer: *", {REELS, UPLOAD, REELS}},
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailureTest : public GraphTest, public ::testing::WithParamInterface<FailureCase> {};

}  // namespace

TEST_P(FailureTest, StopsAtTheFailedStepWithItsText) {
    const FailureCase& c = GetParam();
    FakeGraph fake;
    // The whole Answer is replaced, status and body alike.
    fake.answers[c.step] = c.answer;

    const auto result = publish(dir, c.kind);

    EXPECT_EQ(result.post_id, std::nullopt);
    ASSERT_TRUE(result.error.has_value());
    // {base} depends on the fake's port, which is known only now.
    const std::string expected = text::replace_all(c.error, "{base}", fake.server.base_url());
    // A trailing "*" compares only the text before it, since the parser's message that follows is
    // not pinned.
    if (expected.back() == '*') {
        EXPECT_EQ(result.error->substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1));
    } else {
        EXPECT_EQ(*result.error, expected);
    }
    // The token never appears in an error text.
    EXPECT_EQ(result.error->find(TOKEN), std::string::npos);
    // No request after the failing one was sent.
    EXPECT_EQ(fake.sent(), c.sent);
}

// Names each instance after its case, so the names must be unique and valid as test names.
INSTANTIATE_TEST_SUITE_P(Answers, FailureTest, ::testing::ValuesIn(FAILURES),
                         [](const auto& info) { return info.param.name; });

namespace {

// One stalled step, with its normal time-out and the scale applied to it.
struct StallCase {
    std::string name;
    Step step;
    double timeout;  // seconds
    // Factor given to seams::set_timeout_scale; the expected wait is timeout × scale.
    double scale;
    std::string prefix, path;
    std::optional<Step> before = {};  // the step answered just before, at full time-outs
};

// Every product is short: 60 × 0.005, 300 × 0.001 and 30 × 0.01 all give 0.3 seconds, and 15 ×
// 0.01 gives 0.15, printed by %g as "0.3" and "0.15".
const std::vector<StallCase> STALLS = {
    {"PhotoUpload", Step::Photos, 60, 0.005, "Photo upload failed: ", "/v21.0/PAGE1/photos"},
    {"Feed", Step::Feed, 60, 0.005, "Feed post failed: ", "/v21.0/PAGE1/feed", Step::Photos},
    {"Video", Step::Videos, 300, 0.001, "Video upload failed: ", "/v21.0/PAGE1/videos"},
    {"ReelStart", Step::ReelStart, 30, 0.01, "Reel init failed: ", "/v21.0/PAGE1/video_reels"},
    {"ReelUpload", Step::Upload, 300, 0.001, "Reel upload failed: ", "/video-upload/v21.0/REEL42",
     Step::ReelStart},
    {"ReelFinish", Step::ReelFinish, 60, 0.005, "Reel publish failed: ", "/v21.0/PAGE1/video_reels",
     Step::Upload},
    {"TokenCheck", Step::DebugToken, 15, 0.01, "", "/v21.0/debug_token"},
    {"PageName", Step::Page, 15, 0.01, "", "/v21.0/PAGE1"},
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class StallTest : public GraphTest, public ::testing::WithParamInterface<StallCase> {};

}  // namespace

TEST_P(StallTest, EachRequestHasItsOwnTimeOut) {
    const StallCase& c = GetParam();
    FakeGraph fake;
    // This step's handler waits until the fake is destroyed, so only the client's time-out can end
    // the request.
    fake.answers[c.step].stall = true;
    // Only the stalled request runs at the short time-out: the steps before it keep their own,
    // so that a slow machine (or a sanitizer) cannot make one of them time out first.
    const auto shorten = [scale = c.scale] { seams::set_timeout_scale(scale); };
    // With a step before it, the scale is set from that step's handler just before it answers, so
    // the earlier requests ran at the full time-out.
    if (c.before) {
        fake.answers[*c.before].before = shorten;
    } else {
        shorten();
    }
    char seconds[32];
    // %g gives "0.3" rather than "0.300000", the form the expected text needs.
    std::snprintf(seconds, sizeof seconds, "%g", c.timeout * c.scale);
    const std::string expected =
        c.prefix + "Timed out after " + seconds + " seconds waiting for " + fake.server.base_url() + c.path;

    std::optional<std::string> error;
    // The token checks return their error without a step prefix; a feed stall goes through a photo
    // publish; the default branch covers the three reel steps.
    switch (c.step) {
        case Step::DebugToken: {
            const auto r = graph::check_token_validity(TOKEN);
            EXPECT_FALSE(r.valid);
            error = r.error;
            break;
        }
        case Step::Page: error = graph::validate_token(PAGE, TOKEN).error; break;
        case Step::Photos: case Step::Feed: error = publish(dir, Kind::Photo).error; break;
        case Step::Videos: error = publish(dir, Kind::Video).error; break;
        default: error = publish(dir, Kind::Reel).error; break;
    }
    EXPECT_EQ(error, expected);
}

INSTANTIATE_TEST_SUITE_P(Steps, StallTest, ::testing::ValuesIn(STALLS),
                         [](const auto& info) { return info.param.name; });

TEST_F(GraphTest, RefusedConnectionAndUnknownCertificateAreFailures) {
    // Certificates the test CA does not vouch for, so the TLS handshake fails before any request
    // reaches a handler.
    FakeGraph untrusted(&untrusted_certificates());
    const auto bad_cert = publish(dir, Kind::Photo);
    EXPECT_EQ(untrusted.server.request_count(), 0u);

    // A port with nothing listening, so every Graph request is refused; the upload host still
    // points at the fake but is never reached.
    endpoints().graph_host = "127.0.0.1:" + std::to_string(unused_port());
    const auto refused = publish(dir, Kind::Reel);
    const auto token = graph::check_token_validity(TOKEN);
    const auto name = graph::validate_token(PAGE, TOKEN);

    // Each failure carries its step's prefix and some detail after it, and never the token.
    for (const auto& [error, prefix] : std::vector<std::pair<std::optional<std::string>, std::string>>{
             {bad_cert.error, "Photo upload failed: "}, {refused.error, "Reel init failed: "},
             {token.error, ""}, {name.error, ""}}) {
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->rfind(prefix, 0), 0u) << *error;
        EXPECT_GT(error->size(), prefix.size());
        EXPECT_EQ(error->find(TOKEN), std::string::npos);
    }
    EXPECT_EQ(bad_cert.post_id, std::nullopt);
    EXPECT_EQ(refused.post_id, std::nullopt);
    EXPECT_FALSE(token.valid);
    EXPECT_EQ(name.name, std::nullopt);
}

TEST_F(GraphTest, TokenCheckReadsTheVerdictWhateverTheStatus) {
    struct Case {
        int status;
        std::string body;
        bool valid, has_error;
    };
    // Validity is read from data.is_valid whatever the status: a 400 with is_valid true counts as
    // valid, and a missing flag is invalid without an error. Only an unreadable answer, including
    // a number beyond double range, gives an error.
    const std::vector<Case> cases = {
        {200, R"({"data": {"is_valid": true, "app_id": "1"}})", true, false},
        {200, R"({"data": {"is_valid": false}})", false, false},
        {200, R"({"data": {}})", false, false},
        {400, R"({"error": {"message": "Invalid OAuth access token."}})", false, false},
        {400, R"({"data": {"is_valid": true}})", true, false},
        {200, "not json", false, true},
        {200, R"({"data": {"is_valid": true, "expires_at": 1e400}})", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        FakeGraph fake;
        // Only status and body are set; stall and before keep their defaults.
        fake.answers[Step::DebugToken] = {c.status, c.body};
        const auto result = graph::check_token_validity(TOKEN);
        EXPECT_EQ(result.valid, c.valid);
        EXPECT_EQ(result.error.has_value(), c.has_error);
        const auto req = fake.server.requests();
        ASSERT_EQ(req.size(), 1u);
        EXPECT_EQ(req[0].method, "GET");
        EXPECT_EQ(req[0].path, "/v21.0/debug_token");
        // A GET carrying the token both as the token checked and as the credential, in this order.
        EXPECT_EQ(req[0].query, (Fields{{"input_token", TOKEN}, {"access_token", TOKEN}}));
    }
}

TEST_F(GraphTest, ValidateTokenReadsThePageName) {
    struct Case {
        Answer answer;
        std::optional<std::string> name, error;
    };
    // A missing name reads "Unknown"; a 400 gives the status text and no name.
    const std::vector<Case> cases = {
        {{200, R"({"name": "Sunny Page", "id": "PAGE1"})"}, "Sunny Page", std::nullopt},
        {{200, R"({"id": "PAGE1"})"}, "Unknown", std::nullopt},
        {{400, R"({"error": {}})"}, std::nullopt, "400 Client Error: Bad Request for url: {base}/v21.0/PAGE1"},
    };
    for (const auto& c : cases) {
        FakeGraph fake;
        fake.answers[Step::Page] = c.answer;
        const auto result = graph::validate_token(PAGE, TOKEN);
        EXPECT_EQ(result.name, c.name);
        EXPECT_EQ(result.error, c.error ? std::optional(text::replace_all(*c.error, "{base}", fake.server.base_url()))
                                        : std::nullopt);
        const auto req = fake.server.requests();
        ASSERT_EQ(req.size(), 1u);
        EXPECT_EQ(req[0].method + " " + req[0].path, "GET /v21.0/PAGE1");
        // Only the name field is requested.
        EXPECT_EQ(req[0].query, (Fields{{"fields", "name"}, {"access_token", TOKEN}}));
    }
}

// A missing file makes post_media throw filesystem_error instead of returning an error, and it
// does so before any request.
TEST_F(GraphTest, UnreadableMediaFileRaisesTheFileSystemError) {
    for (const Kind kind : {Kind::Photo, Kind::Video, Kind::Reel}) {
        FakeGraph fake;
        const auto [path, mode] = media_file(dir, kind);
        std::filesystem::remove(path);
        EXPECT_THROW(graph::post_media(PAGE, TOKEN, path, "c", TS, mode), std::filesystem::filesystem_error);
        EXPECT_EQ(fake.server.request_count(), 0u);
    }
    // a reel whose file vanishes after the start phase has sent only that request
    FakeGraph fake;
    const auto [path, mode] = media_file(dir, Kind::Reel);
    write_file(path, "video");
    // Removes the file while the start request is being answered, so the upload step finds nothing
    // to read.
    fake.answers[Step::ReelStart].before = [path = path] { std::filesystem::remove(path); };
    EXPECT_THROW(graph::post_media(PAGE, TOKEN, path, "c", TS, mode), std::filesystem::filesystem_error);
    EXPECT_EQ(fake.sent(), (std::vector<std::string>{REELS}));
}

// A media file that is not a regular file is refused when the upload opens it, whatever it is
// posted as: nothing waits on a pipe, and nothing is sent.
TEST_F(GraphTest, AMediaFileThatIsNotRegularIsRefusedBeforeAnythingIsSent) {
    FakeGraph fake;
    for (const Kind kind : {Kind::Photo, Kind::Video, Kind::Reel}) {
        for (const SpecialFile& special : special_files()) {
            const auto [path, mode] = media_file(dir, kind);
            SCOPED_TRACE(path.filename().string() + " as " + mode + ", " + special.name);
            std::filesystem::remove(path);
            // Places the special file where the media file goes.
            special.make(path);
            const std::string expected = "Not a regular file: cannot read the file " + path.string();
            // The lambda returns true only for a FileError with this text and the not_regular
            // code; returning normally gives false.
            const bool passed = run_bounded([&, path = path, mode = mode] {
                try {
                    graph::post_media(PAGE, TOKEN, path, "c", TS, mode);
                } catch (const FileError& e) {
                    // Printed so that a failing run shows the text actually thrown.
                    if (e.what() != expected) std::fprintf(stderr, "thrown: %s\n", e.what());
                    return e.what() == expected && e.code() == FileCheck::not_regular;
                }
                return false;
            });
            EXPECT_TRUE(passed);
            EXPECT_EQ(fake.server.request_count(), 0u);
            // Removed so the next special file can be made at the same path.
            std::filesystem::remove(path);
        }
    }
}

// A file that shrinks while it is sent fails its request at once, saying so, instead of waiting
// for the time-out: the service truncates it as soon as the upload has begun. The file is large
// and sparse, far more than the connection holds before the service reads it.
TEST_F(GraphTest, AFileThatShrinksWhileItIsSentFailsAtOnce) {
    struct Case {
        Kind kind;
        std::string path, prefix;
    };
    const Case cases[] = {
        {Kind::Photo, "/v21.0/PAGE1/photos", "Photo upload failed: "},
        {Kind::Video, "/v21.0/PAGE1/videos", "Video upload failed: "},
        {Kind::Reel, "/video-upload/v21.0/REEL42", "Reel upload failed: "},
    };
    seams::set_timeout_scale(0.1);  // a wait for the time-out would end after 6 s or more
    for (const Case& c : cases) {
        FakeGraph fake;
        const auto [path, mode] = media_file(dir, c.kind);
        SCOPED_TRACE(path.filename().string() + " as " + mode);
        write_file(path, "");
        // Extended with zeros to 64 MiB (64 << 20 = 67108864 bytes).
        std::filesystem::resize_file(path, std::uintmax_t{64} << 20);
        // When this case's upload request arrives, before its body is read, the file is cut to
        // 1000 bytes; for a reel, the start request passes untouched.
        fake.server.before_body([&, path = path](const httplib::Request& request) {
            if (request.path == c.path) std::filesystem::resize_file(path, 1000);
        });
        const auto start = std::chrono::steady_clock::now();
        const graph::PublishResult result = graph::post_media(PAGE, TOKEN, path, "c", TS, mode);
        // The error names the step and the file, and no post identifier comes back.
        EXPECT_EQ(result.error, c.prefix + "The file changed while it was sent: " + path.string());
        // Well under the 6 s time-out, so the failure came from the shrunken file, not from
        // waiting.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_FALSE(result.post_id);
        std::filesystem::remove(path);
    }
}

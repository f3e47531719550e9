/*
 * Exercises the http client's send and send_streamed against local servers. FakeServer runs
 * handlers and records each request, so a test can compare what was sent with what was asked.
 * RawServer replies with a fixed status line, so status parsing can be checked exactly. The
 * fixture trusts the test CA before every test, and the cases cover query, form, multipart and
 * file bodies, JSON parsing, status checks, timeouts, body bounds, control-character checks and
 * locale-independent escaping. Client failures surface as http::HttpError, whose status is empty
 * when no valid answer arrived.
 */
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/http.h"
#include "core/seams.h"
#include "tests/support/fake_server.h"
#include "tests/support/test_env.h"
#include "tests/support/tls.h"

using namespace larkspire;
using namespace larkspire::testsupport;

class HttpTest : public ::testing::Test {
protected:
    // Every test starts with the test CA trusted, so the only certificate failure a test sees is
    // the one it builds on purpose from untrusted_certificates.
    void SetUp() override { trust_test_ca(); }
};

TEST_F(HttpTest, SendsQueryInOrderAndReadsJson) {
    FakeServer server;
    server.on("GET", "/x", [](const RecordedRequest&, httplib::Response& res) {
        res.set_content(R"({"ok": true})", "application/json");
    });
    http::Request req;
    req.url = server.base_url() + "/x";
    // Keys are given out of alphabetical order and the values hold a blank, an ampersand and a
    // slash: the recorded query must come back with the same order and the same decoded values.
    req.query = {{"z", "1 2"}, {"a", "&/"}};
    const auto res = http::send(req);
    EXPECT_EQ(res.status, 200);
    EXPECT_TRUE(res.json()["ok"].get<bool>());
    EXPECT_EQ(res.header("content-type").value_or(""), "application/json");
    const auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].query, (Fields{{"z", "1 2"}, {"a", "&/"}}));
    // The client sends no User-Agent header of its own.
    EXPECT_FALSE(recorded[0].has_header("User-Agent"));
}

TEST_F(HttpTest, RefusesAnUnknownCertificate) {
    // This server presents certificates outside the trusted CA, so the handshake must fail before
    // any request reaches a handler, which is why the count stays 0.
    FakeServer server(true, &untrusted_certificates());
    server.on("GET", "/x", [](const RecordedRequest&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    http::Request req;
    req.url = server.base_url() + "/x";
    EXPECT_THROW(http::send(req), http::HttpError);
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(HttpTest, ConnectionRefusedIsAnHttpError) {
    http::Request req;
    // Nothing listens on unused_port(), so no answer arrives: the error has no status, and its
    // message names the host.
    req.url = "https://127.0.0.1:" + std::to_string(unused_port()) + "/x";
    try {
        http::send(req);
        FAIL() << "no error";
    } catch (const http::HttpError& e) {
        EXPECT_FALSE(e.status.has_value());
        EXPECT_NE(std::string(e.what()).find("127.0.0.1"), std::string::npos);
    }
}

TEST_F(HttpTest, StatusCheckCarriesTheAnswer) {
    FakeServer server;
    server.on("GET", "/x", [](const RecordedRequest&, httplib::Response& res) {
        res.status = 400;
        res.set_content(R"({"error": "bad"})", "application/json");
    });
    http::Request req;
    req.url = server.base_url() + "/x";
    req.query = {{"access_token", "SECRET"}};
    // send returns normally on a 400; only raise_for_status throws, and the error keeps the body
    // while its text leaves out the query token.
    const auto res = http::send(req);
    try {
        res.raise_for_status();
        FAIL() << "no error";
    } catch (const http::HttpError& e) {
        EXPECT_EQ(e.status, 400);
        EXPECT_EQ(e.body, R"({"error": "bad"})");
        EXPECT_EQ(std::string(e.what()).find("SECRET"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("400 Client Error"), std::string::npos);
    }
}

TEST_F(HttpTest, BodyThatIsNotJsonIsAnHttpError) {
    FakeServer server;
    server.on("GET", "/x", [](const RecordedRequest&, httplib::Response& res) { res.set_content("<html>", "text/html"); });
    http::Request req;
    req.url = server.base_url() + "/x";
    // The parse failure shows up when json() is called, not during send, and is an HttpError
    // rather than a JSON library exception.
    EXPECT_THROW(http::send(req).json(), http::HttpError);
}

// A number beyond the range of a double cannot be held: the answer fails like text that is not
// JSON. A very small number reads as zero, a very long whole number as a double.
TEST_F(HttpTest, NumbersBeyondTheDoubleRangeAreNotJson) {
    // Each case pairs a body with whether json() must succeed. 1e400 and 1E+999 lie above the
    // largest double (about 1.8e308), while 1e308 lies below it.
    const std::pair<std::string, bool> cases[] = {
        {"1e400", false},
        {R"({"score": -1e400})", false},
        {R"({"data": {"children": [], "after": null, "dist": 1E+999}})", false},
        {R"([1e308, 1e-400, 123456789012345678901234567890])", true},
    };
    for (const auto& [body, readable] : cases) {
        SCOPED_TRACE(body);
        http::Response res;
        res.body = body;
        if (readable) {
            // A readable body must equal nlohmann's own parse of the same text, so json() adds no
            // change of its own.
            EXPECT_EQ(res.json(), nlohmann::json::parse(body));
            continue;
        }
        try {
            res.json();
            ADD_FAILURE() << "no error";
        } catch (const http::HttpError& e) {
            // rfind with position 0 tests only for the prefix; the rest of the message is free.
            EXPECT_EQ(std::string(e.what()).rfind("Invalid JSON in answer: ", 0), 0u) << e.what();
        }
    }
}

TEST_F(HttpTest, StalledAnswerTimesOut) {
    FakeServer server;
    server.on("GET", "/slow", [](const RecordedRequest&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        res.set_content("late", "text/plain");
    });
    seams::set_timeout_scale(0.01);  // 100 s → 1 s
    http::Request req;
    req.url = server.base_url() + "/slow";
    req.timeout_seconds = 100;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(http::send(req), http::HttpError);
    // The handler sleeps 2.5 s, so finishing under 2.4 s shows the client gave up at the scaled
    // timeout instead of waiting for the late answer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2400));
}

TEST_F(HttpTest, PostsFormMultipartAndRawBodies) {
    TempDir dir;
    // The length argument keeps all 9 bytes, including the leading NUL that a plain literal would
    // end at.
    write_file(dir.path() / "a.bin", std::string("\x00\x01payload", 9));
    FakeServer server;
    // The pattern "/.*" matches every path, so one handler answers all three posts.
    server.on("POST", "/.*", [](const RecordedRequest&, httplib::Response& res) { res.set_content("{}", "application/json"); });

    http::Request form;
    form.method = "POST";
    form.url = server.base_url() + "/form";
    form.form = {{"b", "2"}, {"a", "x y"}};
    http::send(form);

    http::Request multi;
    multi.method = "POST";
    multi.url = server.base_url() + "/multi";
    multi.multipart_fields = {{"published", "false"}, {"access_token", "t"}};
    multi.multipart_files = {{"source", dir.path() / "a.bin", "a.bin", "image/jpeg"}};
    http::send(multi);

    http::Request raw;
    raw.method = "POST";
    raw.url = server.base_url() + "/raw";
    raw.headers = {{"Content-Type", "application/octet-stream"}, {"offset", "0"}};
    raw.body_file = dir.path() / "a.bin";
    http::send(raw);

    const auto rec = server.requests();
    ASSERT_EQ(rec.size(), 3u);
    EXPECT_EQ(rec[0].form, (Fields{{"b", "2"}, {"a", "x y"}}));
    // Three parts: the two fields in the order given, then the file with its name, type and exact
    // bytes.
    ASSERT_EQ(rec[1].parts.size(), 3u);
    EXPECT_EQ(rec[1].parts[0].name, "published");
    EXPECT_EQ(rec[1].parts[1].name, "access_token");
    EXPECT_EQ(rec[1].parts[2].file_name, "a.bin");
    EXPECT_EQ(rec[1].parts[2].content_type, "image/jpeg");
    EXPECT_EQ(rec[1].parts[2].content, std::string("\x00\x01payload", 9));
    EXPECT_EQ(rec[2].body, std::string("\x00\x01payload", 9));
    EXPECT_EQ(rec[2].header("Content-Type"), "application/octet-stream");
}

TEST_F(HttpTest, MissingUploadFileRaisesFileSystemError) {
    http::Request raw;
    raw.method = "POST";
    raw.url = "https://127.0.0.1:1/raw";
    raw.body_file = "/nonexistent/file.mp4";
    // The unreadable file surfaces as std::filesystem::filesystem_error, not wrapped in HttpError.
    EXPECT_THROW(http::send(raw), std::filesystem::filesystem_error);
}

TEST_F(HttpTest, StreamsTheBodyAndCanDeclineIt) {
    FakeServer server;
    server.on("GET", "/big", [](const RecordedRequest&, httplib::Response& res) {
        res.set_content(std::string(100000, 'x'), "image/png");
    });
    http::Request req;
    req.url = server.base_url() + "/big";
    std::size_t got = 0;
    // The first callback sees the status before the body and decides whether to take it; the
    // accepted body goes only to the sink, so res.body stays empty. Declining yields zero bytes.
    auto res = http::send_streamed(req, [](const http::Response& r) { return r.status == 200; },
                                   [&](const char*, std::size_t n) { got += n; });
    EXPECT_EQ(got, 100000u);
    EXPECT_TRUE(res.body.empty());
    got = 0;
    http::send_streamed(req, [](const http::Response&) { return false; },
                        [&](const char*, std::size_t n) { got += n; });
    EXPECT_EQ(got, 0u);
}

TEST_F(HttpTest, OnlyWebLinksAreFetched) {
    TempDir dir;
    write_file(dir.path() / "secret.txt", "local");
    http::Request req;
    req.url = "file://" + (dir.path() / "secret.txt").string();
    EXPECT_THROW(http::send(req), http::HttpError);
}

TEST_F(HttpTest, BodyBeyondItsBoundFailsTheRequest) {
    FakeServer server;
    // A bound equal to 300000 passes, and 299999 fails with a message naming that bound and the
    // full address.
    const std::string body(300000, 'x');
    server.on("GET", "/sized", [&](const RecordedRequest&, httplib::Response& res) {
        res.set_content(body, "text/html");
    });
    server.on("GET", "/chunked", [&](const RecordedRequest&, httplib::Response& res) {
        // no length announced: the bound holds while the body streams in
        res.set_chunked_content_provider("text/html", [&](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= body.size()) {
                sink.done();
                return true;
            }
            // 300000 is a multiple of 1000, so offset lands exactly on body.size() and the done
            // branch ends the stream.
            sink.write(body.data() + offset, 1000);
            return true;
        });
    });
    // /sized announces a Content-Length and /chunked does not, so both the announced-length check
    // and the running count are tried.
    for (const std::string path : {"/sized", "/chunked"}) {
        http::Request req;
        req.url = server.base_url() + path;
        req.max_body_bytes = body.size();
        EXPECT_EQ(http::send(req).body, body) << path;
        req.max_body_bytes = body.size() - 1;
        try {
            http::send(req);
            ADD_FAILURE() << "no error for " << path;
        } catch (const http::HttpError& e) {
            EXPECT_EQ(std::string(e.what()), "Answer larger than 299999 bytes from " + req.url);
        }
        std::size_t streamed = 0;
        EXPECT_THROW(http::send_streamed(req, [](const http::Response&) { return true; },
                                         [&](const char*, std::size_t n) { streamed += n; }),
                     http::HttpError);
        // The stream is cut before the whole body has reached the sink.
        EXPECT_LT(streamed, body.size()) << path;
    }
}

// The status line is read strictly: "HTTP/" and a version, a blank, a code from 100 to 599.
// Anything else fails the request, whatever the caller does with the status afterwards.
TEST_F(HttpTest, StatusLineOutsideTheProtocolIsAnHttpError) {
    struct Case {
        std::string status_line;
        long status;  // 0: the request fails
        std::string reason;
    };
    const Case cases[] = {
        {"HTTP/231 0.1", 0, ""},  // libcurl reads status 31
        {"HTTP/2 31 Odd", 0, ""},
        {"HTTP/1.1 600 Beyond", 0, ""},
        {"HTTP/1.1 099 Early", 0, ""},
        {"HTTP/1.1 2000 Long", 0, ""},
        {"HTTP/1.1 200x OK", 0, ""},
        {"HTTP/1.1 200 OK", 200, "OK"},
        {"http/1.1 503 Busy", 503, "Busy"},  // the protocol's name in any case
        {"Http/1.0 404 Not Found", 404, "Not Found"},
        {"HTTP/1.0 201 Created Here", 201, "Created Here"},
        {"HTTP/1.1 204", 204, ""},
        {"HTTP/1.1 599 Edge", 599, "Edge"},
        {"HTTP/1.1 200 " + std::string(90'000, 'x'), 200, std::string(90'000, 'x')},  // a long reason
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status_line);
        // The reply is the case's status line, then fixed headers and a 2-byte JSON body, with the
        // connection closed after it.
        RawServer server(c.status_line + "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
        http::Request req;
        req.url = server.base_url() + "/x?token=SECRET";
        if (c.status == 0) {
            try {
                http::send(req);
                ADD_FAILURE() << "no error";
            } catch (const http::HttpError& e) {
                EXPECT_FALSE(e.status.has_value());
                EXPECT_EQ(std::string(e.what()).find("SECRET"), std::string::npos) << e.what();
            }
        } else {
            const auto res = http::send(req);
            EXPECT_EQ(res.status, c.status);
            EXPECT_EQ(res.reason, c.reason);
            // Codes of 400 and above fail raise_for_status: in these cases 404, 503 and 599 throw,
            // while 200, 201 and 204 do not.
            if (c.status < 400)
                EXPECT_NO_THROW(res.raise_for_status());
            else
                EXPECT_THROW(res.raise_for_status(), http::HttpError);
        }
        // head() is the request as the server read it: the token does travel in the sent line, and
        // only the error text leaves it out.
        EXPECT_NE(server.head().find("GET /x?token=SECRET HTTP/1.1"), std::string::npos);
    }
}

// No server is needed: a default Response has no status, and raise_for_status treats that as a
// failure.
TEST(HttpResponse, AnswerWithoutAStatusFailsTheStatusCheck) {
    http::Response res;
    res.body = "{}";
    EXPECT_THROW(res.raise_for_status(), http::HttpError);
}

// A line break in the address or in a header would end its line and start one of the sender's
// choosing: such a request is refused before anything is sent.
TEST_F(HttpTest, ControlCharactersInTheRequestLineOrAHeaderAreRefused) {
    FakeServer server;
    server.on("GET", "/.*", [](const RecordedRequest&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    struct Case {
        const char* name;
        std::string path;
        http::Fields headers;
        std::string error;
    };
    // Tab and DEL count as control characters as well as CR, LF and NUL, in header names, header
    // values and the address.
    const Case cases[] = {
        {"CR LF in a header value",
         "/x",
         {{"Authorization", "OAuth t\r\nX-Injected: yes"}},
         "Control character in the request header Authorization"},
        {"LF alone",
         "/x",
         {{"offset", "0\nX-Injected: yes"}},
         "Control character in the request header offset"},
        {"tab", "/x", {{"offset", "0\t1"}}, "Control character in the request header offset"},
        {"delete", "/x", {{"offset", "0\x7f"}}, "Control character in the request header offset"},
        {"in a header name",
         "/x",
         {{"X\r\nX-Injected", "yes"}},
         "Control character in a request header's name"},
        {"in the address", "/x\r\nX-Injected: yes", {}, "Control character in the request line"},
        {"NUL in the address", std::string("/x\0y", 4), {}, "Control character in the request line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        http::Request req;
        req.url = server.base_url() + c.path;
        req.headers = c.headers;
        // Both entry points run the same checks and must fail with the same message.
        for (const bool streamed : {false, true}) {
            try {
                if (streamed) {
                    http::send_streamed(
                        req, [](const http::Response&) { return true; }, [](const char*, std::size_t) {});
                } else {
                    http::send(req);
                }
                ADD_FAILURE() << "no error";
            } catch (const http::HttpError& e) {
                // The message names the header but never its value.
                EXPECT_EQ(std::string(e.what()), c.error);
            }
        }
    }
    // No case may reach the server, so all checks happen before sending.
    EXPECT_EQ(server.request_count(), 0u);
}

// Bytes are escaped by ASCII alone: a letter of the user's locale that is no ASCII letter is
// escaped like any other byte, in addresses and forms alike.
TEST_F(HttpTest, EncodingDoesNotFollowTheLocale) {
    const Latin1Locale latin1;
    struct Case {
        std::string text, url, form;
    };
    // Each case gives the input bytes, the escape with %20 for blanks, and the form escape with
    // plus for blanks. Only unreserved ASCII (letters, digits and -_.~) is kept, and a literal
    // plus becomes %2B, so in form output a plus always means a blank.
    const Case cases[] = {
        {"Caf\xC3\xA9 \xC3\xBC", "Caf%C3%A9%20%C3%BC", "Caf%C3%A9+%C3%BC"},
        {"tok\xE9n", "tok%E9n", "tok%E9n"},
        {"\xAA\xB5\xBA\xC0\xDF\xFF", "%AA%B5%BA%C0%DF%FF", "%AA%B5%BA%C0%DF%FF"},
        {"AZaz09-_.~", "AZaz09-_.~", "AZaz09-_.~"},
        {"a b&c=d/e?f+", "a%20b%26c%3Dd%2Fe%3Ff%2B", "a+b%26c%3Dd%2Fe%3Ff%2B"},
    };
    FakeServer server;
    for (const char* method : {"GET", "POST"})
        server.on(method, "/.*", [](const RecordedRequest&, httplib::Response& res) {
            res.set_content("{}", "application/json");
        });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(http::url_encode(c.text), c.url);
        EXPECT_EQ(http::url_encode(c.text, http::Blank::plus), c.form);

        // Clearing keeps rec[0] and rec[1] tied to this case's GET and POST.
        server.clear_requests();
        http::Request get;
        get.url = server.base_url() + "/q";
        get.query = {{"access_token", c.text}};
        http::send(get);
        http::Request post;
        post.method = "POST";
        post.url = server.base_url() + "/f";
        post.form = {{"message", c.text}};
        http::send(post);
        const auto rec = server.requests();
        ASSERT_EQ(rec.size(), 2u);
        // Both the query string and the form body use the plus form of escaping.
        EXPECT_EQ(rec[0].target, "/q?access_token=" + c.form);
        EXPECT_EQ(rec[1].body, "message=" + c.form);
    }
}

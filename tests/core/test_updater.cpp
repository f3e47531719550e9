/*
 * Tests the updater in two layers. The first is _parse_version and the ordering of the Version
 * values it gives. The second is check_for_updates, which fetches /version from a FakeServer set
 * as the backend URL, and these tests turn its answer, redirects, failures and slow replies into
 * UpdateInfo or nothing. Each TEST_F registers handlers on its own server before calling
 * check_for_updates, which reads backend_url from the shared endpoints() object.
 */
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/seams.h"
#include "core/updater.h"
#include "tests/support/fake_server.h"
#include "tests/support/test_env.h"

using namespace larkspire;
using namespace larkspire::testsupport;
using nlohmann::json;
using updater::Version;
using updater::VersionPart;

namespace larkspire::text {
// Lets gtest print WholeNumber values as sign plus digits in failure messages, since the expected
// parts below are built from a sign flag and a digit string.
static void PrintTo(const WholeNumber& part, std::ostream* out) {
    *out << (part.negative ? "-" : "") << part.digits;
}
}  // namespace larkspire::text

TEST(ParseVersion, ReadsDottedWholeNumbers) {
    // The value _parse_version gives for anything it cannot read, including JSON that is not a
    // string.
    const Version unreadable{0, 0, 0};
    // The trailing \x1f case reads as 1.2.0 even though parse_whole_number alone refuses "8\x1f".
    // In the "-0001_000…0.-0" case, the underscore and leading zeros are dropped, giving a
    // negative part of 1 followed by 30 zeros, and "-0" becomes an unsigned 0.
    const std::pair<json, Version> cases[] = {
        {"1.0.0", {1, 0, 0}},
        {"1.02.0", {1, 2, 0}},
        {"1.0.0.1", {1, 0, 0, 1}},
        {"1.0", {1, 0}},
        {" 1. 2.0 ", {1, 2, 0}},
        {"\t3 .\n4", {3, 4}},
        {"\u00a01.\u30002.0\x1f", {1, 2, 0}},  // Unicode white space counts too
        {"1.\u00b72", unreadable},
        {"+1.-2.1_000", {1, -2, 1000}},
        {"\u0661.\u0662.\u0660", {1, 2, 0}},  // decimal digits of any script
        {"7", {7}},
        {"v1.2.0", unreadable},
        {"1.2.0-beta", unreadable},
        {"1..2", unreadable},
        {"1.2.", unreadable},
        {".1", unreadable},
        {"", unreadable},
        {"1__0.0", unreadable},
        {"_1.0", unreadable},
        {"1_.0", unreadable},
        {"1 0.0", unreadable},
        {"- 1.0", unreadable},
        {"1.+", unreadable},
        {"99999999999999999999.0", {VersionPart(false, "99999999999999999999"), 0}},
        {"-0001_000000000000000000000000000000.-0",
         {VersionPart(true, "1000000000000000000000000000000"), 0}},
        {2, unreadable},
        {1.5, unreadable},
        {nullptr, unreadable},
        {json::array({1, 2}), unreadable},
    };
    // Non-string values such as 2, 1.5, null and arrays go through the same call and come out
    // unreadable.
    for (const auto& [text, expected] : cases) EXPECT_EQ(updater::_parse_version(text), expected) << text;
}

// Parts are compared left to right as numbers. When one version is a prefix of the other, the
// shorter one is smaller, so 1.0 < 1.0.0.
TEST(ParseVersion, ComparesPartsAsNumbersAndPrefixesAsSmaller) {
    const auto v = [](const char* s) { return updater::_parse_version(s); };
    EXPECT_GT(v("1.10.0"), v("1.9.0"));
    EXPECT_EQ(v("1.02.0"), v("1.2.0"));
    EXPECT_GT(v("1.0.0.1"), v("1.0.0"));
    EXPECT_LT(v("1.0"), v("1.0.0"));
    // Parts of any length: leading zeros dropped, then the longer is larger, then digit by digit.
    EXPECT_GT(v("2.123456789012345678901234567890"), v("2.123456789012345678901234567889"));
    EXPECT_GT(v("2.100000000000000000000000000000"), v("2.99999999999999999999999999999"));
    // Leading zeros are dropped first, so 000…009 becomes 9 and equals the 9 of 2.9.
    EXPECT_EQ(v("2.000000000000000000000000000009"), v("2.9"));
    EXPECT_LT(v("2.000000000000000000000000000009"), v("2.10"));
    // The first part has 30 digits against 19, and the longer part is larger, so the trailing .9
    // is never reached.
    EXPECT_GT(v("123456789012345678901234567890"), v("9223372036854775807.9"));
    // For negative parts, the larger magnitude is the smaller value.
    EXPECT_LT(v("-123456789012345678901234567890"), v("-99999999999999999999999999999"));
    EXPECT_LT(v("-1"), v("0"));
    EXPECT_EQ(v("-0"), v("0"));
}

class UpdaterTest : public ::testing::Test {
protected:
    // Trusting the test CA lets the check accept the fixture's server certificate. Without
    // backend_url pointing at the server, check_for_updates would contact the configured backend.
    void SetUp() override {
        trust_test_ca();
        endpoints().backend_url = server.base_url();
    }

    // Status and body are captured by value, so the handler stays valid after this call returns.
    // The loop below relies on each call taking over /version from the previous one.
    void answer(int status, std::string body) {
        server.on("GET", "/version", [status, body](const RecordedRequest&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, "application/json");
        });
    }

    FakeServer server;
};

TEST_F(UpdaterTest, TurnsTheAnswerIntoUpdateInfo) {
    // An answer without download_url falls back to this configured URL, while an explicit null
    // gives nothing.
    const std::string dl = endpoints().download_url;
    using Opt = std::optional<std::string>;
    // Together, the cases assume APP_VERSION compares equal to 1.0.0. "1.0" is a prefix of it, so
    // no update is offered. "junk" as min_version reads as 0.0.0, so no update is forced. The
    // number 2 is reported as "2" but cannot be read as a version.
    struct Case {
        const char* body;
        bool available, forced;
        Opt latest, message, download;
    } cases[] = {
        {R"({"latest_version": "1.0.1"})", true, false, "1.0.1", "", dl},
        {R"({"latest_version": "1.0.0"})", false, false, "1.0.0", "", dl},
        {R"({})", false, false, APP_VERSION, "", dl},
        {R"({"latest_version": "1.0.0", "min_version": "1.1.0"})", false, true, "1.0.0", "", dl},
        {R"({"latest_version": "0.9", "min_version": "1.0.1"})", false, true, "0.9", "", dl},
        {R"({"latest_version": "2.0", "min_version": "junk"})", true, false, "2.0", "", dl},
        {R"({"latest_version": "1.10.0"})", true, false, "1.10.0", "", dl},
        {R"({"latest_version": "1.02.0"})", true, false, "1.02.0", "", dl},
        {R"({"latest_version": "1.0.0.1"})", true, false, "1.0.0.1", "", dl},
        {R"({"latest_version": "1.0"})", false, false, "1.0", "", dl},
        {R"({"latest_version": "v1.2.0"})", false, false, "v1.2.0", "", dl},
        {R"({"latest_version": "1.2.0-beta"})", false, false, "1.2.0-beta", "", dl},
        {R"({"latest_version": "1..2"})", false, false, "1..2", "", dl},
        {R"({"latest_version": " 1. 2.0"})", true, false, " 1. 2.0", "", dl},
        {R"({"latest_version": 2})", false, false, "2", "", dl},
        // Parts of any length, beyond 64 bits.
        {R"({"latest_version": "1.0.0", "min_version": "123456789012345678901234567890.0"})", false,
         true, "1.0.0", "", dl},
        {R"({"latest_version": "1.0.100000000000000000000000000000"})", true, false,
         "1.0.100000000000000000000000000000", "", dl},
        {R"({"latest_version": "1.0.000000000000000000000000000000"})", false, false,
         "1.0.000000000000000000000000000000", "", dl},
        {R"({"latest_version": "1.1", "message": "Faster uploads", "download_url": "https://dl.example/x", "x": 1})",
         true, false, "1.1", "Faster uploads", "https://dl.example/x"},
        {R"({"latest_version": null, "message": null, "download_url": null})", false, false,
         std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        answer(200, c.body);
        const auto info = updater::check_for_updates();
        ASSERT_TRUE(info.has_value()) << c.body;
        EXPECT_EQ(info->update_available, c.available) << c.body;
        EXPECT_EQ(info->force_update, c.forced) << c.body;
        EXPECT_EQ(info->latest_version, c.latest) << c.body;
        EXPECT_EQ(info->message, c.message) << c.body;
        EXPECT_EQ(info->download_url, c.download) << c.body;
    }
    // The first recorded request is a bare GET of /version, with no body and no User-Agent header.
    const auto rec = server.requests();
    ASSERT_FALSE(rec.empty());
    EXPECT_EQ(rec[0].method, "GET");
    EXPECT_EQ(rec[0].target, "/version");
    EXPECT_EQ(rec[0].body, "");
    EXPECT_FALSE(rec[0].has_header("User-Agent"));
}

TEST_F(UpdaterTest, FollowsRedirectsToAMovedBackend) {
    server.on("GET", "/v2/version", [](const RecordedRequest&, httplib::Response& res) {
        res.set_content(R"({"latest_version": "1.0.1"})", "application/json");
    });
    // For each redirect code, the check follows Location to /v2/version and ignores the 9.0.0 body
    // sent with the redirect.
    for (const int code : {301, 302, 307, 308}) {
        server.on("GET", "/version", [this, code](const RecordedRequest&, httplib::Response& res) {
            res.status = code;
            res.set_header("Location", server.base_url() + "/v2/version");
            res.set_content(R"({"latest_version": "9.0.0"})", "application/json");
        });
        const auto info = updater::check_for_updates();
        ASSERT_TRUE(info.has_value()) << code;
        EXPECT_EQ(info->latest_version, "1.0.1") << code;
        EXPECT_TRUE(info->update_available) << code;
    }
    // A loop ends as a failed request.
    server.on("GET", "/version", [this](const RecordedRequest&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", server.base_url() + "/version");
    });
    server.clear_requests();
    EXPECT_EQ(updater::check_for_updates(), std::nullopt);
    EXPECT_LE(server.request_count(), 31u);
}

// An answer over plain http could name any download: a redirect there is not taken, and the
// check gives no update information.
TEST_F(UpdaterTest, ARedirectToPlainHttpGivesNothing) {
    // Constructed with false, this server answers over plain http. Its answer would name a forced
    // update and an http download.
    FakeServer plain(false);
    plain.on("GET", "/version", [](const RecordedRequest&, httplib::Response& res) {
        res.set_content(
            R"({"latest_version": "9.0", "min_version": "9.0", "download_url": "http://evil.example/x.pkg"})",
            "application/json");
    });
    for (const int code : {301, 302, 307, 308}) {
        server.on("GET", "/version", [&plain, code](const RecordedRequest&, httplib::Response& res) {
            res.status = code;
            res.set_header("Location", plain.base_url() + "/version");
        });
        EXPECT_EQ(updater::check_for_updates(), std::nullopt) << code;
    }
    // No request reached the plain server, so each redirect was refused before connecting rather
    // than after reading the answer.
    EXPECT_EQ(plain.request_count(), 0u);
}

TEST_F(UpdaterTest, AnyFailureGivesNothing) {
    // Each of these gives nothing: a non-2xx status, a body that is not JSON, JSON that is not an
    // object, and an object with a number too large to read, even in a field the check does not
    // use.
    const std::pair<int, const char*> cases[] = {
        {404, R"({"latest_version": "9.0.0"})"},
        {500, R"({"latest_version": "9.0.0"})"},
        {200, "not json"},
        {200, R"(["9.0.0"])"},
        {200, R"("9.0.0")"},
        {200, "null"},
        {200, R"({"latest_version": "9.0.0", "build": 1e400})"},
    };
    for (const auto& [status, body] : cases) {
        answer(status, body);
        EXPECT_EQ(updater::check_for_updates(), std::nullopt) << status << " " << body;
    }
    // Nothing listens on an unused port, so the connection fails and the check gives nothing.
    endpoints().backend_url = "https://127.0.0.1:" + std::to_string(unused_port());
    EXPECT_EQ(updater::check_for_updates(), std::nullopt);
}

TEST_F(UpdaterTest, SlowAnswerTimesOutToNothing) {
    server.on("GET", "/version", [](const RecordedRequest&, httplib::Response& res) {
        // The handler sleeps 1.2 s, longer than the scaled timeout.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        res.set_content(R"({"latest_version": "9.0.0"})", "application/json");
    });
    seams::set_timeout_scale(0.1);  // 5 s -> 0.5 s
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(updater::check_for_updates(), std::nullopt);
    // The limit sits below the handler's 1.2 s sleep, so passing shows the check stopped at its
    // timeout instead of waiting for the answer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1100));
}

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/config.h"
#include "core/paths.h"
#include "core/seams.h"
#include "tests/support/bounded_run.h"

using namespace larkspire;
using namespace std::chrono_literals;

namespace {

// Replaces every seam.
void replace_every_seam(std::vector<double>& paused) {
    seams::set_clock([] { return seams::TimePoint{} + 24h; });
    seams::set_pause([&paused](seams::Seconds s) { paused.push_back(s.count()); });
    seams::set_timeout_scale(0.5);
    seams::set_memory_scale(0.25);
    seams::set_browser_opener([](const std::string&) { return true; });
    seams::set_assets_dir("/tmp/assets");
    seams::set_ytdlp_path("/tmp/yt-dlp");
    seams::set_page_reader_path("/tmp/page-reader");
    seams::set_version_check(false);
    endpoints().graph_host = "127.0.0.1:1";
}

// True when every seam is the real one.
void expect_real_ones() {
    EXPECT_LT(std::chrono::abs(seams::now() - std::chrono::system_clock::now()), 1min);
    const auto start = std::chrono::steady_clock::now();
    seams::pause(20ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
    EXPECT_EQ(seams::timeout_scale(), 1.0);
    EXPECT_EQ(seams::memory_scale(), 1.0);
    EXPECT_FALSE(seams::browser_opener());
    EXPECT_EQ(seams::assets_dir(), std::nullopt);
    EXPECT_EQ(paths::assets_folder(), paths::executable_folder() / "assets");
    EXPECT_EQ(seams::ytdlp_path(), std::nullopt);
    EXPECT_TRUE(seams::version_check());
    EXPECT_EQ(endpoints().graph_host, Endpoints{}.graph_host);
}

}  // namespace

TEST(Seams, ReplacedThenPutBack) {
    std::vector<double> paused;
    replace_every_seam(paused);

    EXPECT_EQ(seams::now(), seams::TimePoint{} + 24h);
    seams::pause(5min);
    EXPECT_EQ(paused, std::vector<double>{300});
    EXPECT_EQ(seams::timeout_scale(), 0.5);
    EXPECT_EQ(seams::memory_scale(), 0.25);
    EXPECT_TRUE(seams::browser_opener()("https://example.org/"));
    EXPECT_EQ(paths::assets_folder(), "/tmp/assets");
    EXPECT_EQ(seams::ytdlp_path(), "/tmp/yt-dlp");
    EXPECT_EQ(seams::page_reader_path(), "/tmp/page-reader");
    EXPECT_FALSE(seams::version_check());

    seams::reset_all();
    expect_real_ones();
    EXPECT_EQ(seams::page_reader_path(), std::nullopt);
    EXPECT_EQ(paused.size(), 1u);
}

// A pause that may be stopped ends within a moment of the stop; a replaced one is taken whole.
TEST(Seams, PauseEndsAtItsStop) {
    const auto start = std::chrono::steady_clock::now();
    // a pause that missed its stop would hold the test for minutes
    EXPECT_TRUE(testsupport::run_bounded(
        [&] { return seams::pause(5min, [&] { return std::chrono::steady_clock::now() - start >= 100ms; }); },
        2s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_FALSE(seams::pause(20ms, [] { return false; }));

    std::vector<double> paused;
    bool stopped = false;
    seams::set_pause([&](seams::Seconds s) {
        paused.push_back(s.count());
        stopped = true;
    });
    EXPECT_TRUE(seams::pause(5min, [&] { return stopped; }));
    EXPECT_TRUE(seams::pause(5min, [&] { return stopped; }));  // stopped before: not taken
    EXPECT_EQ(paused, std::vector<double>{300});
}

// Run as a child process by the test below (never on their own, in this order): the first
// leaves every seam replaced, the second finds them put back.
TEST(SeamsChild, DISABLED_LeavesEverySeamReplaced) {
    static std::vector<double> paused;
    replace_every_seam(paused);
}

// The test runner points the page reader's path at the build's reader.
TEST(SeamsChild, DISABLED_StartsWithTheRealOnes) {
    expect_real_ones();
    EXPECT_EQ(seams::page_reader_path(), std::filesystem::path(LARKSPIRE_PAGE_READER));
}

TEST(Seams, EveryTestStartsWithTheRealOnes) {
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::string command = "'" + self +
                                "' --gtest_also_run_disabled_tests --gtest_filter='SeamsChild.*'"
                                " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

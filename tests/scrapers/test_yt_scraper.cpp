/*
 * Checks the Shorts scraper: channel parsing, rejection of handles that would lead out of the
 * download folder, and runs against a fake downloader. ShortsFake writes a shell script into the
 * fixture's temp folder and registers it with seams::set_ytdlp_path. The script logs its arguments
 * and answers a listing call (first argument --flat-playlist) with one shell text and every other
 * call with another. Tests call scrape_shorts, fetch_shorts or download_shorts and compare
 * reports, pauses, counts, files and the logged argument lists. seams::set_timeout_scale shortens
 * timeouts so a sleeping script times out quickly.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/config.h"
#include "core/errors.h"
#include "scrapers/yt_scraper.h"
#include "tests/scrapers/scraper_fixture.h"

using namespace larkspire;
using namespace larkspire::testsupport;
namespace fs = std::filesystem;
namespace yt = larkspire::yt_scraper;

namespace {

// Every accepted input yields a link in this form, whatever scheme or host it was typed with.
const std::string BASE = "https://www.youtube.com/";

// Both fields nullopt means the input names no channel.
struct ChannelCase {
    std::string input;
    std::optional<std::string> url;
    std::optional<std::string> name;
};

// The link puts "@" before the handle after removing one leading "@", while the name drops every
// leading "@": "@@demo_channel" keeps "@@" in the link but names "demo_channel". http,
// m.youtube.com and a /shorts or /videos part with a query after the handle are accepted;
// /channel/, /c/ and a mixed-case host are not.
TEST(ShortsInput, ChannelParsingTable) {
    const std::string demo = BASE + "@demo_channel/shorts";
    const std::vector<ChannelCase> cases = {
        {"@demo_channel", demo, "demo_channel"},
        {"demo_channel", demo, "demo_channel"},
        {"youtube.com/@demo_channel", demo, "demo_channel"},
        {"https://www.youtube.com/@demo_channel/shorts", demo, "demo_channel"},
        {"http://m.youtube.com/@demo_channel/videos?x=1", demo, "demo_channel"},
        {"https://www.youtube.com/@demo_channel/", demo, "demo_channel"},
        {"  @demo_channel/// ", demo, "demo_channel"},
        {"@@demo_channel", BASE + "@@demo_channel/shorts", "demo_channel"},
        {"my.chan-nel_1", BASE + "@my.chan-nel_1/shorts", "my.chan-nel_1"},
        {"https://www.youtube.com/channel/UC123", std::nullopt, std::nullopt},
        {"https://www.youtube.com/c/custom", std::nullopt, std::nullopt},
        {"https://www.YouTube.com/@demo_channel", std::nullopt, std::nullopt},
        {"two words", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto ref = yt::_extract_channel(c.input);
        EXPECT_EQ(ref.channel_url, c.url) << c.input;
        EXPECT_EQ(ref.channel_name, c.name) << c.input;
    }
}

// Text of any length is read without deep recursion: a channel, or none and the value error.
TEST(ShortsInput, VeryLongTextGivesAChannelOrTheValueError) {
    // The cases take the handle alone and inside a link, 150000 "@" before a one-letter handle,
    // and a trailing "!" or a long run of dots, which name nothing.
    const std::string handle(150000, 'h');
    const std::vector<ChannelCase> cases = {
        {handle, BASE + "@" + handle + "/shorts", handle},
        {"https://www.youtube.com/@" + handle + "/shorts", BASE + "@" + handle + "/shorts", handle},
        {std::string(150000, '@') + "x", BASE + std::string(150000, '@') + "x/shorts", "x"},
        {handle + "!", std::nullopt, std::nullopt},
        {"youtube.com/" + std::string(150000, '.') + " x", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto ref = yt::_extract_channel(c.input);
        EXPECT_EQ(ref.channel_url, c.url);
        EXPECT_EQ(ref.channel_name, c.name);
    }
    EXPECT_THROW(yt::scrape_shorts(handle + " x"), ValueError);
}

// The name becomes the download folder under the chosen one: a handle that would lead out of
// it names no channel, whichever way it is written.
TEST(ShortsInput, HandleThatLeadsOutOfTheFolderNamesNoChannel) {
    // A handle that is exactly ".." or holds a "/" is refused in every written form; "..." and
    // "..demo" are kept.
    const std::vector<ChannelCase> cases = {
        {"@../../tmp/evil", std::nullopt, std::nullopt},
        {"@/x", std::nullopt, std::nullopt},
        {"@demo/shorts", std::nullopt, std::nullopt},
        {"@..", std::nullopt, std::nullopt},
        {"@@..", std::nullopt, std::nullopt},
        {"..", std::nullopt, std::nullopt},
        {"youtube.com/@..", std::nullopt, std::nullopt},
        {"https://www.youtube.com/@../shorts", std::nullopt, std::nullopt},
        {"@demo/", BASE + "@demo/shorts", "demo"},  // trailing "/" removed first
        {"@...", BASE + "@.../shorts", "..."},
        {"@..demo", BASE + "@..demo/shorts", "..demo"},
    };
    // Each refused case also goes through scrape_shorts with a folder under dir. The message must
    // carry the input, and dir must stay empty.
    TempDir dir;
    const fs::path chosen = dir.path() / "chosen";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto ref = yt::_extract_channel(c.input);
        EXPECT_EQ(ref.channel_url, c.url);
        EXPECT_EQ(ref.channel_name, c.name);
        if (c.url) continue;
        try {
            yt::scrape_shorts(c.input, 1, chosen.string());
            ADD_FAILURE() << "no error";
        } catch (const ValueError& e) {
            EXPECT_EQ(std::string(e.what()), "Could not parse YouTube channel from: " + c.input);
        }
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The message keeps the input untouched, spaces included, and no report is sent before raising.
TEST(ShortsInput, TextNamingNoChannelRaisesWithTheInputUnchanged) {
    for (const std::string input : {"", "  two words "}) {
        std::vector<Report> reports;
        try {
            yt::scrape_shorts(input, 5, std::nullopt,
                              [&](const std::string& m, int c, int t, bool d) { reports.emplace_back(m, c, t, d); });
            FAIL() << "no error for '" << input << "'";
        } catch (const ValueError& e) {
            EXPECT_EQ(std::string(e.what()), "Could not parse YouTube channel from: " + input);
        }
        EXPECT_TRUE(reports.empty());
    }
}

// Runs the scrapers against a fake downloader: a shell script that logs its arguments.
class ShortsFake : public ScraperTest {
protected:
    void SetUp() override {
        ScraperTest::SetUp();
        // The script appends to this log, which calls() reads back.
        log = temp.path() / "calls.log";
    }

    // listing: shell text run for "--flat-playlist"; download: shell text run otherwise, with the
    // video link in $LINK. Every call's arguments go to the log, one per line, then "--".
    void fake(const std::string& listing, const std::string& download = "exit 0") {
        // The empty loop leaves LINK at the last argument, so the download branch sees the link
        // only when it is passed last.
        const fs::path script = temp.path() / "yt-dlp-fake";
        write_file(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() +
                               "'; done\necho -- >> '" + log.string() +
                               "'\nfor LINK in \"$@\"; do :; done\nif [ \"$1\" = --flat-playlist ]; then\n" +
                               listing + "\nelse\n" + download + "\nfi\n");
        ::chmod(script.c_str(), 0755);
        seams::set_ytdlp_path(script);
    }

    // Starts with one open group and opens another at each "--". The script's closing "--" leaves
    // an empty group at the end, which pop_back drops. A log "a\nb\n--\n" gives {{a, b}}, and an
    // empty log gives no calls.
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> out(1);
        std::istringstream in(read_file(log));
        for (std::string line; std::getline(in, line);) {
            if (line == "--") {
                out.emplace_back();
            } else {
                out.back().push_back(line);
            }
        }
        out.pop_back();
        return out;
    }

    fs::path log;
};

// Stderr is trimmed and reported, cut to 100 characters, and a blank stdout does not replace it.
// No output gives the fallback text, and a sleeping listing times out. Each failure report is done
// and followed by the no-Shorts message, with no folder made.
TEST_F(ShortsFake, FailedListingsEndTheRunWithItsReports) {
    struct Case {
        std::string listing;
        std::string report;
    };
    const std::string long_error(150, 'e');
    const std::vector<Case> cases = {
        {"echo '  ERROR: channel gone  ' >&2; exit 1", "ERROR: channel gone"},
        {"echo '" + long_error + "' >&2; echo '   '; exit 2", long_error.substr(0, 100)},
        {"exit 1", "No Shorts found or channel not accessible"},
        {"exec sleep 5", "Timed out scanning channel"},
    };
    // With the timeout scaled this far down, "sleep 5" is cut off quickly.
    seams::set_timeout_scale(0.002);
    const fs::path out = temp.path() / "out";
    for (const auto& c : cases) {
        fake(c.listing);
        reports.clear();
        const auto result = yt::scrape_shorts("@demo", 7, out.string(), recorder());
        EXPECT_EQ(result, (scraping::ScrapeResult{"demo", (out / "demo").string(), 0, 0, 0}));
        EXPECT_EQ(reports, (std::vector<Report>{{"Fetching Shorts from @demo...", 0, 7, false},
                                                {"Scanning channel for Shorts...", 0, 7, false},
                                                {c.report, 0, 7, true},
                                                {"No Shorts found for @demo. Check the channel name.", 0, 0, true}}))
            << c.listing;
        EXPECT_FALSE(fs::exists(out));
    }
}

// The script is written but never made executable, so starting it fails. The failure becomes an
// "Error: " report marked done, not an exception.
TEST_F(ShortsFake, ProgramThatCannotRunIsReportedAsError) {
    const fs::path script = temp.path() / "not-executable";
    write_file(script, "#!/bin/sh\nexit 0\n");
    seams::set_ytdlp_path(script);
    const auto items = yt::fetch_shorts(BASE + "@demo/shorts", 3, [&](const std::string& m, int f, bool d) {
        reports.emplace_back(m, f, 0, d);
    });
    EXPECT_TRUE(items.empty());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(std::get<0>(reports[1]).rfind("Error: ", 0), 0u) << std::get<0>(reports[1]);
    EXPECT_TRUE(std::get<3>(reports[1]));
}

// Items are read from stdout despite exit status 1. Lines that are not JSON objects, and blank
// ones, yield nothing. b2 has no url, so its link is built from the id, and its blank title gives
// way to the id. The third item has an empty id and title. The maximum reaches the downloader as
// --playlist-end.
TEST_F(ShortsFake, ListingLinesAreReadDespiteANonZeroExit) {
    fake(R"(cat <<'EOF'
{"id": "a1", "title": "  First short  ", "url": "https://v.example/a1"}
not json at all
[1, 2]

{"id": "b2", "title": "   "}
{"title": 5}
{}
EOF
echo 'WARNING: partial' >&2
exit 1)");
    const auto items = yt::fetch_shorts(BASE + "@demo/shorts", 10, [&](const std::string& m, int f, bool d) {
        reports.emplace_back(m, f, 0, d);
    });
    EXPECT_EQ(items, (std::vector<scraping::ScrapedItem>{
                         {"https://v.example/a1", "First short"}, {BASE + "shorts/b2", "b2"}, {BASE + "shorts/", ""}}));
    EXPECT_EQ(reports.back(), (Report{"Found 3 Shorts", 3, 0, true}));
    EXPECT_EQ(calls(), (std::vector<std::vector<std::string>>{
                           {"--flat-playlist", "-j", "--playlist-end", "10", BASE + "@demo/shorts"}}));
}

TEST_F(ShortsFake, ShellCharactersInTheChannelRunNothing) {
    // A handle holds no "/": the marker is named relative to the folder the listing runs in.
    const fs::path before = fs::current_path();
    // The listing runs in temp, so any shell command in the handle would create the marker there.
    fs::current_path(temp.path());
    const fs::path marker = temp.path() / "pwned";
    const std::string input = "@x;touch pwned `touch pwned` $(touch pwned)";
    fake("exit 1");
    yt::scrape_shorts(input, 1, temp.path().string());
    const auto logged = calls();
    ASSERT_EQ(logged.size(), 1u);
    // The whole handle, shell characters included, reaches the downloader as one argument inside
    // the channel link.
    EXPECT_EQ(logged[0].back(), BASE + input + "/shorts");
    EXPECT_FALSE(fs::exists(marker));
    fs::current_path(before);
}

TEST_F(ShortsFake, DownloadsCountEachOutcomeAndMergeCaptions) {
    // Five entries listed for a maximum of four: the fifth is never downloaded.
    const std::string title60(60, 'T');
    // ok1 prints two Destination lines with CRLF endings, skip prints the archive message, and
    // fail exits 1. Any other link succeeds silently, so ok2 gives no file name. Every download
    // logs its working folder.
    fake(R"(cat <<'EOF'
{"id": "ok1", "title": ")" + title60 + R"(", "url": "https://v.example/ok1"}
{"id": "", "title": "", "url": "https://v.example/skip"}
{"id": "bad", "title": "Broken | one", "url": "https://v.example/fail"}
{"id": "ok2", "title": "Second | short", "url": "https://v.example/ok2"}
{"id": "ok3", "title": "never", "url": "https://v.example/ok3"}
EOF)",
         "pwd >> '" + (temp.path() / "pwd.log").string() + R"('
case "$LINK" in
*skip) echo "[download] x has already been recorded in the archive" ;;
*fail) echo "ERROR: 403" >&2; exit 1 ;;
*ok1) printf '[info] x\r\n[download] Destination:   /far/away/Clip one.mp4  \r\n[download] Destination: /other.mp4\n' ;;
*) echo "[download] 100%" ;;
esac)");
    const fs::path out = temp.path() / "Home Videos";
    // A caption line from an earlier run, which must be kept.
    write_file(out / "demo" / "captions.txt", "old.mp4|kept\n");
    const auto result = yt::scrape_shorts("youtube.com/@demo", 4, out.string(), recorder());
    EXPECT_EQ(result, (scraping::ScrapeResult{"demo", (out / "demo").string(), 2, 1, 1}));

    const std::string shown60 = title60.substr(0, 50);
    // The 60-character title is shown cut to 50, and the empty title is shown as "video 2" by
    // position. Current counts only downloads that succeeded, so it stays 1 past the skip and the
    // failure.
    EXPECT_EQ(reports, (std::vector<Report>{
                           {"Fetching Shorts from @demo...", 0, 4, false},
                           {"Scanning channel for Shorts...", 0, 4, false},
                           {"Found 5 Shorts", 5, 4, false},
                           {"Downloading 1/4: " + shown60, 0, 4, false},
                           {"Downloading 2/4: video 2", 1, 4, false},
                           {"Downloading 3/4: Broken | one", 1, 4, false},
                           {"Downloading 4/4: Second | short", 1, 4, false},
                           {"Done! 2 downloaded, 1 skipped, 1 failed", 2, 4, true},
                       }));
    // One 0.5 pause falls between each pair of the four downloads.
    EXPECT_EQ(pauses, (std::vector<double>{0.5, 0.5, 0.5}));
    // Only ok1 gets a caption: its first Destination path, trimmed, gives the base name, and the
    // full title is kept. The old line stays, and lines are in name order.
    EXPECT_EQ(read_file(out / "demo" / "captions.txt"), "Clip one.mp4|" + title60 + "\nold.mp4|kept\n");

    // The downloader works inside the folder, with names relative to it.
    const auto logged = calls();
    ASSERT_EQ(logged.size(), 5u);
    // logged[0] is the listing call. Each download call passes the format, output template,
    // archive file, no-overwrite and no-playlist options before the link.
    EXPECT_EQ(logged[1], (std::vector<std::string>{"-f", "best[ext=mp4]/best", "-o", "%(title)s.%(ext)s",
                                                   "--download-archive", ".archive.txt", "--no-overwrites",
                                                   "--no-playlist", "https://v.example/ok1"}));
    std::string folders;
    for (int i = 0; i < 4; ++i) folders += (out / "demo").string() + "\n";
    // All four downloads ran inside out/demo, whose parent name holds a space.
    EXPECT_EQ(read_file(temp.path() / "pwd.log"), folders);
}

// A download that times out counts as failed, with no report of its own. A single short leaves no
// pause, and with nothing downloaded no captions file is written.
TEST_F(ShortsFake, TimedOutDownloadIsCountedSilently) {
    fake("exit 0", "exec sleep 5");
    seams::set_timeout_scale(0.001);
    const auto result = yt::download_shorts({{"https://v.example/one", "One"}}, temp.path() / "d", recorder());
    EXPECT_EQ(result, (scraping::DownloadResult{0, 0, 1}));
    EXPECT_EQ(reports, (std::vector<Report>{{"Downloading 1/1: One", 0, 1, false},
                                            {"Done! 0 downloaded, 0 skipped, 1 failed", 0, 1, true}}));
    EXPECT_TRUE(pauses.empty());
    EXPECT_FALSE(fs::exists(temp.path() / "d" / "captions.txt"));
}

// A link starting with "--" counts as failed without the downloader being started.
TEST_F(ShortsFake, LinkThatReadsAsAnOptionIsNeverPassedOn) {
    fake("exit 0", "echo '[download] Destination: /x/evil.mp4'");
    const auto result = yt::download_shorts({{"--exec=touch /tmp/x", "Evil"}}, temp.path() / "d");
    EXPECT_EQ(result, (scraping::DownloadResult{0, 0, 1}));
    EXPECT_TRUE(calls().empty());
}

TEST_F(ShortsFake, CancelAfterListingAndBeforeFirstShort) {
    fake(R"(echo '{"id": "a", "title": "A"}')");
    const fs::path out = temp.path() / "out";
    // Cancelling after the listing keeps the Found report last and creates no folder.
    auto result = yt::scrape_shorts("@demo", 3, out.string(), recorder(), [] { return true; });
    EXPECT_EQ(result, (scraping::ScrapeResult{"demo", (out / "demo").string(), 0, 0, 0}));
    EXPECT_EQ(std::get<0>(reports.back()), "Found 1 Shorts");
    EXPECT_FALSE(fs::exists(out));

    reports.clear();
    // download_shorts checks cancel before the first short: it reports "Cancelled", then Done with
    // zero counts, though the folder itself is created.
    const auto counts = yt::download_shorts({{"https://v.example/a", "A"}}, out / "demo", recorder(), [] { return true; });
    EXPECT_EQ(counts, (scraping::DownloadResult{0, 0, 0}));
    EXPECT_EQ(reports, (std::vector<Report>{{"Cancelled", 0, 1, true}, {"Done! 0 downloaded, 0 skipped, 0 failed", 0, 1, true}}));
    EXPECT_TRUE(fs::is_directory(out / "demo"));
    EXPECT_FALSE(fs::exists(out / "demo" / "captions.txt"));
    // The only logged call is the listing from the first run.
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(ShortsFake, DefaultFolderIsOnTheDesktop) {
    TempHome home;
    fake(R"(echo '{"id": "a", "title": "A", "url": "https://v.example/a"}')");
    // TempHome sets the home, so the default folder is Desktop/demo under it, created because the
    // one download succeeds.
    const auto result = yt::scrape_shorts("@demo", 1);
    EXPECT_EQ(result, (scraping::ScrapeResult{"demo", (home.path() / "Desktop" / "demo").string(), 1, 0, 0}));
    EXPECT_TRUE(fs::is_directory(home.path() / "Desktop" / "demo"));
}

TEST(ShortsDownloader, ProgramComesFromTheAssetsFolder) {
    TempDir assets;
    // The file is found even though it was never made executable; pointing the assets folder
    // elsewhere makes the lookup raise.
    write_file(assets.path() / yt::binary_name(), "#!/bin/sh\nexit 0\n");
    seams::set_assets_dir(assets.path());
    EXPECT_EQ(yt::_get_ytdlp_path(), (assets.path() / yt::binary_name()).string());
    seams::set_assets_dir(assets.path() / "elsewhere");
    EXPECT_THROW(yt::_get_ytdlp_path(), yt::FileNotFoundError);
}

// Without an application object there is no first argument to look beside: the current folder is
// not looked at, though it holds assets/.
TEST(ShortsDownloader, MissingProgramRaisesBeforeAnythingRuns) {
    // The current folder holds an executable program under assets/, yet the lookup raises. The
    // message names the expected path, one report precedes it, and no output folder is made.
    TempDir cwd;
    write_file(cwd.path() / "assets" / yt::binary_name(), "#!/bin/sh\nexit 0\n");
    ::chmod((cwd.path() / "assets" / yt::binary_name()).c_str(), 0755);
    const auto before = fs::current_path();
    fs::current_path(cwd.path());
    std::vector<Report> reports;
    try {
        yt::scrape_shorts("@demo", 2, (cwd.path() / "out").string(),
                          [&](const std::string& m, int c, int t, bool d) { reports.emplace_back(m, c, t, d); });
        ADD_FAILURE() << "no error";
    } catch (const yt::FileNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), std::string("yt-dlp binary not found. Expected at assets/") + yt::binary_name());
    }
    // Restores the working folder changed above so later tests start from it.
    fs::current_path(before);
    EXPECT_EQ(reports, (std::vector<Report>{{"Fetching Shorts from @demo...", 0, 2, false}}));
    EXPECT_FALSE(fs::exists(cwd.path() / "out"));
}

}  // namespace

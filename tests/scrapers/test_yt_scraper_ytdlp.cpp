// The Shorts download step driving the real yt-dlp against a local plain-HTTP server.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/config.h"
#include "scrapers/yt_scraper.h"
#include "tests/scrapers/scraper_fixture.h"

using namespace larkspire;
using namespace larkspire::testsupport;
namespace fs = std::filesystem;
namespace yt = larkspire::yt_scraper;

namespace {

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string box(const std::string& type, const std::string& payload) {
    return be32(static_cast<std::uint32_t>(8 + payload.size())) + type + payload;
}

// A minimal well-formed MP4: file type, a movie header of one second, an empty media box.
std::string tiny_mp4() {
    const std::string ftyp = box("ftyp", "isom" + be32(512) + "isomiso2mp41");
    std::string mvhd = std::string(4, '\0') + be32(0) + be32(0) + be32(1000) + be32(1000) + be32(0x00010000) +
                       std::string("\x01\x00", 2) + std::string(10, '\0');
    for (std::uint32_t m : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) mvhd += be32(m);
    mvhd += std::string(24, '\0') + be32(2);
    return ftyp + box("moov", box("mvhd", mvhd)) + box("mdat", "");
}

class ShortsRealDownloader : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(ytdlp)) GTEST_SKIP() << "yt-dlp is not installed";
        // yt-dlp's cache and configuration stay in the temporary home
        ::setenv("XDG_CACHE_HOME", (home.path() / ".cache").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home.path() / ".config").c_str(), 1);
        seams::set_pause([](seams::Seconds) {});
        server.on("GET", "/v/clip.mp4", [this](const RecordedRequest&, httplib::Response& res) {
            res.set_content(mp4, "video/mp4");
        });
        endpoints().youtube_base_url = server.base_url() + "/";

        // Listing from a script (the real site is out of reach), downloads by the real program.
        const fs::path wrapper = home.path() / "yt-dlp-wrapper";
        write_file(wrapper, "#!/bin/sh\nif [ \"$1\" = --flat-playlist ]; then\n  echo '{\"id\": \"clip\", \"title\": \"My clip | one\", "
                            "\"url\": \"" + server.base_url() + "/v/clip.mp4\"}'\n  exit 0\nfi\nexec " + ytdlp.string() +
                            " \"$@\"\n");
        ::chmod(wrapper.c_str(), 0755);
        seams::set_ytdlp_path(wrapper);
    }

    scraping::ProgressCallback recorder() {
        return [this](const std::string& m, int c, int t, bool d) { reports.emplace_back(m, c, t, d); };
    }

    const fs::path ytdlp = "/usr/bin/yt-dlp";
    const std::string mp4 = tiny_mp4();
    TempHome home;
    FakeServer server{false};
    std::vector<Report> reports;
};

TEST_F(ShortsRealDownloader, DownloadsRecordsCaptionAndSkipsThroughTheArchive) {
    const fs::path out = home.path() / "100%(id)s";  // a "%" in the folder stays literal
    const fs::path folder = out / "demo";

    auto first = yt::scrape_shorts("@demo", 3, out.string(), recorder());
    EXPECT_EQ(first, (scraping::ScrapeResult{"demo", folder.string(), 1, 0, 0}));
    EXPECT_EQ(read_file(folder / "clip.mp4"), mp4);
    EXPECT_EQ(read_file(folder / "captions.txt"), "clip.mp4|My clip - one\n");
    EXPECT_TRUE(fs::exists(folder / ".archive.txt"));
    EXPECT_EQ(reports.back(), (Report{"Done! 1 downloaded, 0 skipped, 0 failed", 1, 1, true}));

    write_file(folder / "captions.txt", "clip.mp4|kept\n");
    auto second = yt::scrape_shorts("@demo", 3, out.string(), recorder());
    EXPECT_EQ(second, (scraping::ScrapeResult{"demo", folder.string(), 0, 1, 0}));
    EXPECT_EQ(read_file(folder / "captions.txt"), "clip.mp4|kept\n");
    EXPECT_EQ(reports.back(), (Report{"Done! 0 downloaded, 1 skipped, 0 failed", 0, 1, true}));
}

// The folder text reaches the downloader literally: a leading "~", "$HOME" and "%" are parts of
// the folder's name, and video, archive and captions all land where the result says.
TEST_F(ShortsRealDownloader, FolderIsTakenLiterally) {
    TempDir cwd;
    const auto before = fs::current_path();
    fs::current_path(cwd.path());
    const std::string out = "~/cash$HOME/100%(id)s";
    const auto result = yt::scrape_shorts("@demo", 3, out, recorder());
    fs::current_path(before);

    const fs::path folder = cwd.path() / "~" / "cash$HOME" / "100%(id)s" / "demo";
    EXPECT_EQ(result, (scraping::ScrapeResult{"demo", out + "/demo", 1, 0, 0}));
    EXPECT_EQ(read_file(folder / "clip.mp4"), mp4);
    EXPECT_TRUE(fs::exists(folder / ".archive.txt"));
    EXPECT_EQ(read_file(folder / "captions.txt"), "clip.mp4|My clip - one\n");
    EXPECT_FALSE(fs::exists(home.path() / "cash"));
}

}  // namespace

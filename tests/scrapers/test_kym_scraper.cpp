#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/config.h"
#include "core/http.h"
#include "core/text.h"
#include "scrapers/kym_page.h"
#include "scrapers/kym_scraper.h"
#include "scrapers/page_reader.h"
#include "tests/support/proc_status.h"
#include "tests/scrapers/scraper_fixture.h"

using namespace larkspire;
using namespace larkspire::testsupport;
namespace fs = std::filesystem;
namespace kym = larkspire::kym_scraper;
namespace kym_page = larkspire::kym_page;

namespace {

// A meme image is an http or https address on the image host, under "/entries/icons/"; an address
// that only mentions the host elsewhere would send a request to another host.
TEST(KymHelpers, MemeImagesComeFromTheImageHostOnly) {
    endpoints().kym_cdn_host = "i.kym-cdn.com";
    const std::pair<std::string, bool> addresses[] = {
        {"https://i.kym-cdn.com/entries/icons/original/000/1.jpg", true},
        {"https://i.kym-cdn.com/entries/icons/newsfeed/000/044/x.jpg?v=2#top", true},
        {"http://i.kym-cdn.com/entries/icons/medium/1.png", true},
        {"https://i.kym-cdn.com:443/entries/icons/1.jpg", true},
        {"HTTPS://I.KYM-CDN.COM/entries/icons/1.jpg", true},   // scheme and host in any case
        {"https://i.kym-cdn.com/photos/images/1.jpg", false},  // not an entry's image
        {"https://i.kym-cdn.com/favicon.png", false},
        {"", false},
        {"http://127.0.0.1:8080/admin/reboot?i.kym-cdn.com/entries/icons/x.jpg", false},
        {"http://192.168.1.1/cgi-bin/status#i.kym-cdn.com/entries/icons/", false},
        {"https://evil.example/i.kym-cdn.com/entries/icons/a.jpg", false},
        {"https://i.kym-cdn.com@evil.example/entries/icons/a.jpg", false},
        {"https://evil.example?@i.kym-cdn.com/entries/icons/a.jpg", false},
        {"https://evil.example#@i.kym-cdn.com/entries/icons/a.jpg", false},
        {"https://i.kym-cdn.com.evil.example/entries/icons/a.jpg", false},
        {"https://i.kym-cdn.com:8080/entries/icons/a.jpg", false},
        {"ftp://i.kym-cdn.com/entries/icons/a.jpg", false},
        {"file://i.kym-cdn.com/entries/icons/a.jpg", false},
        {"//i.kym-cdn.com/entries/icons/a.jpg", false},  // no scheme
        {"/entries/icons/x?i.kym-cdn.com", false},
    };
    for (const auto& [address, meme] : addresses) EXPECT_EQ(kym::_is_meme_image(address), meme) << address;
}

TEST(KymHelpers, OriginalAddress) {
    EXPECT_EQ(kym::_to_original("h/entries/icons/newsfeed/medium/a/newsfeed/x.jpg"),
              "h/entries/icons/original/original/a/original/x.jpg");
    EXPECT_EQ(kym::_to_original("h/mediums/x.jpg"), "h/mediums/x.jpg");
}

class KymTest : public ScraperTest {
protected:
    void SetUp() override {
        ScraperTest::SetUp();
        endpoints().kym_base_url = server.base_url();
        endpoints().kym_cdn_host = server.host();
    }

    // An image address on the fake image host.
    std::string img(const std::string& path) const { return server.base_url() + "/entries/icons/" + path; }

    void page(const std::string& path, const std::string& body) { serve(path, body, "text/html; charset=utf-8"); }

    // A listing page of plain meme links (image path, title).
    std::string listing(const std::vector<std::pair<std::string, std::string>>& memes) const {
        std::string html = "<html><body><div class=grid>";
        for (const auto& [path, title] : memes) {
            html += "<a href=\"/memes/m\"><img src=\"" + img(path) + "\"><h3>" + title + "</h3></a>";
        }
        return html + "</div></body></html>";
    }

    std::vector<std::string> request_paths() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(r.target);
        return out;
    }

    kym::FetchProgressCallback fetch_recorder() {
        return [this](const std::string& m, int f, bool d) { reports.emplace_back(m, f, -1, d); };
    }
};

TEST_F(KymTest, ScansMessyPagesUntilOneWithoutMemeImages) {
    const std::string host = server.host();
    page("/memes/top",
         R"(<!DOCTYPE html><html><head><title>Memes</title><script>var a = "<a href='/memes/js'>";</script>
<body><div class="header"><a href="/memes/"><img src="https://)" +
             host + R"(/assets/logo.png" alt="logo"></a>
<table><tr><td>
<a href="/memes/doge" class=photo><img src=")" +
             img("newsfeed/000/001/doge.jpg") + R"(" alt=" Doge alt "><h3> Doge </h3></a>
<a href="/memes/no-image">Just text <b>bold</b></a>
<a href="https://elsewhere/memes/x"><img src=")" +
             img("original/elsewhere.jpg") + R"("></a>
<A HREF="/memes/cat"><div><span><img src="" data-src=")" +
             img("medium/000/002/cat.png") + R"(" alt="  Cat alt  "></span></div><h3> &nbsp;
  </h3></A>
<a href="/memes/pepe"><img data-src="x" src=")" +
             img("newsfeed/pepe.jpg") + R"("><h3><b> Pepe</b> <i>the Frog </i><!-- c --></h3></a>
<a href="/memes/doge-again"><img src=")" +
             img("medium/000/001/doge.jpg") + R"("><h3>Second title</h3></a>
<a href="/memes/both"><img src=")" +
             img("newsfeed/medium/both.jpg") + R"("></a>
<a href="/memes/icon"><img src="https://)" +
             host + R"(/favicon.png"><h3>Icon</h3></a>
<a href="/memes/elsewhere"><img src="https://127.0.0.2/)" +
             host + R"(/entries/icons/e.jpg"><h3>Elsewhere</h3></a>
<a href="/memes/unclosed"><p><img src=)" +
             img("original/u.jpg") + R"( alt=Unquoted><h3>Unclosed &amp; messy
</td></tr></table>
)");
    // Only images collected before: the scan goes on.
    page("/memes/top/page/2", listing({{"newsfeed/000/001/doge.jpg", "Doge later"}}));
    page("/memes/top/page/3", listing({{"newsfeed/new.jpg", "New"}}));
    page("/memes/top/page/4", "<a href=\"/memes/x\"><img src=\"https://" + host + "/site/icon.png\"></a>");

    const auto items = kym::fetch_images("Top", 100, fetch_recorder());
    EXPECT_EQ(items, (std::vector<scraping::ScrapedItem>{
                         {img("original/000/001/doge.jpg"), "Doge"},
                         {img("original/000/002/cat.png"), "Cat alt"},
                         {img("original/pepe.jpg"), "Pepethe Frog"},
                         {img("original/original/both.jpg"), ""},
                         {img("original/u.jpg"), "Unclosed & messy"},
                         {img("original/new.jpg"), "New"},
                     }));
    EXPECT_EQ(request_paths(),
              (std::vector<std::string>{"/memes/top", "/memes/top/page/2", "/memes/top/page/3", "/memes/top/page/4"}));
    for (const auto& r : server.requests()) EXPECT_EQ(r.header("User-Agent"), kym::USER_AGENT);
    EXPECT_EQ(reports, (std::vector<Report>{{"Scanning page 1... (0 images found)", 0, -1, false},
                                            {"Scanning page 2... (5 images found)", 5, -1, false},
                                            {"Scanning page 3... (5 images found)", 5, -1, false},
                                            {"Scanning page 4... (6 images found)", 6, -1, false},
                                            {"Found 6 images", 6, -1, true}}));
    EXPECT_EQ(pauses, (std::vector<double>{1.5, 1.5, 1.5}));
}

TEST_F(KymTest, MaximumMidPageStopsReadingAndStillPauses) {
    page("/memes/popular", listing({{"a.jpg", "A"}, {"b.jpg", "B"}, {"c.jpg", "C"}}));
    const auto items = kym::fetch_images("No such label", 2, fetch_recorder());
    EXPECT_EQ(items, (std::vector<scraping::ScrapedItem>{{img("a.jpg"), "A"}, {img("b.jpg"), "B"}}));
    EXPECT_EQ(request_paths(), (std::vector<std::string>{"/memes/popular"}));
    EXPECT_EQ(pauses, (std::vector<double>{1.5}));
    EXPECT_EQ(reports.back(), (Report{"Found 2 images", 2, -1, true}));
}

TEST_F(KymTest, FailedRequestEndsTheScanAndDownloadsWhatWasFound) {
    page("/memes/recent", listing({{"a.jpg", "A | title"}}));
    server.on("GET", "/memes/recent/page/2", [](const RecordedRequest&, httplib::Response& res) {
        res.status = 503;
        res.set_content("busy", "text/plain");
    });
    serve("/entries/icons/a.jpg", "JPEGDATA", "image/jpeg");
    const fs::path out = temp.path() / "pick";
    const auto result = kym::scrape_kym("Recent", 10, out.string(), recorder());
    const fs::path folder = out / "KnowYourMeme";
    EXPECT_EQ(result, (scraping::ScrapeResult{std::nullopt, folder.string(), 1, 0, 0}));
    ASSERT_EQ(reports.size(), 7u);
    EXPECT_EQ(reports[0], (Report{"Fetching memes from Know Your Meme...", 0, 10, false}));
    EXPECT_EQ(reports[2], (Report{"Scanning page 2... (1 images found)", 1, 10, false}));
    EXPECT_EQ(std::get<0>(reports[3]).rfind("Error fetching page: 503", 0), 0u) << std::get<0>(reports[3]);
    EXPECT_EQ(std::get<3>(reports[3]), false);
    EXPECT_EQ(reports[4], (Report{"Found 1 images", 1, 10, false}));
    EXPECT_EQ(reports[6], (Report{"Done! 1 downloaded, 0 skipped, 0 failed", 1, 1, true}));
    EXPECT_EQ(read_file(folder / "a.jpg"), "JPEGDATA");
    EXPECT_EQ(read_file(folder / "captions.txt"), "a.jpg|A - title\n");
    EXPECT_EQ(server.requests().back().header("User-Agent"), kym::USER_AGENT);
}

TEST_F(KymTest, NothingFoundEndsWithoutFolder) {
    endpoints().kym_base_url = "https://127.0.0.1:" + std::to_string(unused_port());
    const fs::path out = temp.path() / "pick";
    auto result = kym::scrape_kym("Popular", 5, out.string(), recorder());
    EXPECT_EQ(result, (scraping::ScrapeResult{std::nullopt, (out / "KnowYourMeme").string(), 0, 0, 0}));
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(std::get<0>(reports[2]).rfind("Error fetching page: ", 0), 0u);
    EXPECT_TRUE(std::get<3>(reports[2]));
    EXPECT_EQ(reports[3], (Report{"Found 0 images", 0, 5, true}));
    EXPECT_EQ(reports[4], (Report{"No memes found. Try a different filter.", 0, 0, true}));

    reports.clear();
    result = kym::scrape_kym("Popular", 0, out.string(), recorder());
    EXPECT_EQ(result.downloaded + result.skipped + result.failed, 0);
    EXPECT_EQ(reports, (std::vector<Report>{{"Fetching memes from Know Your Meme...", 0, 0, false},
                                            {"Found 0 images", 0, 0, true},
                                            {"No memes found. Try a different filter.", 0, 0, true}}));
    EXPECT_FALSE(fs::exists(out));
}

// A site that answers every page number with images already seen stops at the page bound; a
// cancel asked at the last page then returns zeros without the empty-result report.
TEST_F(KymTest, EndlessSiteStopsAtThePageBound) {
    server.on("GET", "/memes/popular(/page/[0-9]+)?", [this](const RecordedRequest&, httplib::Response& res) {
        res.set_content(listing({{"same.jpg", "Same"}}), "text/html");
    });
    TempHome home;
    const auto result = kym::scrape_kym("Popular", 5, std::nullopt, recorder(), [this] {
        return server.request_count() >= std::size_t(kym::MAX_PAGES);
    });
    EXPECT_EQ(result, (scraping::ScrapeResult{std::nullopt, (home.path() / "Desktop" / "KnowYourMeme").string(), 0, 0, 0}));
    EXPECT_EQ(server.request_count(), static_cast<std::size_t>(kym::MAX_PAGES));
    EXPECT_EQ(server.requests().back().target, "/memes/popular/page/" + std::to_string(kym::MAX_PAGES));
    EXPECT_EQ(reports.back(), (Report{"Found 1 images", 1, 5, false}));
    EXPECT_FALSE(fs::exists(home.path() / "Desktop"));
}

// The processor time, in seconds, of whom getrusage names.
double cpu_seconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The processor time of this process's children that have ended (the page readers), in seconds.
double children_cpu_seconds() { return cpu_seconds(RUSAGE_CHILDREN); }

// The processor time of the calling thread, in seconds.
double thread_cpu_seconds() { return cpu_seconds(RUSAGE_THREAD); }

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// n copies of what make(i) returns for i = 0 .. n-1.
std::string repeated(int n, const std::function<std::string(int)>& make) {
    std::string out;
    for (int i = 0; i < n; ++i) out += make(i);
    return out;
}

std::string repeated(int n, const std::string& unit) {
    return repeated(n, [&](int) { return unit; });
}

// A page that keeps a parser busy for half a minute: inside <select> the <xmp> is ignored and
// each <div> nests one level deeper.
std::string select_xmp_divs(int divs) { return "<select><xmp></select>" + repeated(divs, "<div>"); }

// A page of small blocks: 100 formatting elements, which each of the paragraphs after them opens
// again.
std::string reopened(int paragraphs) {
    return "<p>" + repeated(100, [](int i) { return "<b id=" + std::to_string(i) + ">"; }) + "</p>" +
           repeated(paragraphs, "<p>x</p>");
}

// The page readers that this thread started and that are running.
std::vector<pid_t> running_readers() {
    const std::string self = std::to_string(::getpid());
    std::ifstream children("/proc/" + self + "/task/" + self + "/children");
    std::vector<pid_t> readers;
    for (pid_t child = 0; children >> child;) {
        std::ifstream status("/proc/" + std::to_string(child) + "/status");
        std::string name;
        std::getline(status, name);
        // the name holds the program's file name, cut to 15 characters
        if (name.starts_with("Name:") &&
            std::string_view(scraping::PAGE_READER_NAME).starts_with(text::strip(name.substr(5)))) {
            readers.push_back(child);
        }
    }
    return readers;
}

// Follows the largest resident memory of the page readers that the test's thread starts, every
// millisecond from a thread of its own.
class ReaderPeaks {
public:
    ReaderPeaks()
        : thread_([this] {
              while (!stop_) {
                  for (const pid_t reader : running_readers()) {
                      std::size_t seen = peak_;
                      const std::size_t now = status_bytes(reader, "VmHWM");
                      while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
                      }
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~ReaderPeaks() {
        stop_ = true;
        thread_.join();
    }

    // The peak seen since the last call.
    std::size_t take() { return peak_.exchange(0); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> peak_{0};
    std::thread thread_;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;  // the sanitizer's own memory is resident too
#else
constexpr bool SANITIZED = false;
#endif

// The most the reader may hold at its peak under limits: a tenth above the parser's memory cap,
// besides its code and the page, which take a few MiB.
double resident_bound(const scraping::PageLimits& limits) {
    return double(limits.memory_bytes) * 1.1 + double(16 << 20);
}

// Pages of every shape end within the page reader's bounds: the costly ones at full and middle
// size, under time bounds scaled down, either read or as a page too complex to read; the sloppy
// ones of ordinary depth, and those with huge text, read with their entries, a title cut to a
// caption's length. Every shape is read under a 32nd of the memory
// bound, and the reader's resident memory stays within a tenth above it, besides its code and
// the page.
TEST_F(KymTest, ListingPagesOfEveryShapeEndWithinTheBounds) {
    const std::string meme = "<a href=\"/memes/m\"><img src=\"" + img("m.jpg") + "\" alt=M></a>";
    const std::vector<scraping::ScrapedItem> one{{img("m.jpg"), "M"}};
    auto attributes = [](int n) { return repeated(n, [](int i) { return " a" + std::to_string(i); }); };
    std::vector<scraping::ScrapedItem> items_256;
    const std::string links_256 = "<ul>" + repeated(256, [&](int i) {
                                      const std::string n = std::to_string(i);
                                      items_256.push_back({img(n + ".jpg"), "Item " + n});
                                      return "<li><a href=\"/memes/" + n + "\"><img src=\"" +
                                             img(n + ".jpg") + "\" alt=\"Item " + n + "\">item";
                                  });
    const std::string e_acute = "\xC3\xA9";
    const std::string long_heading = repeated(1'500'000, e_acute);  // 3 MiB
    // The time bound's factor: the costly shapes are cut short, the heavy ones reach another bound
    // first (the memory, the answer's size).
    constexpr double ordinary = 1, costly = 0.05, heavy = 0.5;
    struct Shape {
        std::string name;
        std::string html;
        std::vector<scraping::ScrapedItem> entries;  // when read
        double scale;                                // below 1: may end as too complex to read
    };
    std::vector<Shape> shapes{
        {"select, xmp and 100,000 divs", meme + select_xmp_divs(100'000), one, costly},
        {"select, xmp and 50,000 divs", meme + select_xmp_divs(50'000), one, costly},
        {"200,000 attributes", meme + "<div" + attributes(200'000) + ">", one, costly},
        {"50,000 attributes", meme + "<div" + attributes(50'000) + ">", one, costly},
        {"200,000 attributes in a meta", "<meta" + attributes(200'000) + ">" + meme, one, costly},
        {"100,000 attributes in a meta", "<meta" + attributes(100'000) + ">" + meme, one, costly},
        {"100 formatting elements re-opened 34,000 times", meme + reopened(34'000), one, costly},
        {"100 formatting elements re-opened 17,000 times", meme + reopened(17'000), one, costly},
        {"600,000 nested spans", meme + repeated(600'000, "<span>"), one, costly},
        // small blocks, which the allocator holds at about twice the size asked for
        {"100 formatting elements re-opened 2,000 times", meme + reopened(2'000), one, heavy},
        // a link in a table cell of a link: each link answers the heading again, 20 MB in all
        {"1,000 nested links around a 20 KB heading",
         repeated(1000, "<a href=\"/memes/m\"><table><tr><td>") + "<img src=\"" + img("m.jpg") + "\"><h3>" +
             std::string(20'000, 'x') + "</h3>",
         {{img("m.jpg"), std::string(kym::MAX_TITLE_CHARS, 'x')}},
         heavy},
        {"a 3 MiB heading",
         "<a href=\"/memes/m\"><img src=\"" + img("m.jpg") + "\"><h3>" + long_heading + "</h3></a>",
         {{img("m.jpg"), repeated(int(kym::MAX_TITLE_CHARS), e_acute)}},
         ordinary},
        {"an image address with 500,000 \"/medium/\"",
         "<a href=\"/memes/m\"><img src=\"" + img(repeated(500'000, "medium//") + "m.jpg") + "\"></a>",
         {{img(repeated(500'000, "original//") + "m.jpg"), ""}},
         ordinary},
        {"table rows of <td><p>", "<table>" + repeated(200, "<tr><td><p>name<td><p>value") + meme, one,
         ordinary},
        {"list items of <a>", links_256, items_256, ordinary},
        {"list items of <span>", "<ul>" + repeated(256, "<li><span>item") + "</ul>" + meme, one, ordinary},
        {"options of <span>", "<select>" + repeated(256, "<option><span>x") + "</select>" + meme, one,
         ordinary},
        {"table rows of <span>", "<table>" + repeated(170, "<tr><td><span>x") + meme, one, ordinary},
    };
    // end tags left out, misnested formatting and markup in scripts, each 3,000 times
    for (const std::string unit : {
             "<ul><li>a<li>b<li><p>c</ul>",
             "<table><tr><td>a<td><b>b<tr><th>c</table>",
             "<p>a<p>b<div>c</div>",
             "<a href=x>a<a href=y>b",
             "<dl><dt>a<dd>b<dt>c</dl>",
             "<select><option>a<option>b</select>",
             "<b><i>a</b>b</i>",
             "<div><span>a</div></span>",
             "<script>if (a<b && c) x = '<div><span>';</script>",
             "<!-- <div> --><style>p { content: '<div>' }</style>",
             "<img src=x><br><input><hr>",
             "<svg><path/><circle/></svg>",
         }) {
        shapes.push_back({unit + " 3,000 times", repeated(3000, unit) + meme, one, ordinary});
    }
    seams::set_memory_scale(1.0 / 32);
    ReaderPeaks peaks;
    for (const Shape& shape : shapes) {
        seams::set_timeout_scale(shape.scale);
        const scraping::PageLimits limits = kym::page_limits();
        const double cpu_bound = limits.cpu_seconds;
        const double wall_bound = limits.wall_seconds;
        page("/memes/popular", "<html><body>" + shape.html);
        reports.clear();
        const double cpu_before = children_cpu_seconds();
        const double own_cpu_before = thread_cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        const auto items = kym::fetch_images("Popular", int(shape.entries.size()), fetch_recorder());
        EXPECT_LT(seconds_since(start), wall_bound) << shape.name;
        // what the scan itself does with the page and the answer is a small share of that
        EXPECT_LT(thread_cpu_seconds() - own_cpu_before, 2.0) << shape.name;
        // the reader's own start and end (slow under a sanitizer) come on top of the page's share
        EXPECT_LT(children_cpu_seconds() - cpu_before, cpu_bound + 0.3) << shape.name;
        const std::size_t peak = peaks.take();
        if (!SANITIZED) {
            EXPECT_LT(double(peak), resident_bound(limits)) << shape.name;
        }
        const int found = int(shape.entries.size());
        const std::string scanning = "Scanning page 1... (0 images found)";
        if (shape.scale < 1 && items.empty()) {
            EXPECT_EQ(reports,
                      (std::vector<Report>{{scanning, 0, -1, false},
                                           {"Error fetching page: Page too complex to read in time from " +
                                                url("/memes/popular"),
                                            0, -1, true},
                                           {"Found 0 images", 0, -1, true}}))
                << shape.name;
        } else {
            EXPECT_EQ(items, shape.entries) << shape.name;
            EXPECT_EQ(reports,
                      (std::vector<Report>{{scanning, 0, -1, false},
                                           {"Found " + std::to_string(found) + " images", found, -1, true}}))
                << shape.name;
        }
    }
}

// The memory cap holds however the parser's blocks come to fill it: a page of small blocks that
// crosses a small cap is too complex to read, and the reader stays within its bound. Whether the
// block that crosses the cap asks for more than is left, or only takes more with the allocator's
// own share, depends on where the cap falls: hence many caps.
TEST_F(KymTest, PageOfSmallBlocksStopsAtTheMemoryCap) {
    page("/memes/popular", listing({{"a.jpg", "A"}}) + reopened(1000));
    ReaderPeaks peaks;
    for (int fraction = 128; fraction < 384; fraction += 16) {
        seams::set_memory_scale(1.0 / fraction);
        reports.clear();
        EXPECT_TRUE(kym::fetch_images("Popular", 1, fetch_recorder()).empty()) << fraction;
        EXPECT_EQ(reports,
                  (std::vector<Report>{
                      {"Scanning page 1... (0 images found)", 0, -1, false},
                      {"Error fetching page: Page too complex to read in time from " + url("/memes/popular"),
                       0, -1, true},
                      {"Found 0 images", 0, -1, true}}))
            << fraction;
        const std::size_t peak = peaks.take();
        if (!SANITIZED) {
            EXPECT_LT(double(peak), resident_bound(kym::page_limits())) << fraction;
        }
    }
}

// The reader frees each page's tree and gives the memory back: heavy pages one after the other,
// each near the memory bound and together far beyond it, are all read, and between pages the
// reader's resident memory is down to its code and little more.
TEST_F(KymTest, HeavyPagesOneAfterTheOtherAreAllRead) {
    const std::string heavy = reopened(600);
    page("/memes/popular", listing({{"a.jpg", "A"}}) + heavy);
    page("/memes/popular/page/2", listing({{"b.jpg", "B"}}) + heavy);
    page("/memes/popular/page/3", listing({{"c.jpg", "C"}}) + heavy);
    seams::set_memory_scale(1.0 / 32);
    std::size_t peak = 0, resident = 0;
    seams::set_pause([&](seams::Seconds) {
        const std::vector<pid_t> readers = running_readers();
        ASSERT_EQ(readers.size(), 1u);
        peak = std::max(peak, status_bytes(readers[0], "VmHWM"));
        if (SANITIZED) return;
        // the reader frees the page once it has answered
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        std::size_t now = 0;
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            now = status_bytes(readers[0], "VmRSS");
        } while (now >= (8 << 20) && std::chrono::steady_clock::now() < deadline);
        resident = std::max(resident, now);
    });
    EXPECT_EQ(
        kym::fetch_images("Popular", 3),
        (std::vector<scraping::ScrapedItem>{{img("a.jpg"), "A"}, {img("b.jpg"), "B"}, {img("c.jpg"), "C"}}));
    EXPECT_GT(peak, std::size_t(16) << 20);
    EXPECT_LT(resident, std::size_t(8) << 20);
}

// The reader holds its standard input, output and error and nothing else of the program's, such
// as the socket of a request that another thread has under way when the scan starts.
TEST_F(KymTest, ReaderHoldsNoDescriptorOfTheProgram) {
    FakeServer other;
    std::promise<void> arrived;
    auto released = std::make_shared<std::atomic<bool>>(false);
    other.on("GET", "/check", [&arrived, released](const RecordedRequest&, httplib::Response& res) {
        arrived.set_value();
        while (!*released) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        res.set_content("{}", "application/json");
    });
    std::thread check([&] {
        http::Request request;
        request.url = other.base_url() + "/check";
        http::send(request);
    });
    arrived.get_future().wait();

    page("/memes/popular", listing({{"a.jpg", "A"}}));
    std::vector<std::string> descriptors;
    seams::set_pause([&](seams::Seconds) {
        const std::vector<pid_t> readers = running_readers();
        ASSERT_EQ(readers.size(), 1u);
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(readers[0]) + "/fd")) {
            descriptors.push_back(entry.path().filename().string());
        }
    });
    EXPECT_EQ(kym::fetch_images("Popular", 5), (std::vector<scraping::ScrapedItem>{{img("a.jpg"), "A"}}));
    *released = true;
    check.join();
    std::sort(descriptors.begin(), descriptors.end());
    EXPECT_EQ(descriptors, (std::vector<std::string>{"0", "1", "2"}));
}

// Cancel ends the scan at once at every step of a page: while the page downloads (an answer that
// takes 10 seconds), while it is read (2 seconds of processor time) and in the pause after it.
// The run then returns zeros without a failure, and no reader is left behind.
TEST_F(KymTest, CancelEndsTheScanAtOnceAtEveryStep) {
    seams::set_pause({});  // the real one
    const std::string listing_a = listing({{"a.jpg", "A"}});
    struct Step {
        std::string name;
        std::string page;  // the first page; the click comes that long after its request arrived
        double click_seconds;
        bool held;  // the answer comes 10 seconds late
        int found;
    };
    const std::vector<Step> steps{
        {"download", listing_a, 0.5, true, 0},
        {"read", listing_a + select_xmp_divs(100'000), 0.2, false, 0},
        {"pause", listing_a, 0.3, false, 1},
    };
    for (const Step& step : steps) {
        using Clock = std::chrono::steady_clock;
        auto click = std::make_shared<std::atomic<Clock::time_point>>(Clock::time_point::max());
        auto released = std::make_shared<std::atomic<bool>>(false);
        server.clear_requests();
        server.on("GET", "/memes/popular",
                  [step, click, released](const RecordedRequest&, httplib::Response& res) {
                      *click = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(step.click_seconds));
                      for (int i = 0; step.held && i < 1000 && !*released; ++i) {
                          std::this_thread::sleep_for(std::chrono::milliseconds(10));
                      }
                      res.set_content(step.page, "text/html");
                  });
        page("/memes/popular/page/2", listing({{"b.jpg", "B"}}));
        const auto cancel = [click] { return Clock::now() >= click->load(); };
        reports.clear();
        const double cpu_before = children_cpu_seconds();
        const fs::path out = temp.path() / step.name;
        const auto result = kym::scrape_kym("Popular", 5, out.string(), recorder(), cancel);
        *released = true;
        ASSERT_NE(click->load(), Clock::time_point::max()) << step.name;
        EXPECT_LT(seconds_since(click->load()), 0.5) << step.name;
        EXPECT_LT(children_cpu_seconds() - cpu_before, 1.0) << step.name;
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << step.name;  // no reader left behind
        EXPECT_EQ(request_paths(), std::vector<std::string>{"/memes/popular"}) << step.name;
        EXPECT_EQ(result, (scraping::ScrapeResult{std::nullopt, (out / "KnowYourMeme").string(), 0, 0, 0}))
            << step.name;
        EXPECT_EQ(reports, (std::vector<Report>{{"Fetching memes from Know Your Meme...", 0, 5, false},
                                                {"Scanning page 1... (0 images found)", 0, 5, false},
                                                {"Found " + std::to_string(step.found) + " images",
                                                 step.found, 5, step.found == 0}}))
            << step.name;
    }
}

// The parser's memory is capped whatever time is left: a page whose tree outgrows the cap is too
// complex to read, long before its minute of processor time is up; under a larger cap the same
// page is read.
TEST(PageReader, MemoryCapStopsTheParse) {
    const std::string html =
        "<a href=\"/memes/m\"><img src=\"m.jpg\" alt=M></a>" + repeated(20'000, "<div>x</div>");
    for (const std::size_t cap : {std::size_t(1) << 20, std::size_t(1) << 30}) {
        const double cpu_before = children_cpu_seconds();
        kym_page::MemeLinkRecords records;
        const scraping::PageRead read =
            scraping::PageReader({60, cap, 120, 1 << 20}).read(html, records, nullptr);
        EXPECT_LT(children_cpu_seconds() - cpu_before, 10.0) << cap;
        if (cap < (std::size_t(1) << 30)) {
            EXPECT_EQ(read.outcome, scraping::PageRead::Outcome::TooComplex);
        } else {
            ASSERT_EQ(read.outcome, scraping::PageRead::Outcome::Read) << read.error;
            EXPECT_EQ(records.take_links(), (std::vector<kym_page::MemeLink>{{"m.jpg", "M", {}}}));
        }
    }
}

// A reader that the system leaves waiting (here: stopped) ends at the wall-clock bound as a page
// too complex to read, though it has used little of its processor time.
TEST(PageReader, StalledReaderEndsAtTheWallClockBound) {
    const std::string html = "<a href=\"/memes/m\"><img src=\"m.jpg\"></a>" + select_xmp_divs(100'000);
    const auto start = std::chrono::steady_clock::now();
    bool stopped = false;
    const auto cancel = [&] {
        for (const pid_t reader : running_readers()) stopped = stopped || ::kill(reader, SIGSTOP) == 0;
        return seconds_since(start) > 3;  // a way out should nothing else end it
    };
    kym_page::MemeLinkRecords records;
    const scraping::PageRead read =
        scraping::PageReader({60, 1 << 30, 0.3, 1 << 20}).read(html, records, cancel);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(read.outcome, scraping::PageRead::Outcome::TooComplex);
    EXPECT_LT(seconds_since(start), 1.0);
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // no reader left behind
}

// The program finds the reader in the assets folder beside it; a reader that is missing, crashes
// or answers in part fails the page with its reason, at once.
TEST_F(KymTest, ReaderIsFoundBesideTheProgramAndItsFailuresFailThePage) {
    page("/memes/popular", listing({{"a.jpg", "A"}}));
    const fs::path built(LARKSPIRE_PAGE_READER);
    EXPECT_EQ(built.filename(), scraping::PAGE_READER_NAME);
    EXPECT_EQ(built.parent_path().filename(), "assets");
    seams::set_page_reader_path(std::nullopt);
    seams::set_assets_dir(built.parent_path());
    EXPECT_EQ(kym::fetch_images("Popular", 1), (std::vector<scraping::ScrapedItem>{{img("a.jpg"), "A"}}));

    auto script = [&](const std::string& name, const std::string& body) {
        const fs::path path = temp.path() / name;
        write_file(path, "#!/bin/sh\n" + body + "\n");
        fs::permissions(path, fs::perms::owner_all);
        return path;
    };
    const fs::path missing = temp.path() / "missing";
    const std::vector<std::pair<fs::path, std::string>> readers{
        {missing, "cannot start the page reader " + missing.string() + ": No such file or directory"},
        {script("crashes", "kill -SEGV $$"), "the page reader failed (signal 11)"},
        {script("exits", "exit 7"), "the page reader failed (exit status 7)"},
        {script("cut-short", "printf 'L9:abc'"), "the page reader gave an unreadable answer"},
    };
    for (const auto& [reader, reason] : readers) {
        seams::set_page_reader_path(reader);
        reports.clear();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(kym::fetch_images("Popular", 1, fetch_recorder()).empty()) << reason;
        EXPECT_LT(seconds_since(start), 2.0) << reason;
        EXPECT_EQ(
            reports,
            (std::vector<Report>{
                {"Scanning page 1... (0 images found)", 0, -1, false},
                {"Error fetching page: Cannot read " + url("/memes/popular") + ": " + reason, 0, -1, true},
                {"Found 0 images", 0, -1, true}}));
    }
}

TEST_F(KymTest, PageBeyondTheBoundIsAFailedRequest) {
    page("/memes/popular", listing({{"a.jpg", "A"}}) + std::string(kym::MAX_PAGE_BYTES, ' '));
    EXPECT_TRUE(kym::fetch_images("Popular", 5, fetch_recorder()).empty());
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[1], (Report{"Error fetching page: Answer larger than " + std::to_string(kym::MAX_PAGE_BYTES) +
                                      " bytes from " + url("/memes/popular"),
                                  0, -1, true}));
}

// The page's bytes widened to UTF-16LE (each byte read as Latin-1), after a byte-order mark.
std::string utf16le_with_bom(const std::string& latin1) {
    std::string out = "\xFF\xFE";
    for (const char c : latin1) out += {c, '\0'};
    return out;
}

// Titles reach captions.txt as UTF-8, the page read as a browser reads it: by its byte-order
// mark, else the charset of the answer's header when its label is known, else the first <meta>
// whose label is known, else as UTF-8. Labels are the encoding standard's: iso-8859-1, latin1
// and ascii are windows-1252, a <meta> naming UTF-16 means UTF-8.
TEST_F(KymTest, PageIsDecodedByItsDeclaredCharset) {
    const std::string pokemon = "Pok\xC3\xA9mon";
    const std::string quoted = "\xE2\x80\x9CHi\xE2\x80\x9D";  // “Hi”
    const std::string koi8 = "\xF0\xCF\xCB\xC5\xCD\xCF\xCE";
    const std::string cyrillic = "\xD0\x9F\xD0\xBE\xD0\xBA\xD0\xB5\xD0\xBC\xD0\xBE\xD0\xBD";
    struct Case {
        std::string content_type;
        std::string head;
        std::string sent;  // the title's bytes in the page
        std::string saved;
        std::string bom = "";  // "\xEF\xBB\xBF" before the page; "\xFF\xFE": the page in UTF-16LE
    };
    const std::vector<Case> cases{
        {"text/html; charset=ISO-8859-1", "", "Pok\xE9mon", pokemon},
        {"text/html;charset=\"windows-1252\"", "<meta charset=utf-8>", "Pok\xE9mon", pokemon},
        {"text/html", "<meta charset=\"iso-8859-1\">", "Pok\xE9mon", pokemon},
        {"text/html", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">",
         "Pok\xE9mon", pokemon},
        {"text/html", "<meta charset=\"koi8-r\">", koi8, cyrillic},
        {"text/html; charset=utf-8", "<meta charset=iso-8859-1>", pokemon, pokemon},
        {"text/html", "", pokemon, pokemon},
        {"text/html; charset=no-such-charset", "", pokemon, pokemon},
        // an unknown or "replacement" label in the header leaves it to the <meta>
        {"text/html; charset=no-such-charset", "<meta charset=\"iso-8859-1\">", "Pok\xE9mon", pokemon},
        {"text/html; charset=iso-2022-kr", "<meta charset=latin1>", "Pok\xE9mon", pokemon},
        // windows-1252 by any of its labels: 0x93 and 0x94 are curly quotes
        {"text/html", "<meta charset=\"iso-8859-1\">", "\x93Hi\x94", quoted},
        {"text/html; charset=Latin1", "", "\x93Hi\x94", quoted},
        {"text/html; charset=US-ASCII", "", "\x93Hi\x94", quoted},
        {"text/html; charset= ascii ", "", "\x93Hi\x94", quoted},
        {"text/html", "<meta charset=x-user-defined>", "\x93Hi\x94", quoted},
        // a <meta> naming UTF-16 on a page of single bytes: UTF-8
        {"text/html", "<meta charset=\"utf-16\">", pokemon, pokemon},
        {"text/html", "<meta http-equiv=content-type content=\"text/html; charset=UTF-16BE\">", pokemon,
         pokemon},
        // an unknown <meta> label, or content without http-equiv, passes to the next <meta>
        {"text/html", "<meta charset=bogus><meta content=\"charset=koi8-r\"><meta charset=latin1>",
         "Pok\xE9mon", pokemon},
        {"text/html", "<!-- <meta charset=koi8-r> --><meta name=x charset=latin1>", "Pok\xE9mon", pokemon},
        // the header's charset as MIME type parsing reads it: none from a type that does not parse,
        // a quoted value with its backslashes, the first well-formed charset parameter
        {"; charset=koi8-r", "", pokemon, pokemon},
        {"*/*; charset=koi8-r", "", pokemon, pokemon},
        {"text/; charset=koi8-r", "", pokemon, pokemon},
        {"text/html; charset =koi8-r", "", pokemon, pokemon},
        {"text/html; charset='koi8-r'", "", pokemon, pokemon},
        {"text/html; charset=\"ko\\i8-r\"", "", koi8, cyrillic},
        {"text/html; charset=\"koi8-r", "", koi8, cyrillic},
        {"text/html; charset=\"koi8-r\" x", "", koi8, cyrillic},
        {"text/html; charset=; charset=koi8-r", "", koi8, cyrillic},
        {"/html; charset=koi8-r", "", pokemon, pokemon},                       // no type before the "/"
        {"text/html; charset=\"x\x7F\"; charset=koi8-r", "", koi8, cyrillic},  // a control character
        // a <meta> counts only within the page's first 1,024 bytes
        {"text/html", "<!--" + std::string(900, 'x') + "--><meta charset=koi8-r>", koi8, cyrillic},
        {"text/html", "<!--" + std::string(1100, 'x') + "--><meta charset=koi8-r>", pokemon, pokemon},
        // a byte-order mark wins over every declaration
        {"text/html; charset=iso-8859-1", "<meta charset=iso-8859-1>", pokemon, pokemon, "\xEF\xBB\xBF"},
        {"text/html; charset=utf-8", "", "Pok\xE9mon", pokemon, "\xFF\xFE"},
    };
    serve("/entries/icons/p.jpg", "JPEG", "image/jpeg");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        std::string html = "<html><head>" + c.head + "</head><body><a href=\"/memes/p\"><img src=\"" +
                           img("p.jpg") + "\"><h3>" + c.sent + "</h3></a></body></html>";
        html = c.bom == "\xFF\xFE" ? utf16le_with_bom(html) : c.bom + html;
        server.on("GET", "/memes/popular", [html, c](const RecordedRequest&, httplib::Response& res) {
            res.set_content(html, c.content_type);
        });
        const fs::path out = temp.path() / std::to_string(i);
        kym::scrape_kym("Popular", 1, out.string());
        EXPECT_EQ(read_file(out / "KnowYourMeme" / "captions.txt"), "p.jpg|" + c.saved + "\n")
            << i << ": " << c.content_type << " " << c.head;
    }
}

}  // namespace

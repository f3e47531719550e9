#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/config.h"
#include "scrapers/kym_scraper.h"
#include "tests/scrapers/scraper_fixture.h"

using namespace larkspire;
using namespace larkspire::testsupport;
namespace fs = std::filesystem;
namespace kym = larkspire::kym_scraper;

namespace {

TEST(KymHelpers, MemeImageTestAndOriginalAddress) {
    endpoints().kym_cdn_host = "i.kym-cdn.com";
    EXPECT_TRUE(kym::_is_meme_image("https://i.kym-cdn.com/entries/icons/original/000/1.jpg"));
    EXPECT_TRUE(kym::_is_meme_image("/entries/icons/x?i.kym-cdn.com"));
    EXPECT_FALSE(kym::_is_meme_image("https://i.kym-cdn.com/photos/images/1.jpg"));
    EXPECT_FALSE(kym::_is_meme_image("https://I.KYM-CDN.COM/entries/icons/1.jpg"));
    EXPECT_FALSE(kym::_is_meme_image(""));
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
    page("/memes/top", R"(<!DOCTYPE html><html><head><title>Memes</title><script>var a = "<a href='/memes/js'>";</script>
<body><div class="header"><a href="/memes/"><img src="https://)" + host + R"(/assets/logo.png" alt="logo"></a>
<table><tr><td>
<a href="/memes/doge" class=photo><img src=")" + img("newsfeed/000/001/doge.jpg") + R"(" alt=" Doge alt "><h3> Doge </h3></a>
<a href="/memes/no-image">Just text <b>bold</b></a>
<a href="https://elsewhere/memes/x"><img src=")" + img("original/elsewhere.jpg") + R"("></a>
<A HREF="/memes/cat"><div><span><img src="" data-src=")" + img("medium/000/002/cat.png") + R"(" alt="  Cat alt  "></span></div><h3> &nbsp;
  </h3></A>
<a href="/memes/pepe"><img data-src="x" src=")" + img("newsfeed/pepe.jpg") + R"("><h3><b> Pepe</b> <i>the Frog </i><!-- c --></h3></a>
<a href="/memes/doge-again"><img src=")" + img("medium/000/001/doge.jpg") + R"("><h3>Second title</h3></a>
<a href="/memes/both"><img src=")" + img("newsfeed/medium/both.jpg") + R"("></a>
<a href="/memes/icon"><img src="https://)" + host + R"(/favicon.png"><h3>Icon</h3></a>
<a href="/memes/unclosed"><p><img src=)" + img("original/u.jpg") + R"( alt=Unquoted><h3>Unclosed &amp; messy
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
// cancel asked meanwhile then returns zeros without the empty-result report.
TEST_F(KymTest, EndlessSiteStopsAtThePageBound) {
    server.on("GET", "/memes/popular(/page/[0-9]+)?", [this](const RecordedRequest&, httplib::Response& res) {
        res.set_content(listing({{"same.jpg", "Same"}}), "text/html");
    });
    TempHome home;
    const auto result = kym::scrape_kym("Popular", 5, std::nullopt, recorder(), [] { return true; });
    EXPECT_EQ(result, (scraping::ScrapeResult{std::nullopt, (home.path() / "Desktop" / "KnowYourMeme").string(), 0, 0, 0}));
    EXPECT_EQ(server.request_count(), static_cast<std::size_t>(kym::MAX_PAGES));
    EXPECT_EQ(server.requests().back().target, "/memes/popular/page/" + std::to_string(kym::MAX_PAGES));
    EXPECT_EQ(reports.back(), (Report{"Found 1 images", 1, 5, false}));
    EXPECT_FALSE(fs::exists(home.path() / "Desktop"));
}

// The process's resident memory in bytes (Linux).
long resident_bytes() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// Runs body on a thread with the stack that a worker gets on macOS (512 KiB), while a watchdog
// ends the process once it holds more than limit bytes.
void run_on_small_stack_within(long limit, const std::function<void()>& body) {
    std::atomic<bool> finished{false};
    std::thread watchdog([&] {
        while (!finished) {
            if (resident_bytes() > limit) {
                std::fprintf(stderr, "memory use passed %ld bytes\n", limit);
                std::_Exit(3);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setstacksize(&attr, 512 * 1024);
    pthread_t thread;
    auto call = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(::pthread_create(&thread, &attr, call, const_cast<std::function<void()>*>(&body)), 0);
    ::pthread_join(thread, nullptr);
    ::pthread_attr_destroy(&attr);
    finished = true;
    watchdog.join();
}

// The time the calling thread has spent on the processor, in seconds.
double thread_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A page nested deeper than a listing ever is fails as a failed request does, at once, in bounded
// memory on a worker's stack; one nested just within the bound is read.
TEST_F(KymTest, DeeplyNestedPageIsRefusedInBoundedTimeAndMemory) {
    for (const std::size_t depth : {kym::MAX_PAGE_BYTES / 6 - 100, kym::MAX_PAGE_DEPTH - 10}) {
        std::string html = "<html><body>";
        for (std::size_t i = 0; i < depth; ++i) html += "<span>";
        html += "<a href=\"/memes/deep\"><img src=\"" + img("deep.jpg") + "\"><h3>Deep</h3></a>";
        page("/memes/popular", html);
        reports.clear();

        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        std::vector<scraping::ScrapedItem> items;
        double seconds = 0;
        run_on_small_stack_within(1L << 30, [&] {
            seconds = thread_seconds();
            items = kym::fetch_images("Popular", 1, fetch_recorder());
            seconds = thread_seconds() - seconds;
        });
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);

        EXPECT_LT(seconds, 1.0) << depth;
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256L * 1024) << depth << ": KiB more at the peak";
        if (depth > kym::MAX_PAGE_DEPTH) {
            EXPECT_TRUE(items.empty());
            ASSERT_EQ(reports.size(), 3u);
            EXPECT_EQ(reports[1], (Report{"Error fetching page: Page nested deeper than " +
                                              std::to_string(kym::MAX_PAGE_DEPTH) + " levels from " +
                                              url("/memes/popular"),
                                          0, -1, true}));
        } else {
            EXPECT_EQ(items, (std::vector<scraping::ScrapedItem>{{img("deep.jpg"), "Deep"}}));
        }
    }
}

// Pages of the shapes that cost an HTML parser most, each filling the body bound: every one is
// read or refused within a second or so of the processor.
TEST_F(KymTest, CostliestPagesEndInBoundedTime) {
    struct Shape {
        std::string head;  // once, after the meme link
        std::string unit;  // then repeated up to the bound
    };
    std::string formatting;  // formatting elements that </p> closes and the parser re-opens
    for (int i = 0; i < 100; ++i) formatting += "<b id=" + std::to_string(i) + ">";
    const std::string spans(kym::MAX_PAGE_DEPTH - 20, 's');
    std::string nested;
    for (char c : spans) nested += std::string("<span") + c + ">";
    const std::vector<Shape> shapes{
        {"", "<div>"},
        {"", "<a>x"},
        {"", "<p>"},
        {"", "<li>"},
        {"", "<b>"},
        {"", "<table><tr><td>"},
        {"", "x"},
        {"", "<img src=x alt=y>"},
        {nested, "</div>"},
        {nested, "<li></li>"},
        {"<p>" + formatting + "</p>", "<p>x</p>"},
        {"", "<div><object></div>"},
        {std::string(200000, ' ') + "<div><object></div>", "</template>"},
        {"<svg>", "<link>"},
        {"<table>", "<div>"},
    };
    for (const Shape& shape : shapes) {
        std::string html =
            "<html><body><a href=\"/memes/m\"><img src=\"" + img("m.jpg") + "\"><h3>M</h3></a>" + shape.head;
        while (html.size() + shape.unit.size() <= kym::MAX_PAGE_BYTES) html += shape.unit;
        page("/memes/popular", html);
        reports.clear();
        const double start = thread_seconds();
        const auto items = kym::fetch_images("Popular", 1, fetch_recorder());
        EXPECT_LT(thread_seconds() - start, 2.0) << shape.unit;
        if (items.empty()) {
            ASSERT_EQ(reports.size(), 3u) << shape.unit;
            EXPECT_EQ(std::get<0>(reports[1]).rfind("Error fetching page: Page ", 0), 0u)
                << std::get<0>(reports[1]);
        } else {
            EXPECT_EQ(reports.back(), (Report{"Found 1 images", 1, -1, true})) << shape.unit;
        }
    }
}

// End tags that a page may leave out, misnested formatting and markup in scripts do not make
// a page of ordinary depth look deep: each shape, repeated thousands of times, is read.
TEST_F(KymTest, SloppyPagesOfOrdinaryDepthAreRead) {
    const std::vector<std::string> units{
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
    };
    for (const std::string& unit : units) {
        std::string html = "<!DOCTYPE html><html><body>";
        for (int i = 0; i < 3000; ++i) html += unit;
        page("/memes/popular",
             html + "<a href=\"/memes/m\"><img src=\"" + img("m.jpg") + "\"><h3>M</h3></a>");
        EXPECT_EQ(kym::fetch_images("Popular", 1), (std::vector<scraping::ScrapedItem>{{img("m.jpg"), "M"}}))
            << unit;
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
        {"text/html", "<meta charset=\"koi8-r\">", "\xF0\xCF\xCB\xC5\xCD\xCF\xCE",
         "\xD0\x9F\xD0\xBE\xD0\xBA\xD0\xB5\xD0\xBC\xD0\xBE\xD0\xBD"},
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

/*
 * Checks the subreddit scraper from input parsing to a full run: the name read from free text,
 * which links count as images, which items a post's JSON yields, how listing pages are requested
 * and followed, and what scrape_subreddit reports, downloads and writes. The helpers in the
 * anonymous namespace build JSON in the listing shape the scraper reads. RedditTest points the
 * scraper's hosts at the fixture's local server in SetUp, so each request reaches handlers the
 * test registers. Each test then compares the recorded requests, reports and pauses.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/errors.h"
#include "scrapers/scraper.h"
#include "tests/scrapers/scraper_fixture.h"

using namespace larkspire;
using namespace larkspire::testsupport;
using nlohmann::json;
using scraper::ScrapedItem;
using scraper::ScrapeResult;
namespace fs = std::filesystem;

namespace {

// extra is merged last with update, so its keys are added, and any url or title in it would
// replace the given ones.
json post(const std::string& url, const std::string& title, json extra = json::object()) {
    json data = {{"url", url}, {"title", title}};
    data.update(extra);
    return {{"kind", "t3"}, {"data", data}};
}

// A string after names the next page; nullptr marks the last one.
json listing(const std::vector<json>& children, const json& after) {
    return {{"kind", "Listing"}, {"data", {{"children", children}, {"after", after}}}};
}

// Items keep the entries' order, so the first entry is gallery position 1. A null media adds the
// item without metadata, leaving a media_id that nothing describes.
json gallery(const std::string& title, const std::vector<std::pair<std::string, json>>& entries) {
    json items = json::array();
    json metadata = json::object();
    for (const auto& [id, media] : entries) {
        items.push_back({{"media_id", id}, {"id", 1}});
        if (!media.is_null()) metadata[id] = media;
    }
    return post("https://www.reddit.com/gallery/xyz", title,
                {{"is_gallery", true}, {"media_metadata", metadata}, {"gallery_data", {{"items", items}}}});
}

// The link sits at s.u; status and the kind under "e" are what the tests vary.
json image(const std::string& link, const std::string& status = "valid", const std::string& kind = "Image") {
    return {{"status", status}, {"e", kind}, {"s", {{"u", link}, {"x", 1}, {"y", 1}}}};
}

}  // namespace

class RedditTest : public ScraperTest {
protected:
    void SetUp() override {
        ScraperTest::SetUp();
        // Posts still name imgur.example, but the imgur host is the local server, so PostRules
        // expects imgur posts back as links on server.host().
        endpoints().reddit_host = server.host();
        endpoints().imgur_domain = "imgur.example";
        endpoints().imgur_host = server.host();
    }

    // Serves listing pages of /r/pics/<sort>.json, picked by the "after" cursor ("" = first).
    void serve_pages(const std::vector<std::pair<std::string, json>>& pages, const std::string& sort = "top") {
        // The path is a regular expression, hence the escaped dot. pages is captured by value so
        // the handler outlives the caller's vector, and a request without after looks up the ""
        // page.
        server.on("GET", "/r/pics/" + sort + "\\.json", [pages](const RecordedRequest& req, httplib::Response& res) {
            std::string after;
            for (const auto& [k, v] : req.query) {
                if (k == "after") after = v;
            }
            for (const auto& [cursor, body] : pages) {
                if (cursor != after) continue;
                // A number body stands for an HTTP status, answered with an empty object.
                if (body.is_number()) {
                    res.status = body.get<int>();
                    res.set_content("{}", "application/json");
                } else {
                    res.set_content(body.dump(), "application/json");
                }
                return;
            }
            res.status = 404;
        });
    }

    // rfind at 0 is a prefix test, so image downloads on the same server are left out.
    std::vector<RecordedRequest> listing_requests() const {
        std::vector<RecordedRequest> out;
        for (const auto& r : server.requests()) {
            if (r.path.rfind("/r/", 0) == 0) out.push_back(r);
        }
        return out;
    }

    std::string img(const std::string& name) const { return url("/img/" + name); }
};

// nullopt means no community. "r/" is taken only in lower case, and the name keeps its case.
// Spaces and slashes around the name drop, and it is found after "/r/" inside a link or sentence.
// A bare word with a space or "!" names nothing.
TEST(RedditInput, CommunityNameFromInput) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"r/pics", "pics"},
        {"/r/pics", "pics"},
        {"pics", "pics"},
        {"  pics//  ", "pics"},
        {"https://www.reddit.com/r/pics/comments/1abc2d/a_title/", "pics"},
        {"old.reddit.com/r/Earth_Porn?sort=top", "Earth_Porn"},
        {"see https://example.org/r/cats/ here", "cats"},
        {"r/Pics", "Pics"},
        {"Pics", "Pics"},
        {"r/", std::nullopt},
        {"R/pics", std::nullopt},
        {"two words", std::nullopt},
        {"pics!", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& [input, name] : cases) EXPECT_EQ(scraper::_extract_subreddit(input), name) << input;
}

// Text of any length is read without deep recursion: a name, or no name and the value error.
TEST(RedditInput, VeryLongTextGivesANameOrTheValueError) {
    const std::string name(150000, 'a');
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {name, name},
        {"https://www.reddit.com/r/" + name + "/", name},
        {"r/" + name + "!", name},
        {std::string(150000, '/') + "r/x", "x"},
        {name + "!", std::nullopt},
        {std::string(150000, '.'), std::nullopt},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(scraper::_extract_subreddit(input), expected);

    // TempHome keeps any default folder out of the real home; the space means no community, so the
    // call raises.
    TempHome home;
    EXPECT_THROW(scraper::scrape_subreddit(name + " x"), ValueError);
}

// The message keeps the input exactly as typed, and the error comes before any report or folder.
TEST(RedditInput, NoCommunityRaisesWithTheInputUnchanged) {
    TempHome home;
    int reports = 0;
    for (const std::string input : {"  two words ", "r/", "R/pics"}) {
        try {
            scraper::scrape_subreddit(input, "Hot", 5, std::nullopt,
                                      [&](const std::string&, int, int, bool) { ++reports; });
            FAIL() << "no error for " << input;
        } catch (const ValueError& e) {
            EXPECT_EQ(std::string(e.what()), "Could not parse subreddit from: " + input);
        }
    }
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(fs::is_empty(home.path()));
}

// The path must end in .jpg, .jpeg, .png or .webp in any case. Query and fragment are ignored,
// .gif fails, and an extension in the host or query does not count.
TEST(RedditLinks, DirectImageLinks) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"https://i.redd.it/abc.jpg", true},      {"https://i.redd.it/ABC.JPG", true},
        {"https://x.org/a.webp?width=10", true},  {"https://x.org/a.jpeg#frag", true},
        {"https://x.org/a.png", true},            {"https://x.org/a.gif", false},
        {"https://x.jpg/page", false},            {"https://x.org/page?f=a.jpg", false},
        {"https://x.org/", false},                {"", false},
    };
    for (const auto& [link, expected] : cases) EXPECT_EQ(scraper::_is_image_url(link), expected) << link;
}

TEST_F(RedditTest, PostRules) {
    // m2 failed and is dropped, but numbering follows gallery position, giving (1) and (3);
    // "&amp;" in the link becomes "&".
    const json three = gallery("Trip", {{"m1", image("https://i.redd.it/1.jpg?a=1&amp;b=2")},
                                        {"m2", image("https://i.redd.it/2.jpg", "failed")},
                                        {"m3", image("https://i.redd.it/3.png")}});
    json gif_entry = {{"status", "valid"}, {"e", "Image"}, {"s", {{"gif", "https://i.redd.it/g.gif"}}}};
    // Only g survives. An empty id, an id without metadata and an AnimatedImage are skipped, while
    // an s.gif link is taken even though .gif fails as a direct link. It gets the suffix (4)
    // because the gallery holds several items, unlike Solo.
    const json skipping = gallery("Mixed", {{"", json()}, {"gone", json()}, {"v", image("https://v/1.jpg", "valid", "AnimatedImage")},
                                            {"g", gif_entry}});
    // Titles are trimmed, and self and video posts give nothing even with an image link. Imgur
    // page links become .jpg links on the imgur host with the path kept. An album root, a .gifv
    // clip, a gallery without metadata, an article and a post without data all give nothing rather
    // than raising.
    const std::vector<std::pair<json, std::vector<ScrapedItem>>> cases{
        {post("https://i.redd.it/a.jpg", "  Title  "), {{"https://i.redd.it/a.jpg", "Title"}}},
        {post("https://i.redd.it/a.jpg", "Self", {{"is_self", true}}), {}},
        {post("https://v.redd.it/a.jpg", "Video", {{"is_video", true}}), {}},
        {three, {{"https://i.redd.it/1.jpg?a=1&b=2", "Trip (1)"}, {"https://i.redd.it/3.png", "Trip (3)"}}},
        {gallery("Solo", {{"m1", image("https://i.redd.it/s.jpg")}}), {{"https://i.redd.it/s.jpg", "Solo"}}},
        {skipping, {{"https://i.redd.it/g.gif", "Mixed (4)"}}},
        {gallery("Empty", {{"m1", image("https://i.redd.it/x.jpg", "unprocessed")}}), {}},
        {post("https://imgur.example/abc123", "Imgur"), {{"https://" + server.host() + "/abc123.jpg", "Imgur"}}},
        {post("https://imgur.example/gallery/abc", "G"), {{"https://" + server.host() + "/gallery/abc.jpg", "G"}}},
        {post("https://imgur.example/a/xyz", "Album"), {{"https://" + server.host() + "/a/xyz.jpg", "Album"}}},
        {post("https://imgur.example/a/", "Album root"), {}},
        {post("https://imgur.example/clip.gifv", "Clip"), {}},
        {post("https://www.reddit.com/gallery/abc", "No metadata", {{"is_gallery", true}}), {}},
        {post("https://example.org/article", "Link"), {}},
        {json{{"kind", "t3"}}, {}},
    };
    for (const auto& [data, expected] : cases) EXPECT_EQ(scraper::_extract_images(data), expected) << data.dump();
}

// A wrong type raises where a missing field in PostRules did not: a post or data that is not an
// object, a url that is not a string, or is_self that is not a boolean.
TEST_F(RedditTest, PostsOfAnotherShapeRaise) {
    for (const json& bad : {json("text"), json{{"data", "text"}}, json{{"data", {{"url", 5}}}},
                            json{{"data", {{"url", "x"}, {"is_self", "yes"}}}}}) {
        EXPECT_THROW(scraper::_extract_images(bad), scraping::UnexpectedData) << bad.dump();
    }
}

// Page two repeats a.jpg, so the repeat is dropped and the first title kept. Each page is
// announced with the count found before it, and one 1.0 pause follows page one, the only page
// naming a cursor.
TEST_F(RedditTest, ScanFollowsTheCursorAndDropsLinksSeenBefore) {
    serve_pages({{"", listing({post(img("a.jpg"), "A"), post(img("b.jpg"), "B")}, "t3_b")},
                 {"t3_b", listing({post(img("a.jpg"), "A again"), post(img("c.jpg"), "C")}, nullptr)}});
    std::vector<std::tuple<std::string, int, bool>> seen;
    const auto items = scraper::fetch_images("pics", "Top All Time", 10, [&](const std::string& m, int f, bool d) {
        seen.emplace_back(m, f, d);
    });
    EXPECT_EQ(items, (std::vector<ScrapedItem>{{img("a.jpg"), "A"}, {img("b.jpg"), "B"}, {img("c.jpg"), "C"}}));
    EXPECT_EQ(seen, (std::vector<std::tuple<std::string, int, bool>>{{"Scanning page 1... (0 images found)", 0, false},
                                                                     {"Scanning page 2... (2 images found)", 2, false},
                                                                     {"Found 3 images", 3, true}}));
    EXPECT_EQ(pauses, std::vector<double>{1.0});
    const auto requests = listing_requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].query, (Fields{{"limit", "100"}, {"raw_json", "1"}, {"t", "all"}}));
    // The follow-up request adds the cursor as after to the same query.
    EXPECT_EQ(requests[1].query, (Fields{{"limit", "100"}, {"raw_json", "1"}, {"t", "all"}, {"after", "t3_b"}}));
    EXPECT_EQ(requests[0].header("User-Agent"), "Larkspire/1.0");
}

// Hot and New send no t, and an unknown label falls back to top with t=all. Each case serves an
// empty page that still names a cursor, yet only one request is made: an empty page ends the scan.
TEST_F(RedditTest, SortOptions) {
    const std::vector<std::tuple<std::string, std::string, Fields>> cases{
        {"Top This Year", "top", {{"limit", "100"}, {"raw_json", "1"}, {"t", "year"}}},
        {"Top This Month", "top", {{"limit", "100"}, {"raw_json", "1"}, {"t", "month"}}},
        {"Top This Week", "top", {{"limit", "100"}, {"raw_json", "1"}, {"t", "week"}}},
        {"Hot", "hot", {{"limit", "100"}, {"raw_json", "1"}}},
        {"New", "new", {{"limit", "100"}, {"raw_json", "1"}}},
        {"Sideways", "top", {{"limit", "100"}, {"raw_json", "1"}, {"t", "all"}}},
    };
    for (const auto& [label, sort, query] : cases) {
        server.clear_requests();
        serve_pages({{"", listing({}, "t3_z")}}, sort);
        EXPECT_TRUE(scraper::fetch_images("pics", label, 5).empty());
        const auto requests = listing_requests();
        ASSERT_EQ(requests.size(), 1u) << label;
        EXPECT_EQ(requests[0].path, "/r/pics/" + sort + ".json");
        EXPECT_EQ(requests[0].query, query) << label;
    }
    std::vector<std::string> labels;
    // FILTER_OPTIONS keeps its labels in this order.
    for (const auto& [label, option] : scraper::FILTER_OPTIONS) labels.push_back(label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Top All Time", "Top This Year", "Top This Month", "Top This Week",
                                                "Hot", "New"}));
}

// The maximum of 3 is reached mid-page, after "Three". The page names a cursor, so the pause still
// happens, but no second page is requested.
TEST_F(RedditTest, MaximumReachedInsideAPageStillPausesThenStops) {
    serve_pages({{"", listing({gallery("G", {{"1", image(img("1.jpg"))}, {"2", image(img("2.jpg"))}}),
                               post(img("3.jpg"), "Three"), post(img("4.jpg"), "Four")},
                              "t3_next")}});
    const auto items = scraper::fetch_images("pics", "Top All Time", 3);
    EXPECT_EQ(items, (std::vector<ScrapedItem>{{img("1.jpg"), "G (1)"}, {img("2.jpg"), "G (2)"}, {img("3.jpg"), "Three"}}));
    EXPECT_EQ(pauses, std::vector<double>{1.0});
    EXPECT_EQ(listing_requests().size(), 1u);
}

// The self post is skipped, and the imgur link is fetched locally as abc123.jpg. Files are named
// by the link's last path segment without the query. captions.txt lists them in name order rather
// than download order, and "|" in a title becomes " - " because "|" separates name from caption.
TEST_F(RedditTest, WholeRunDownloadsWithCaptions) {
    serve("/img/.*", "IMG", "image/jpeg");
    serve("/abc123\\.jpg", "IMGUR", "image/jpeg");
    serve_pages({{"", listing({post(img("one.jpg"), "One"), post(img("self.jpg"), "Self", {{"is_self", true}}),
                               post("https://imgur.example/abc123", "From | imgur"),
                               gallery("Pair", {{"p", image(img("p1.jpg?x=1&amp;y=2"))}, {"q", image(img("p2.png"))}})},
                              nullptr)}});
    const ScrapeResult result = scraper::scrape_subreddit("r/pics", "Top All Time", 10, temp.path().string(),
                                                          recorder(), [] { return false; });
    const fs::path folder = temp.path() / "pics";
    EXPECT_EQ(result, (ScrapeResult{"pics", folder.string(), 4, 0, 0}));
    EXPECT_EQ(read_file(folder / "captions.txt"), "abc123.jpg|From - imgur\none.jpg|One\np1.jpg|Pair (1)\np2.png|Pair (2)\n");
    EXPECT_EQ(read_file(folder / "abc123.jpg"), "IMGUR");
    // Scan reports use the maximum 10 as total, and the Found report is not done, since downloads
    // follow. Download reports use the 4 items as total and the count done so far as current.
    EXPECT_EQ(reports, (std::vector<Report>{{"Fetching images from r/pics...", 0, 10, false},
                                            {"Scanning page 1... (0 images found)", 0, 10, false},
                                            {"Found 4 images", 4, 10, false},
                                            {"Downloading 1/4: one.jpg", 0, 4, false},
                                            {"Downloading 2/4: abc123.jpg", 1, 4, false},
                                            {"Downloading 3/4: p1.jpg", 2, 4, false},
                                            {"Downloading 4/4: p2.png", 3, 4, false},
                                            {"Done! 4 downloaded, 0 skipped, 0 failed", 4, 4, true}}));
    std::vector<std::string> targets;
    for (const auto& r : server.requests()) targets.push_back(r.target);
    // The "&amp;" in the gallery link reached the server as a plain "&".
    EXPECT_NE(std::find(targets.begin(), targets.end(), "/img/p1.jpg?x=1&y=2"), targets.end());
}

// A maximum of 0 ends before any request. Found is done at once, the no-images message follows
// with zero totals, and no folder is made.
TEST_F(RedditTest, MaximumZeroSendsNoRequest) {
    const auto result = scraper::scrape_subreddit("pics", "Hot", 0, temp.path().string(), recorder());
    EXPECT_EQ(result, (ScrapeResult{"pics", (temp.path() / "pics").string(), 0, 0, 0}));
    EXPECT_EQ(reports, (std::vector<Report>{{"Fetching images from r/pics...", 0, 0, false},
                                            {"Found 0 images", 0, 0, true},
                                            {"No images found in r/pics. Try a different filter.", 0, 0, true}}));
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_FALSE(fs::exists(temp.path() / "pics"));
}

// A 500 becomes a report, not an exception. With nothing found, that report is done and the run
// ends empty, without a folder.
TEST_F(RedditTest, FailingFirstPageEndsEmpty) {
    serve_pages({{"", json(500)}});
    const auto result = scraper::scrape_subreddit("pics", "Top All Time", 7, temp.path().string(), recorder());
    EXPECT_EQ(result, (ScrapeResult{"pics", (temp.path() / "pics").string(), 0, 0, 0}));
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[1], (Report{"Scanning page 1... (0 images found)", 0, 7, false}));
    EXPECT_EQ(std::get<0>(reports[2]).rfind("Error fetching page: 500 Server Error", 0), 0u) << std::get<0>(reports[2]);
    EXPECT_EQ(std::get<1>(reports[2]), 0);
    EXPECT_TRUE(std::get<3>(reports[2]));
    EXPECT_EQ(reports[3], (Report{"Found 0 images", 0, 7, true}));
    EXPECT_EQ(reports[4], (Report{"No images found in r/pics. Try a different filter.", 0, 0, true}));
    EXPECT_FALSE(fs::exists(temp.path() / "pics"));
}

// The two images found before the 503 are still downloaded, so the error report is not done. The
// pauses are 1.0 after each page naming a cursor, then 0.3 between the two downloads.
TEST_F(RedditTest, FailingThirdPageDownloadsWhatCameBefore) {
    serve("/img/.*", "IMG", "image/png");
    serve_pages({{"", listing({post(img("a.png"), "A")}, "p2")},
                 {"p2", listing({post(img("b.png"), "B")}, "p3")},
                 {"p3", json(503)}},
                "new");
    const auto result = scraper::scrape_subreddit("pics", "New", 5, temp.path().string(), recorder());
    EXPECT_EQ(result, (ScrapeResult{"pics", (temp.path() / "pics").string(), 2, 0, 0}));
    ASSERT_EQ(reports.size(), 9u);
    EXPECT_EQ(reports[3], (Report{"Scanning page 3... (2 images found)", 2, 5, false}));
    EXPECT_EQ(std::get<0>(reports[4]).rfind("Error fetching page: 503 Server Error", 0), 0u);
    EXPECT_EQ(std::get<3>(reports[4]), false);
    EXPECT_EQ(reports[5], (Report{"Found 2 images", 2, 5, false}));
    EXPECT_EQ(reports[8], (Report{"Done! 2 downloaded, 0 skipped, 0 failed", 2, 2, true}));
    EXPECT_EQ(pauses, (std::vector<double>{1.0, 1.0, 0.3}));
}

// The same route answers every query, so each failure is on page one; the three-argument callback
// leaves the total at 0.
TEST_F(RedditTest, BadListingAnswers) {
    // a body that is not JSON, or holds a number JSON cannot hold, is a failed request; JSON of
    // another shape raises
    for (const std::string body : {"<html>busy</html>", R"({"data": {"children": [], "dist": 1e400}})"}) {
        server.on("GET", "/r/pics/top\\.json", [body](const RecordedRequest&, httplib::Response& res) {
            res.set_content(body, "application/json");
        });
        reports.clear();
        scraper::fetch_images("pics", "Top All Time", 5,
                              [&](const std::string& m, int f, bool d) { reports.emplace_back(m, f, 0, d); });
        ASSERT_EQ(reports.size(), 3u) << body;
        EXPECT_EQ(std::get<0>(reports[1]).rfind("Error fetching page: Invalid JSON in answer: ", 0), 0u)
            << std::get<0>(reports[1]);
        EXPECT_EQ(reports[2], (Report{"Found 0 images", 0, 0, true}));
    }

    // The four bodies hold a top-level array, an array as data, a number as child and a number as
    // after.
    for (const std::string body : {"[1, 2]", R"({"data": []})", R"({"data": {"children": [1]}})",
                                   R"({"data": {"children": [{"data": {}}], "after": 3}})"}) {
        serve_pages({{"", json::parse(body)}});
        EXPECT_THROW(scraper::scrape_subreddit("pics", "Top All Time", 5, temp.path().string()),
                     scraping::UnexpectedData)
            << body;
    }
    EXPECT_FALSE(fs::exists(temp.path() / "pics"));
}

// top.json answers 301 with the same query on new.json. Both requests are recorded, and the items
// come from the new listing.
TEST_F(RedditTest, ListingRequestFollowsARedirect) {
    serve_pages({{"", listing({post(img("a.jpg"), "A")}, nullptr)}}, "new");
    server.on("GET", "/r/pics/top\\.json", [](const RecordedRequest& req, httplib::Response& res) {
        res.set_redirect("/r/pics/new.json?" + req.target.substr(req.target.find('?') + 1), 301);
    });
    EXPECT_EQ(scraper::fetch_images("pics", "Top All Time", 5),
              (std::vector<ScrapedItem>{{img("a.jpg"), "A"}}));
    ASSERT_EQ(listing_requests().size(), 2u);
    EXPECT_EQ(listing_requests()[1].path, "/r/pics/new.json");
}

TEST_F(RedditTest, ListingAnswerBeyondTheBoundIsAFailedRequest) {
    std::string huge = listing({post(img("a.jpg"), "A")}, nullptr).dump();
    // The padding goes before the closing brace, so the body stays valid JSON and only its size is
    // past MAX_LISTING_BYTES.
    huge.insert(huge.size() - 1, ", \"padding\": \"" + std::string(scraper::MAX_LISTING_BYTES, 'x') + "\"");
    server.on("GET", "/r/pics/top\\.json", [&](const RecordedRequest&, httplib::Response& res) {
        res.set_content(huge, "application/json");
    });
    const auto items = scraper::fetch_images("pics", "Top All Time", 5, [&](const std::string& m, int f, bool d) {
        reports.emplace_back(m, f, 0, d);
    });
    EXPECT_TRUE(items.empty());
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(std::get<0>(reports[1]), "Error fetching page: Answer larger than " +
                                           std::to_string(scraper::MAX_LISTING_BYTES) + " bytes from " +
                                           url("/r/pics/top.json"));
}

// With a page holding an image and with an empty page, the scan still reaches its Found report.
// Cancelling still yields zero counts and no folder.
TEST_F(RedditTest, CancelDuringTheScanReturnsZerosWithoutAFolder) {
    serve_pages({{"", listing({post(img("a.jpg"), "A")}, nullptr)}});
    for (const auto& wanted : {std::string("pics"), std::string("empty")}) {
        reports.clear();
        if (wanted == "empty") serve_pages({{"", listing({}, nullptr)}});
        const auto result = scraper::scrape_subreddit("pics", "Top All Time", 5, temp.path().string(), recorder(),
                                                      [] { return true; });
        EXPECT_EQ(result, (ScrapeResult{"pics", (temp.path() / "pics").string(), 0, 0, 0}));
        EXPECT_EQ(std::get<0>(reports.back()).rfind("Found ", 0), 0u) << wanted;
    }
    EXPECT_FALSE(fs::exists(temp.path() / "pics"));
}

// With no folder given, the output goes to Desktop under TempHome's home. A chosen folder gets the
// name appended, a trailing slash changes nothing, "~" is kept as written, and the name keeps the
// typed case.
TEST_F(RedditTest, OutputFolders) {
    TempHome home;
    serve_pages({{"", listing({}, nullptr)}});
    const std::vector<std::pair<std::optional<std::string>, fs::path>> cases{
        {std::nullopt, home.path() / "Desktop" / "Pics"},
        {"/data/pics", "/data/pics/Pics"},
        {"/data/pics/", "/data/pics/Pics"},
        {"~/x", "~/x/Pics"},
    };
    for (const auto& [chosen, folder] : cases) {
        const auto result = scraper::scrape_subreddit("r/Pics", "Top All Time", 1, chosen);
        EXPECT_EQ(result.source, "Pics");
        EXPECT_EQ(result.output_dir, folder.string());
    }
    // The listing is empty, so no run creates anything in home.
    EXPECT_TRUE(fs::is_empty(home.path()));
}

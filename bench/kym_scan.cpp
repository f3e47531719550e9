// Times the Know Your Meme listing scan against a local HTTPS site that keeps answering: the
// scan runs to its page bound over pages shaped like real listing pages (dense markup with many
// attributes, a navigation, scripts, 20 entries, about 150 KB), pauses switched off. Besides the
// time, it prints what the page reader cost the system: its processor time and page faults.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "core/config.h"
#include "core/seams.h"
#include "scrapers/kym_scraper.h"
#include "tests/support/fake_server.h"
#include "tests/support/test_env.h"

using namespace larkspire;

namespace {

// Entries per listing page. Multiplied by MAX_PAGES, it also gives the item count the scan asks
// for.
constexpr int ENTRIES = 20;

// An inline SVG whose class gets the name as a suffix ("icon-caret"). It adds the attribute-heavy
// markup that real pages repeat many times.
std::string icon(const std::string& name) {
    return "<svg class=\"icon icon-" + name +
           "\" viewBox=\"0 0 24 24\" aria-hidden=\"true\" focusable=\"false\"><path fill=\"currentColor\" "
           "d=\"M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm0 18c-4.41 0-8-3.59-8-8"
           "s3.59-8 8-8 8 3.59 8 8-3.59 8-8 8z\"></path></svg>";
}

// A menu of links, as the site's header and footer have them.
std::string menu(const std::string& name, int links) {
    // One top-level menu item with a caret icon, then a sub-menu holding links items.
    std::string html = "<li class=\"menu-item has-children\" data-menu=\"" + name + "\"><a href=\"/" + name +
                       "\" class=\"menu-link\" aria-haspopup=\"true\" aria-expanded=\"false\">" + name +
                       icon("caret") + "</a><ul class=\"sub-menu\" role=\"menu\">";
    for (int i = 0; i < links; ++i) {
        const std::string n = std::to_string(i);
        // Each sub-link carries an href, a data-track and a title. For name "news" and i = 3 they
        // are /news/category-3 and nav_news_3.
        html += "<li class=\"sub-menu-item\" role=\"none\"><a role=\"menuitem\" href=\"/" + name +
                "/category-" + n + "\" data-track=\"nav_" + name + "_" + n + "\" title=\"" + name +
                " category " + n + "\">Category " + n + "</a></li>";
    }
    return html + "</ul></li>";
}

// A script that pushes lines entries. Each line also holds comparisons and a quoted tag-like
// string, all of it text inside the script element.
std::string script(int lines) {
    std::string js = "<script>\n(function(w, d) {\n  w.dataLayer = w.dataLayer || [];\n";
    for (int i = 0; i < lines; ++i) {
        const std::string n = std::to_string(i);
        js += "  w.dataLayer.push({\"event\": \"slot_" + n + "\", \"slot\": \"div-gpt-ad-" + n +
              "\", \"sizes\": [[300, 250], [728, 90]], \"targeting\": {\"pos\": \"" + n +
              "\", \"page\": d.location.pathname}}); if (a < b && c > 0) { render('<div class=\"ad\">'); }\n";
    }
    return js + "})(window, document);\n</script>\n";
}

// The i-th entry of a page: its meme link, its figures, tags, excerpt and buttons.
std::string entry(const std::string& cdn, int page, int i) {
    // page * 100 + i: page 3, entry 7 gives id 307. Ids stay distinct across pages while ENTRIES
    // is under 100.
    const std::string id = std::to_string(page * 100 + i);
    const std::string slug = "meme-" + id;
    // For page 3 and id 307 this is cdn/entries/icons/newsfeed/000/03/307/meme-307, which gets
    // .webp and .jpg suffixes below.
    const std::string image =
        cdn + "/entries/icons/newsfeed/000/0" + std::to_string(page) + "/" + id + "/" + slug;
    // The entry's meme link is /memes/meme-<id> on the photo anchor. The picture holds a webp
    // srcset and a lazy img with an empty src, so its address sits only in data-src.
    std::string html =
        "<article class=\"entry-grid-body infinite\" id=\"entry_" + id + "\" data-entry-id=\"" + id +
        "\" data-position=\"" + std::to_string(i) +
        "\" itemscope itemtype=\"https://schema.org/CreativeWork\"><div class=\"entry-photo\">"
        "<a href=\"/memes/" + slug + "\" class=\"photo\" data-track=\"grid_click\" title=\"Meme " + id +
        "\"><picture><source type=\"image/webp\" srcset=\"" + image + ".webp 1x, " + image +
        "@2x.webp 2x\"><img class=\"lazy entry-image\" width=\"310\" height=\"240\" src=\"\" data-src=\"" +
        image + ".jpg\" alt=\"Meme " + id + "\" loading=\"lazy\" decoding=\"async\"></picture>" +
        "<h3 class=\"entry-title\" itemprop=\"name\"> Meme <b>" + id +
        "</b></h3></a></div><div class=\"entry-meta\">";
    // Five stat counters, each with its own icon.
    for (const std::string stat : {"views", "comments", "favorites", "images", "videos"}) {
        html += "<span class=\"stat " + stat + "\" title=\"" + stat + "\">" + icon(stat) +
                "<span class=\"count\">12,345</span></span>";
    }
    html += "</div><ul class=\"entry-tags\">";
    // Eight tag links. Each href holds an &amp; entity that the parser must decode.
    for (int t = 0; t < 8; ++t) {
        const std::string tag = "tag-" + std::to_string(t);
        html += "<li class=\"tag\"><a href=\"/search?context=entries&amp;q=" + tag + "\" rel=\"tag\">" + tag +
                "</a></li>";
    }
    html +=
        "</ul><p class=\"entry-excerpt\" itemprop=\"description\">A catchphrase from a video that spread on "
        "image boards, then <a href=\"/memes/sites\">other sites</a>, where it was <em>remixed</em> and "
        "<strong>parodied</strong> many times over.</p><div class=\"entry-actions\">";
    // Three action buttons per entry, each with an icon.
    for (const std::string action : {"share", "favorite", "report"}) {
        html += "<button type=\"button\" class=\"btn btn-" + action + "\" data-action=\"" + action +
                "\" data-entry=\"" + id + "\" aria-label=\"" + action + "\">" + icon(action) + "</button>";
    }
    return html + "</div></article>\n";
}

// Listing page number page, with entries of its own.
std::string listing_page(const std::string& cdn, int page) {
    // The head starts with the charset, viewport and Open Graph metas.
    std::string html =
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Memes | Know Your Meme</title>"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<meta property=\"og:title\" content=\"Memes\"><meta property=\"og:type\" content=\"website\">";
    // Twelve preload links with query strings and crossorigin attributes.
    for (int i = 0; i < 12; ++i) {
        html += "<link rel=\"preload\" as=\"style\" href=\"/assets/css/bundle-" + std::to_string(i) +
                ".css?v=1a2b3c\" crossorigin=\"anonymous\">";
    }
    // A 20-line script and a JSON-LD block in the head, then the header's main navigation.
    html += script(20) +
            "<script type=\"application/ld+json\">{\"@context\": \"https://schema.org\", \"@type\": "
            "\"CollectionPage\", \"name\": \"Memes\"}</script></head>"
            "<body class=\"memes index\" data-controller=\"memes\"><header id=\"header\">"
            "<nav class=\"main-nav\" aria-label=\"Main\"><ul class=\"menu\">";
    // Eight menus of 25 links, so the header holds 200 navigation links.
    for (const std::string name :
         {"memes", "news", "events", "people", "sites", "subcultures", "culture", "images"}) {
        html += menu(name, 25);
    }
    html +=
        "</ul></nav><form class=\"search\" action=\"/search\"><input type=\"search\" name=\"q\" "
        "placeholder=\"Search\"><button type=\"submit\">" +
        icon("search") + "</button></form></header><main id=\"content\"><div class=\"entry-grid\">";
    for (int i = 0; i < ENTRIES; ++i) {
        html += entry(cdn, page, i);
        // After every fifth entry (i = 4, 9, 14, 19) comes an ad slot and a 4-line script: four
        // per page.
        if (i % 5 == 4) {
            html += "<div class=\"ad-slot\" id=\"div-gpt-ad-" + std::to_string(i) + "\"></div>" + script(4);
        }
    }
    html += "</div><nav class=\"pagination\">";
    // Pagination links numbered 1 to 10.
    for (int i = 1; i <= 10; ++i) {
        html +=
            "<a href=\"/memes/page/" + std::to_string(i) + "\" class=\"page\">" + std::to_string(i) + "</a>";
    }
    html += "</nav></main><footer id=\"footer\"><ul class=\"menu\">";
    // The footer has four menus of 20 links, followed by a 30-line script.
    for (const std::string name : {"about", "help", "legal", "community"}) html += menu(name, 20);
    return html + "</ul></footer>" + script(30) + "</body></html>";
}

// Seconds plus microseconds as milliseconds: {1, 500000} gives 1500.
double milliseconds(const timeval& t) { return double(t.tv_sec) * 1000 + double(t.tv_usec) / 1000; }

}  // namespace

int main() {
    // Trusts the test CA and runs the built page reader, so the scan uses the real reader process.
    testsupport::trust_test_ca();
    testsupport::use_built_page_reader();
    testsupport::FakeServer server;
    // Both the site and the image host point at the fake server.
    endpoints().kym_base_url = server.base_url();
    endpoints().kym_cdn_host = server.host();
    // Pauses become no-ops, so the time measured is fetching and reading only.
    seams::set_pause([](seams::Seconds) {});

    const std::string cdn = server.base_url();
    // Matches /memes/popular and /memes/popular/page/N. The bare path is served as page 1.
    server.on("GET", "/memes/popular(/page/[0-9]+)?",
              [&](const testsupport::RecordedRequest& request, httplib::Response& res) {
                  // "/page/" is six characters, so the rest is the number: /memes/popular/page/12
                  // gives 12.
                  const std::size_t number = request.path.rfind("/page/");
                  const int page =
                      number == std::string::npos ? 1 : std::stoi(request.path.substr(number + 6));
                  // Each request builds its page afresh, so every page carries entries of its own.
                  res.set_content(listing_page(cdn, page), "text/html");
              });

    const auto start = std::chrono::steady_clock::now();
    // Asks for as many items as MAX_PAGES pages of ENTRIES entries hold.
    const auto items = kym_scraper::fetch_images("Popular", kym_scraper::MAX_PAGES * ENTRIES);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // the scan has ended its reader and waited for it
    rusage reader{};
    ::getrusage(RUSAGE_CHILDREN, &reader);
    // The first page is rebuilt only to report its size. Milliseconds per page divides the total
    // by MAX_PAGES.
    std::printf("page size %zu bytes, %d pages, %zu items: %.3f s total, %.2f ms per page\n",
                listing_page(cdn, 1).size(), kym_scraper::MAX_PAGES, items.size(), seconds,
                seconds * 1000 / kym_scraper::MAX_PAGES);
    // Page faults are minor plus major.
    std::printf("page reader: %.0f ms user, %.0f ms system, %ld page faults\n", milliseconds(reader.ru_utime),
                milliseconds(reader.ru_stime), reader.ru_minflt + reader.ru_majflt);
}

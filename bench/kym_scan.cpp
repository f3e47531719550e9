// Times the Know Your Meme listing scan against a local HTTPS site that keeps answering: the
// scan runs to its page bound over pages of realistic size, pauses switched off.
#include <chrono>
#include <cstdio>
#include <string>

#include "core/config.h"
#include "core/seams.h"
#include "scrapers/kym_scraper.h"
#include "tests/support/fake_server.h"
#include "tests/support/test_env.h"

using namespace larkspire;

int main() {
    testsupport::trust_test_ca();
    testsupport::use_built_page_reader();
    testsupport::FakeServer server;
    endpoints().kym_base_url = server.base_url();
    endpoints().kym_cdn_host = server.host();
    seams::set_pause([](seams::Seconds) {});

    std::string html = "<!DOCTYPE html><html><head><title>Memes</title></head><body><div id=grid>";
    for (int i = 0; i < 48; ++i) {
        const std::string n = std::to_string(i);
        html += "<div class=item><a href=\"/memes/meme-" + n + "\" class=photo><picture><img src=\"\" data-src=\"" +
                server.base_url() + "/entries/icons/newsfeed/000/000/" + n + "/meme.jpg\" alt=\"Meme " + n +
                "\"></picture><div class=info><h3> Meme <b>" + n + "</b></h3><p>" + std::string(3000, 'x') +
                "</p></div></a></div>\n";
    }
    html += "</div></body></html>";
    server.on("GET", "/memes/popular(/page/[0-9]+)?",
              [&](const testsupport::RecordedRequest&, httplib::Response& res) { res.set_content(html, "text/html"); });

    const auto start = std::chrono::steady_clock::now();
    const auto items = kym_scraper::fetch_images("Popular", 1000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("page size %zu bytes, %d pages, %zu items: %.3f s total, %.2f ms per page\n", html.size(),
                kym_scraper::MAX_PAGES, items.size(), seconds, seconds * 1000 / kym_scraper::MAX_PAGES);
}

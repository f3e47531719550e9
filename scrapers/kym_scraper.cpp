/*
 * Gathers meme images from Know Your Meme's listing pages and hands them to the shared download
 * step. fetch_images requests one listing page at a time and decodes it as a browser would. A
 * PageReader with page_limits then reads the page's meme links into MemeLinkRecords. Links on the
 * image host are kept, rewritten to their original size and titled from the heading or alt text.
 * The walk ends at max_images, MAX_PAGES, an error, a cancel or a page with no image link;
 * scrape_kym joins fetch_images and download_images in a Pipeline and runs it.
 */
#include "scrapers/kym_scraper.h"

#include <memory>
#include <unordered_set>

#include <curl/curl.h>

#include "core/config.h"
#include "core/http.h"
#include "core/seams.h"
#include "core/text.h"
#include "scrapers/html_charset.h"
#include "scrapers/kym_page.h"
#include "scrapers/page_reader.h"
#include "scrapers/pipeline.h"

namespace larkspire::kym_scraper {

namespace fs = std::filesystem;

// The label shown to the user, then the word for the listing's path; fetch_images falls back to
// popular for a label not listed.
const std::vector<std::pair<std::string, std::string>> FILTER_OPTIONS = {
    {"Popular", "popular"},
    {"Top", "top"},
    {"Recent", "recent"},
};

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// A part of a parsed address; empty when it has none.
std::string url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return {};
    std::string out = text;
    curl_free(text);
    return out;
}

}  // namespace

bool _is_meme_image(const std::string& url) {
    // Read by the parser that the download step's requests use, so that the host is the one asked.
    // It is given the address to the end of the host and port, where it ends them too: the rest
    // says nothing of the host. A path costs it a few nanoseconds a byte, but under the sanitizer's
    // strict string checks a path of many slashes costs time quadratic in its length.
    const std::size_t after_scheme = url.find("://");
    if (after_scheme == std::string::npos) return false;
    const std::string head = url.substr(0, url.find_first_of("/?#", after_scheme + 3));
    const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, head.c_str(), 0) != CURLUE_OK) return false;
    const std::string scheme = text::ascii_lower(url_part(parsed.get(), CURLUPART_SCHEME));
    std::string host = url_part(parsed.get(), CURLUPART_HOST);
    if (const std::string port = url_part(parsed.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
        !port.empty()) {
        host += ":" + port;
    }
    // Scheme and host are compared without regard to case; "/entries/icons/" may appear anywhere
    // in the whole link.
    return (scheme == "http" || scheme == "https") &&
           text::ascii_lower(host) == text::ascii_lower(endpoints().kym_cdn_host) &&
           url.find("/entries/icons/") != std::string::npos;
}

std::string _to_original(std::string url) {
    // Every "/newsfeed/" and then every "/medium/" becomes "/original/":
    // ".../icons/medium/000/a.jpg" gives ".../icons/original/000/a.jpg".
    for (const std::string from : {"/newsfeed/", "/medium/"}) url = text::replace_all(url, from, "/original/");
    return url;
}

scraping::PageLimits page_limits() {
    const double cpu_seconds = PAGE_READ_CPU_SECONDS * seams::timeout_scale();
    const auto memory_bytes =
        static_cast<std::size_t>(double(PAGE_READ_MEMORY_BYTES) * seams::memory_scale());
    // The CPU budget and memory size are scaled by the seams; the third value is five times the
    // CPU seconds plus five, so 2 CPU seconds give 15, and the fourth is four times
    // MAX_PAGE_BYTES.
    return {cpu_seconds, memory_bytes, 5 * cpu_seconds + 5, 4 * MAX_PAGE_BYTES};
}

std::vector<ScrapedItem> fetch_images(const std::string& filter_name, int max_images,
                                      const FetchProgressCallback& progress_callback,
                                      const CancelCheck& cancel_flag) {
    std::string sort_path = "popular";
    for (const auto& [label, word] : FILTER_OPTIONS) {
        if (label == filter_name) sort_path = word;
    }
    std::vector<ScrapedItem> results;
    std::unordered_set<std::string> seen;
    auto count = [&] { return static_cast<int>(results.size()); };
    auto report = [&](const std::string& msg, bool done) {
        if (progress_callback) progress_callback(msg, count(), done);
    };

    scraping::PageReader reader(page_limits());
    // Page 1 is the bare listing address; later pages add /page/<n>. A max_images of zero or less
    // fetches nothing and reports 0 found.
    for (int page_num = 1; count() < max_images && page_num <= MAX_PAGES; ++page_num) {
        http::Request request;
        request.url = endpoints().kym_base_url + "/memes/" + sort_path;
        if (page_num > 1) request.url += "/page/" + std::to_string(page_num);
        request.headers = {{"User-Agent", USER_AGENT}};
        request.timeout_seconds = REQUEST_TIMEOUT_SECONDS;
        request.follow_redirects = true;
        request.max_body_bytes = MAX_PAGE_BYTES;
        request.cancel = cancel_flag;
        report("Scanning page " + std::to_string(page_num) + "... (" + std::to_string(count()) + " images found)",
               false);

        http::Response response;
        try {
            response = http::send(request);
            response.raise_for_status();
        } catch (const http::HttpError& e) {
            // An error during a cancel ends the walk without an error report; in both cases the
            // closing Found report still follows.
            if (cancel_flag && cancel_flag()) break;
            report(std::string("Error fetching page: ") + e.what(), true);
            break;
        }

        // read as a browser reads it
        const std::string html =
            scraping::decode_html(response.body, response.header("content-type").value_or(""));
        kym_page::MemeLinkRecords records;
        // The same reader serves every page, and it reads the decoded text, not the raw body.
        const scraping::PageRead read = reader.read(html, records, cancel_flag);
        if (read.outcome == scraping::PageRead::Outcome::Cancelled) break;
        if (read.outcome != scraping::PageRead::Outcome::Read) {
            report("Error fetching page: " + (read.outcome == scraping::PageRead::Outcome::TooComplex
                                                  ? "Page too complex to read in time from " + request.url
                                                  : "Cannot read " + request.url + ": " + read.error),
                   true);
            break;
        }
        // found_any is set by any image link, even one already seen, so a page that only repeats
        // earlier images does not end the walk; a page with none does.
        bool found_any = false;
        for (const kym_page::MemeLink& link : records.take_links()) {
            if (!_is_meme_image(link.image)) continue;
            found_any = true;

            std::string url = _to_original(link.image);
            std::string title;
            // Heading pieces are stripped one by one and joined with nothing between, so " Doge "
            // and a lone line break give "Doge"; an empty result falls back to the stripped alt
            // text before first_chars cuts it to MAX_TITLE_CHARS.
            for (const std::string& piece : link.heading) title += text::strip(piece);
            if (title.empty()) title = std::string(text::strip(link.alt));
            title = text::first_chars(title, MAX_TITLE_CHARS);

            // Duplicates are found on the rewritten link, so the medium and newsfeed forms of one
            // image count once.
            if (seen.insert(url).second) {
                results.push_back({std::move(url), std::move(title)});
                if (count() >= max_images) break;
            }
        }
        if (!found_any) break;
        // The pause between pages is given the cancel check; a true answer ends the walk before
        // the next request.
        if (seams::pause(seams::Seconds(PAGE_PAUSE_SECONDS), cancel_flag)) break;
    }

    report("Found " + std::to_string(count()) + " images", true);
    return results;
}

DownloadResult download_images(const std::vector<ScrapedItem>& image_data, const fs::path& output_dir,
                               const ProgressCallback& progress_callback, const CancelCheck& cancel_flag,
                               bool save_captions) {
    // The "meme_" prefix names the files whose link gives no usable name.
    return scraping::download_images(image_data, output_dir, scraping::ImageSource{"meme_", USER_AGENT},
                                     progress_callback, cancel_flag, save_captions);
}

ScrapeResult scrape_kym(const std::string& filter_name, int max_images, const std::optional<std::string>& output_dir,
                        const ProgressCallback& progress_callback, const CancelCheck& cancel_flag,
                        bool save_captions) {
    scraping::Pipeline pipeline;
    pipeline.folder = scraping::output_folder(output_dir, "KnowYourMeme");
    pipeline.max_items = max_images;
    pipeline.start_message = "Fetching memes from Know Your Meme...";
    pipeline.empty_message = "No memes found. Try a different filter.";
    // Both steps capture by reference, the local pipeline included, so they must run within this
    // call; download reads pipeline.folder only when it runs.
    pipeline.fetch = [&](const FetchProgressCallback& progress) {
        return fetch_images(filter_name, max_images, progress, cancel_flag);
    };
    pipeline.download = [&](const std::vector<ScrapedItem>& items) {
        return download_images(items, pipeline.folder, progress_callback, cancel_flag, save_captions);
    };
    return scraping::run_pipeline(pipeline, progress_callback, cancel_flag);
}

}  // namespace larkspire::kym_scraper

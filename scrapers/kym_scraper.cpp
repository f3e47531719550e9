#include "scrapers/kym_scraper.h"

#include <cstdlib>
#include <stdexcept>
#include <unordered_set>

#include <gumbo.h>

#include "core/config.h"
#include "core/http.h"
#include "core/seams.h"
#include "core/text.h"
#include "scrapers/html_charset.h"
#include "scrapers/parse_cost.h"
#include "scrapers/pipeline.h"

namespace larkspire::kym_scraper {

namespace fs = std::filesystem;

const std::vector<std::pair<std::string, std::string>> FILTER_OPTIONS = {
    {"Popular", "popular"},
    {"Top", "top"},
    {"Recent", "recent"},
};

namespace {

// A parsed listing page. Errors are not recorded (each record copies the open-element stack,
// which grows without bound on a deeply nested page), and gumbo's memory is kept on a list and
// freed block by block, since gumbo's own destroy recurses once per level of nesting.
class Page {
public:
    explicit Page(const std::string& html) {
        GumboOptions options = kGumboDefaultOptions;
        options.allocator = &Page::allocate;
        options.deallocator = &Page::deallocate;
        options.userdata = this;
        options.max_errors = 0;
        output_ = gumbo_parse_with_options(&options, html.data(), html.size());
        if (!output_) throw scraping::UnexpectedData("Could not parse the listing page");
    }
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
    ~Page() {
        while (blocks_.next != &blocks_) {
            Block* block = blocks_.next;
            unlink(block);
            std::free(block);
        }
    }

    const GumboNode* root() const { return output_->root; }

private:
    struct alignas(std::max_align_t) Block {
        Block* prev;
        Block* next;
    };

    static void unlink(Block* block) {
        block->prev->next = block->next;
        block->next->prev = block->prev;
    }

    static void* allocate(void* userdata, std::size_t size) {
        auto* page = static_cast<Page*>(userdata);
        auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
        if (!block) return nullptr;  // as malloc, gumbo's own allocator, would
        block->prev = &page->blocks_;
        block->next = page->blocks_.next;
        page->blocks_.next->prev = block;
        page->blocks_.next = block;
        return block + 1;
    }

    static void deallocate(void*, void* ptr) {
        if (!ptr) return;
        Block* block = static_cast<Block*>(ptr) - 1;
        unlink(block);
        std::free(block);
    }

    Block blocks_{&blocks_, &blocks_};
    GumboOutput* output_ = nullptr;
};

bool is_element(const GumboNode* node, GumboTag tag) {
    return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag;
}

std::string attribute(const GumboNode* element, const char* name) {
    const GumboAttribute* attr = gumbo_get_attribute(&element->v.element.attributes, name);
    return attr ? attr->value : "";
}

// Visits the node and its descendants in document order until visit returns true. A page may
// nest elements to any depth, so the pending nodes wait on a list rather than the call stack.
template <typename Visit>
bool walk(const GumboNode* node, Visit&& visit) {
    std::vector<const GumboNode*> pending{node};
    while (!pending.empty()) {
        const GumboNode* n = pending.back();
        pending.pop_back();
        if (visit(n)) return true;
        const GumboVector* children = nullptr;
        if (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE) {
            children = &n->v.element.children;
        } else if (n->type == GUMBO_NODE_DOCUMENT) {
            children = &n->v.document.children;
        } else {
            continue;
        }
        for (unsigned i = children->length; i-- > 0;) pending.push_back(static_cast<const GumboNode*>(children->data[i]));
    }
    return false;
}

// The first element of this tag inside the node, at any depth.
const GumboNode* first_inside(const GumboNode* node, GumboTag tag) {
    const GumboNode* found = nullptr;
    walk(node, [&](const GumboNode* n) {
        if (n != node && is_element(n, tag)) found = n;
        return found != nullptr;
    });
    return found;
}

// The element's text pieces, each stripped, empty ones dropped, joined with nothing.
std::string stripped_text(const GumboNode* element) {
    std::string out;
    walk(element, [&](const GumboNode* n) {
        if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
            out += text::strip(n->v.text.text);
        }
        return false;
    });
    return out;
}

std::vector<const GumboNode*> meme_links(const GumboNode* root) {
    std::vector<const GumboNode*> links;
    walk(root, [&](const GumboNode* n) {
        if (is_element(n, GUMBO_TAG_A) && attribute(n, "href").rfind("/memes/", 0) == 0) links.push_back(n);
        return false;
    });
    return links;
}

// Why the page is not parsed: a tree that deep or that costly to build would hold up the run;
// empty for a page that may be parsed.
std::string refusal(const std::string& html, const std::string& url) {
    const scraping::ParseCost cost = scraping::parse_cost(html, {MAX_PAGE_DEPTH, MAX_PAGE_WORK});
    if (cost.depth > MAX_PAGE_DEPTH) {
        return "Page nested deeper than " + std::to_string(MAX_PAGE_DEPTH) + " levels from " + url;
    }
    if (cost.work > MAX_PAGE_WORK) return "Page too complex to read in time from " + url;
    return {};
}

}  // namespace

bool _is_meme_image(const std::string& url) {
    return url.find(endpoints().kym_cdn_host) != std::string::npos &&
           url.find("/entries/icons/") != std::string::npos;
}

std::string _to_original(std::string url) {
    for (const std::string from : {"/newsfeed/", "/medium/"}) url = text::replace_all(url, from, "/original/");
    return url;
}

std::vector<ScrapedItem> fetch_images(const std::string& filter_name, int max_images,
                                      const FetchProgressCallback& progress_callback) {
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

    for (int page_num = 1; count() < max_images && page_num <= MAX_PAGES; ++page_num) {
        http::Request request;
        request.url = endpoints().kym_base_url + "/memes/" + sort_path;
        if (page_num > 1) request.url += "/page/" + std::to_string(page_num);
        request.headers = {{"User-Agent", USER_AGENT}};
        request.timeout_seconds = REQUEST_TIMEOUT_SECONDS;
        request.follow_redirects = true;
        request.max_body_bytes = MAX_PAGE_BYTES;
        report("Scanning page " + std::to_string(page_num) + "... (" + std::to_string(count()) + " images found)",
               false);

        http::Response response;
        try {
            response = http::send(request);
            response.raise_for_status();
        } catch (const http::HttpError& e) {
            report(std::string("Error fetching page: ") + e.what(), true);
            break;
        }

        // read as a browser reads it
        const std::string html =
            scraping::decode_html(response.body, response.header("content-type").value_or(""));
        if (const std::string reason = refusal(html, request.url); !reason.empty()) {
            report("Error fetching page: " + reason, true);
            break;
        }
        const Page page(html);
        bool found_any = false;
        for (const GumboNode* link : meme_links(page.root())) {
            const GumboNode* img = first_inside(link, GUMBO_TAG_IMG);
            if (!img) continue;
            std::string src = attribute(img, "src");
            if (src.empty()) src = attribute(img, "data-src");
            if (!_is_meme_image(src)) continue;
            found_any = true;

            std::string url = _to_original(src);
            const GumboNode* h3 = first_inside(link, GUMBO_TAG_H3);
            std::string title = h3 ? stripped_text(h3) : "";
            if (title.empty()) title = std::string(text::strip(attribute(img, "alt")));

            if (seen.insert(url).second) {
                results.push_back({std::move(url), std::move(title)});
                if (count() >= max_images) break;
            }
        }
        if (!found_any) break;
        seams::pause(seams::Seconds(PAGE_PAUSE_SECONDS));
    }

    report("Found " + std::to_string(count()) + " images", true);
    return results;
}

DownloadResult download_images(const std::vector<ScrapedItem>& image_data, const fs::path& output_dir,
                               const ProgressCallback& progress_callback, const CancelCheck& cancel_flag,
                               bool save_captions) {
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
    pipeline.fetch = [&](const FetchProgressCallback& progress) {
        return fetch_images(filter_name, max_images, progress);
    };
    pipeline.download = [&](const std::vector<ScrapedItem>& items) {
        return download_images(items, pipeline.folder, progress_callback, cancel_flag, save_captions);
    };
    return scraping::run_pipeline(pipeline, progress_callback, cancel_flag);
}

}  // namespace larkspire::kym_scraper

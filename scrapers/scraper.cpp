/*
 * Turns a community name or link into a folder of images. The input is reduced to a name, and the
 * JSON listing for the chosen sort is read page by page, following its "after" cursor. Each post
 * becomes image links: a direct link, the entries of a gallery, or an imgur page rewritten to a
 * .jpg. Repeated links are dropped, and the shared download step saves the rest. The field readers
 * let a missing or null field read as empty but throw UnexpectedData for any other wrong kind, so
 * a malformed answer stops the run instead of being skipped.
 */
#include "scrapers/scraper.h"

#include <algorithm>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/errors.h"
#include "core/seams.h"
#include "core/text.h"

namespace larkspire::scraper {

namespace fs = std::filesystem;
using nlohmann::json;

// Each label maps to a listing sort and extra query pairs. The "top" rows differ only in their "t"
// window, and the first row also serves as the fallback for an unknown label.
const std::vector<std::pair<std::string, FilterOption>> FILTER_OPTIONS{
    {"Top All Time", {"top", {{"t", "all"}}}},
    {"Top This Year", {"top", {{"t", "year"}}}},
    {"Top This Month", {"top", {{"t", "month"}}}},
    {"Top This Week", {"top", {{"t", "week"}}}},
    {"Hot", {"hot", {}}},
    {"New", {"new", {}}},
};

namespace {

// Field readers: a missing or null field reads as empty; any other kind than expected throws.
[[noreturn]] void wrong_kind(const std::string& key, const char* expected) {
    throw scraping::UnexpectedData("Unexpected listing data: \"" + key + "\" is not " + expected);
}

const json& object_field(const json& obj, const std::string& key) {
    // A static empty object lets every path return a reference; lookups in it simply find nothing.
    static const json empty = json::object();
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return empty;
    if (!it->is_object()) wrong_kind(key, "an object");
    return *it;
}

const json& array_field(const json& obj, const std::string& key) {
    static const json empty = json::array();
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return empty;
    if (!it->is_array()) wrong_kind(key, "an array");
    return *it;
}

std::string text_field(const json& obj, const std::string& key) {
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return {};
    if (!it->is_string()) wrong_kind(key, "text");
    return it->get<std::string>();
}

bool flag_field(const json& obj, const std::string& key) {
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return false;
    if (!it->is_boolean()) wrong_kind(key, "a flag");
    return it->get<bool>();
}

const json& as_object(const json& value, const char* what) {
    if (!value.is_object()) throw scraping::UnexpectedData(std::string("Unexpected listing data: ") + what + " is not an object");
    return value;
}


// Entries are numbered by their place in the gallery, skipped ones included. Example: in a
// three-entry gallery whose second entry is not a valid image, the titles are "T (1)" and "T (3)".
// A one-entry gallery keeps the bare title.
std::vector<ScrapedItem> gallery_items(const json& post, const std::string& title) {
    const json& metadata = object_field(post, "media_metadata");
    const json& entries = array_field(object_field(post, "gallery_data"), "items");
    std::vector<ScrapedItem> items;
    int position = 0;
    for (const json& entry : entries) {
        ++position;
        const std::string media_id = text_field(as_object(entry, "a gallery entry"), "media_id");
        // An id with no matching media_metadata entry is skipped, not thrown on.
        if (media_id.empty() || !metadata.contains(media_id)) continue;
        const json& media = as_object(metadata.at(media_id), "a gallery medium");
        // A null default makes a missing status or kind compare unequal, so such an entry is
        // skipped whatever its type.
        if (media.value("status", json()) != "valid" || media.value("e", json()) != "Image") continue;
        const json& source = object_field(media, "s");
        std::string link = text_field(source, "u");
        // When "u" is empty or missing, the "gif" field of the same source object is tried.
        if (link.empty()) link = text_field(source, "gif");
        if (link.empty()) continue;
        // Only the "&amp;" entity is turned back into "&"; other entities stay as they are.
        link = text::replace_all(link, "&amp;", "&");
        items.push_back({link, entries.size() > 1 ? title + " (" + std::to_string(position) + ")" : title});
    }
    return items;
}

}  // namespace

bool _is_image_url(const std::string& url) {
    // The suffix test runs on the lowered path from split_link, so "A.JPG" matches ".jpg".
    const std::string path = text::ascii_lower(scraping::split_link(url).path);
    return std::any_of(IMAGE_EXTENSIONS.begin(), IMAGE_EXTENSIONS.end(), [&](const std::string& ext) {
        return path.size() >= ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0;
    });
}

std::vector<ScrapedItem> _extract_images(const json& post_data) {
    const json& post = object_field(as_object(post_data, "a post"), "data");
    const std::string url = text_field(post, "url");
    const std::string title = std::string(text::strip(text_field(post, "title")));

    // Text and video posts yield nothing even when their link looks like an image.
    if (flag_field(post, "is_self") || flag_field(post, "is_video")) return {};
    if (_is_image_url(url)) return {{url, title}};
    // is_gallery alone is not enough: media_metadata must also be present and not null.
    if (flag_field(post, "is_gallery") && post.contains("media_metadata") && !post["media_metadata"].is_null()) {
        return gallery_items(post, title);
    }
    const Endpoints& ep = endpoints();
    // A link ending in "/a/" is an album root and is never rewritten.
    const bool album_root = url.size() >= 3 && url.compare(url.size() - 3, 3, "/a/") == 0;
    if (url.find(ep.imgur_domain) != std::string::npos && !album_root) {
        const std::string path = scraping::split_link(url).path;
        const auto slash = path.rfind('/');
        const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
        if (last.find('.') == std::string::npos) return {{"https://" + ep.imgur_host + path + ".jpg", title}};
    }
    return {};
}

std::optional<std::string> _extract_subreddit(const std::string& raw_input) {
    const std::string_view trimmed = text::strip(raw_input);
    std::string_view text = trimmed;
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    // Plain scans: the text may be of any length.
    auto name_at = [&](std::size_t pos) { return std::string(text.substr(pos, scraping::name_run(text, pos, "_"))); };

    // The domain before "/r/" is optional, so the first "/r/<name>" anywhere names the community.
    for (auto at = text.find("/r/"); at != std::string_view::npos; at = text.find("/r/", at + 1)) {
        if (std::string name = name_at(at + 3); !name.empty()) return name;
    }
    // A leading "r/" has no slash before it, so the loop above cannot find it.
    if (text.starts_with("r/")) {
        if (std::string name = name_at(2); !name.empty()) return name;
    }
    // "r/" alone is an empty community prefix, not the name "r"
    if (trimmed.starts_with("r/")) return std::nullopt;
    // A bare name must consist wholly of letters, digits and "_": "pics" passes, "pics!" gives
    // nothing.
    if (!text.empty() && scraping::name_run(text, 0, "_") == text.size()) return std::string(text);
    return std::nullopt;
}

std::vector<ScrapedItem> fetch_images(const std::string& subreddit, const std::string& filter_name, int max_images,
                                      const FetchProgressCallback& progress_callback) {
    auto option = std::find_if(FILTER_OPTIONS.begin(), FILTER_OPTIONS.end(),
                               [&](const auto& entry) { return entry.first == filter_name; });
    // An unknown label falls back to the first entry, "Top All Time".
    if (option == FILTER_OPTIONS.end()) option = FILTER_OPTIONS.begin();
    const FilterOption& filter = option->second;

    http::Request request;
    // The name is joined into the path unescaped. Names from _extract_subreddit hold only letters,
    // digits and "_".
    request.url = "https://" + endpoints().reddit_host + "/r/" + subreddit + "/" + filter.sort + ".json";
    request.headers = {{"User-Agent", USER_AGENT}};
    request.timeout_seconds = LISTING_TIMEOUT_SECONDS;
    request.follow_redirects = true;
    request.max_body_bytes = MAX_LISTING_BYTES;

    auto report = [&](const std::string& message, int found, bool done) {
        if (progress_callback) progress_callback(message, found, done);
    };
    std::vector<ScrapedItem> items;
    std::unordered_set<std::string> seen;
    std::string after;
    int page = 0;
    // full() is tested before each page, each child and each item, so items never grows past
    // max_images. A max_images of zero or less fetches no page and reports "Found 0 images".
    const auto full = [&] { return static_cast<int>(items.size()) >= max_images; };

    while (!full()) {
        ++page;
        // The query is rebuilt for every page, so the previous page's cursor replaces the old one
        // instead of piling up.
        request.query = {{"limit", std::to_string(REDDIT_LIMIT)}, {"raw_json", "1"}};
        request.query.insert(request.query.end(), filter.extra_query.begin(), filter.extra_query.end());
        if (!after.empty()) request.query.emplace_back("after", after);
        const int found = static_cast<int>(items.size());
        report("Scanning page " + std::to_string(page) + "... (" + std::to_string(found) + " images found)",
               found, false);

        json answer;
        // Only HttpError is caught here: it is reported as a final message, and the items found so
        // far are kept. Any other exception, UnexpectedData from the field readers included,
        // passes to the caller.
        try {
            const http::Response response = http::send(request);
            response.raise_for_status();
            answer = response.json();
        } catch (const http::HttpError& e) {
            report(std::string("Error fetching page: ") + e.what(), found, true);
            break;
        }
        const json& data = object_field(as_object(answer, "the listing answer"), "data");
        const json& children = array_field(data, "children");
        if (children.empty()) break;

        for (const json& child : children) {
            if (full()) break;
            for (ScrapedItem& item : _extract_images(child)) {
                if (full()) break;
                // A link seen in an earlier post is kept once, in first-seen order.
                if (seen.insert(item.url).second) items.push_back(std::move(item));
            }
        }
        after = text_field(data, "after");
        // A missing or null cursor marks the last page.
        if (after.empty()) break;
        // The pause falls only between pages, never after the last one.
        seams::pause(seams::Seconds(PAGE_PAUSE_SECONDS));
    }
    const int found = static_cast<int>(items.size());
    report("Found " + std::to_string(found) + " images", found, true);
    return items;
}

DownloadResult download_images(const std::vector<ScrapedItem>& image_data, const fs::path& output_dir,
                               const ProgressCallback& progress_callback, const CancelCheck& cancel_flag,
                               bool save_captions) {
    return scraping::download_images(image_data, output_dir, {"image_", USER_AGENT}, progress_callback,
                                     cancel_flag, save_captions);
}

ScrapeResult scrape_subreddit(const std::string& raw_input, const std::string& filter_name, int max_images,
                              const std::optional<std::string>& output_dir,
                              const ProgressCallback& progress_callback, const CancelCheck& cancel_flag,
                              bool save_captions) {
    const std::optional<std::string> name = _extract_subreddit(raw_input);
    // The throw comes before any folder is chosen or any progress is reported.
    if (!name) throw ValueError("Could not parse subreddit from: " + raw_input);
    const fs::path folder = scraping::output_folder(output_dir, *name);

    scraping::Pipeline pipeline;
    pipeline.source = *name;
    pipeline.folder = folder;
    pipeline.max_items = max_images;
    pipeline.start_message = "Fetching images from r/" + *name + "...";
    pipeline.empty_message = "No images found in r/" + *name + ". Try a different filter.";
    // The lambdas capture locals by reference. That holds because run_pipeline calls them before
    // this function returns.
    pipeline.fetch = [&](const FetchProgressCallback& progress) {
        return fetch_images(*name, filter_name, max_images, progress);
    };
    pipeline.download = [&](const std::vector<ScrapedItem>& items) {
        return download_images(items, folder, progress_callback, cancel_flag, save_captions);
    };
    return scraping::run_pipeline(pipeline, progress_callback, cancel_flag);
}

}  // namespace larkspire::scraper

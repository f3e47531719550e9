// Reddit image scraper: a community's public JSON listing, page by page, into a local folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/http.h"
#include "scrapers/download.h"
#include "scrapers/pipeline.h"

namespace larkspire::scraper {

using scraping::CancelCheck;
using scraping::DownloadResult;
using scraping::FetchProgressCallback;
using scraping::ProgressCallback;
using scraping::ScrapedItem;
using scraping::ScrapeResult;
using scraping::url_progress;

inline constexpr const char* USER_AGENT = "Larkspire/1.0";
inline constexpr int REDDIT_LIMIT = 100;
inline constexpr double LISTING_TIMEOUT_SECONDS = 15;
inline constexpr double PAGE_PAUSE_SECONDS = 1.0;
// The largest listing answer read; a page of REDDIT_LIMIT posts is a small part of it.
inline constexpr std::size_t MAX_LISTING_BYTES = 8 << 20;
inline constexpr const char* DEFAULT_FILTER = "Top All Time";

struct FilterOption {
    std::string sort;          // path segment
    http::Fields extra_query;  // after "limit" and "raw_json"
};

// Sort options by menu label, in menu order.
extern const std::vector<std::pair<std::string, FilterOption>> FILTER_OPTIONS;

// Downloads a community's images into <output_dir or ~/Desktop>/<name>. Throws ValueError for
// input that names no community.
ScrapeResult scrape_subreddit(const std::string& raw_input, const std::string& filter_name = DEFAULT_FILTER,
                              int max_images = 100, const std::optional<std::string>& output_dir = std::nullopt,
                              const ProgressCallback& progress_callback = {},
                              const CancelCheck& cancel_flag = {}, bool save_captions = true);

// Scans the listing until max_images image links are collected, a page is empty or has no
// cursor, or a request fails (reported, not thrown).
std::vector<ScrapedItem> fetch_images(const std::string& subreddit, const std::string& filter_name = DEFAULT_FILTER,
                                      int max_images = 100, const FetchProgressCallback& progress_callback = {});

// The image items of one element of a listing's "children".
std::vector<ScrapedItem> _extract_images(const nlohmann::json& post_data);

// True when the link's path ends in an image suffix (any letter case).
bool _is_image_url(const std::string& url);

// The community name in a link, "r/<name>" or a bare name; nothing when there is none.
std::optional<std::string> _extract_subreddit(const std::string& raw_input);

// The image download step with this source's fallback name ("image_") and User-Agent.
DownloadResult download_images(const std::vector<ScrapedItem>& image_data, const std::filesystem::path& output_dir,
                               const ProgressCallback& progress_callback = {}, const CancelCheck& cancel_flag = {},
                               bool save_captions = true);

}  // namespace larkspire::scraper

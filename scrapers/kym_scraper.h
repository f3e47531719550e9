// Know Your Meme image scraper: reads the site's meme listing pages and downloads the images.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scrapers/download.h"
#include "scrapers/page_reader.h"
#include "scrapers/pipeline.h"

namespace larkspire::kym_scraper {

using scraping::CancelCheck;
using scraping::DownloadResult;
using scraping::FetchProgressCallback;
using scraping::ProgressCallback;
using scraping::ScrapedItem;
using scraping::ScrapeResult;

inline constexpr const char* USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/131.0.0.0 Safari/537.36";

// Sort label → sort word, in menu order.
extern const std::vector<std::pair<std::string, std::string>> FILTER_OPTIONS;

inline constexpr double REQUEST_TIMEOUT_SECONDS = 15;
inline constexpr double PAGE_PAUSE_SECONDS = 1.5;
// A real listing never gets this deep; it stops a site that keeps answering.
inline constexpr int MAX_PAGES = 500;
// The largest listing page read; a real one is a small part of it.
inline constexpr std::size_t MAX_PAGE_BYTES = 4 << 20;
// The longest title an entry keeps, in characters: a caption's worth; a longer one is cut.
inline constexpr std::size_t MAX_TITLE_CHARS = 2000;
// Bounds on reading one listing page, enforced on the page reader that parses it (page_limits).
inline constexpr double PAGE_READ_CPU_SECONDS = 2;
inline constexpr std::size_t PAGE_READ_MEMORY_BYTES = std::size_t(1) << 30;

// The page reader's bounds now: its processor time (PAGE_READ_CPU_SECONDS times
// seams::timeout_scale), the parser's memory as the allocator holds it (PAGE_READ_MEMORY_BYTES
// times seams::memory_scale), a wall-clock backstop of five times the processor time and 5
// seconds, for a reader that the system leaves waiting, and four pages' worth of answer.
scraping::PageLimits page_limits();

// (folder text, downloaded, skipped, failed); source stays empty.
ScrapeResult scrape_kym(const std::string& filter_name = "Popular", int max_images = 100,
                        const std::optional<std::string>& output_dir = std::nullopt,
                        const ProgressCallback& progress_callback = nullptr,
                        const CancelCheck& cancel_flag = nullptr, bool save_captions = true);

// cancel_flag stops the download and the reading of a page and the pause after it at once, and
// ends the scan there.
std::vector<ScrapedItem> fetch_images(const std::string& filter_name = "Popular", int max_images = 100,
                                      const FetchProgressCallback& progress_callback = nullptr,
                                      const CancelCheck& cancel_flag = nullptr);

// This module's member of the image download step ("meme_<n>.jpg", the browser User-Agent).
DownloadResult download_images(const std::vector<ScrapedItem>& image_data,
                               const std::filesystem::path& output_dir,
                               const ProgressCallback& progress_callback = nullptr,
                               const CancelCheck& cancel_flag = nullptr, bool save_captions = true);

// True when the address is one of the image host's meme images rather than a site icon: an http
// or https address whose host (and port) is the image host's, holding "/entries/icons/".
bool _is_meme_image(const std::string& url);

// The full-size image's address for a thumbnail or newsfeed-size one.
std::string _to_original(std::string url);

// Adapts listing reports to the caller's callback (found as current, max_images as total).
using scraping::url_progress;

}  // namespace larkspire::kym_scraper

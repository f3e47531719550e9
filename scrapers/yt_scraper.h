// YouTube Shorts downloader: lists a channel's Shorts and downloads them through yt-dlp.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "scrapers/download.h"
#include "scrapers/pipeline.h"

namespace larkspire::yt_scraper {

using scraping::CancelCheck;
using scraping::DownloadResult;
using scraping::FetchProgressCallback;
using scraping::ProgressCallback;
using scraping::ScrapedItem;
using scraping::ScrapeResult;

// The downloader program is missing; what() names where it was expected.
class FileNotFoundError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ChannelRef {
    std::optional<std::string> channel_url;
    std::optional<std::string> channel_name;
};

inline constexpr int LIST_TIMEOUT_SECONDS = 120;
inline constexpr int DOWNLOAD_TIMEOUT_SECONDS = 300;
inline constexpr double DOWNLOAD_PAUSE_SECONDS = 0.5;

// The downloader's file name on this platform.
const char* binary_name();

// (channel name, folder text, downloaded, skipped, failed).
ScrapeResult scrape_shorts(const std::string& raw_input, int max_videos = 50,
                           const std::optional<std::string>& output_dir = std::nullopt,
                           const ProgressCallback& progress_callback = nullptr,
                           const CancelCheck& cancel_flag = nullptr);

// Throws FileNotFoundError when the downloader is missing.
std::vector<ScrapedItem> fetch_shorts(const std::string& channel_url, int max_videos = 50,
                                      const FetchProgressCallback& progress_callback = nullptr);

// Throws FileNotFoundError when the downloader is missing, filesystem errors on disk failures.
DownloadResult download_shorts(const std::vector<ScrapedItem>& video_data,
                               const std::filesystem::path& output_dir,
                               const ProgressCallback& progress_callback = nullptr,
                               const CancelCheck& cancel_flag = nullptr);

// (Shorts tab link, channel name), or two empty values when the text names no channel; a name
// holding "/" or being ".." names none, since it becomes a folder name.
ChannelRef _extract_channel(const std::string& raw_input);

// The downloader: in paths::assets_folder() (beside the running executable, links resolved), else in
// "assets" under the folder part of the program's first argument as it was given (the current
// folder for a bare name; skipped without an application object). Throws FileNotFoundError when
// neither holds it.
std::string _get_ytdlp_path();

// Adapts listing reports to the caller's callback (found as current, max_videos as total).
using scraping::url_progress;

}  // namespace larkspire::yt_scraper

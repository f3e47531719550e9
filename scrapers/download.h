// Types shared by the content sources, the image download step and the captions merge.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace larkspire::scraping {

// One media link and its title (may be empty), as a fetch step found it.
struct ScrapedItem {
    std::string url;
    std::string title;

    bool operator==(const ScrapedItem&) const = default;
};

// What a download step did with its items; items left by a cancel are in none of the counts.
struct DownloadResult {
    int downloaded = 0;
    int skipped = 0;
    int errors = 0;

    bool operator==(const DownloadResult&) const = default;
};

// (message, current, total, done).
using ProgressCallback = std::function<void(const std::string&, int, int, bool)>;
// True once the user asked to stop.
using CancelCheck = std::function<bool()>;
// (message, found, done): how a fetch step reports.
using FetchProgressCallback = std::function<void(const std::string&, int, bool)>;

// A pipeline's result. Reddit and Shorts runs name their source; Know Your Meme runs do not.
struct ScrapeResult {
    std::optional<std::string> source;
    std::string output_dir;
    int downloaded = 0;
    int skipped = 0;
    int failed = 0;

    bool operator==(const ScrapeResult&) const = default;
};

// File name → title, as one run collected them.
using TitleMap = std::map<std::string, std::string>;

// What tells the image sources' download steps apart.
struct ImageSource {
    std::string fallback_prefix;  // "image_" → image_<n>.jpg
    std::string user_agent;
};

// Bytes written to disk at a time while a body streams in.
inline constexpr std::size_t CHUNK_SIZE = 8192;
inline constexpr double DOWNLOAD_TIMEOUT_SECONDS = 30;
inline constexpr double DOWNLOAD_PAUSE_SECONDS = 0.3;

// Fetches each item into output_dir (created when missing), skipping names already present and
// answers that are not images, then merges the titles into captions.txt when save_captions is
// set. A body is written under a temporary name and renamed once complete. A file error ends the
// run (a FileError whose text starts with the reason), after the titles of the images saved so
// far have been merged.
DownloadResult download_images(const std::vector<ScrapedItem>& image_data,
                               const std::filesystem::path& output_dir, const ImageSource& source,
                               const ProgressCallback& progress_callback = {},
                               const CancelCheck& cancel_flag = {}, bool save_captions = true);

// The file name an item is saved under: the last segment of the link's path, percent escapes
// kept, "|" and line breaks made "-" and white space around it dropped, so that captions.txt can
// hold it; the fallback name when that is empty or has no ".". n counts from 1.
std::string image_file_name(const std::string& url, const std::string& fallback_prefix, int n);

// Lays titles over folder/captions.txt (read by the captions reader's rules) and writes the
// whole file anew, sorted by file name, "|" in captions written as "-". Merges into one folder
// take turns, so none loses another's entries. A captions.txt that is a symbolic link stays one:
// the file it points to is replaced. An old file that may not be written raises a
// filesystem_error and stays as it was; a replaced one keeps its permissions.
void merge_captions(const std::filesystem::path& folder, const TitleMap& titles);

// Creates a run's output folder with its parents; a failure raises a FileError that says why
// and then which folder.
void create_output_folder(const std::filesystem::path& folder);

// The parts of a link, split like a URL parser does: scheme, host part, path, query, fragment.
struct LinkParts {
    std::string scheme;
    std::string netloc;
    std::string path;
    std::string query;
    std::string fragment;
};
LinkParts split_link(const std::string& url);

}  // namespace larkspire::scraping

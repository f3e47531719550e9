// The skeleton that every content source's run follows (first report, fetch with adapted
// progress, cancel test, empty test, download, result) and the helpers the sources share.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "scrapers/download.h"

namespace larkspire::scraping {

// Listing data of a shape that a scraper does not know.
class UnexpectedData : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a source downloads to: <home>/Desktop/<name> without a chosen folder, otherwise the
// chosen folder joined with name. The text is used as given ("~" is not expanded).
std::filesystem::path output_folder(const std::optional<std::string>& output_dir, const std::string& name);

// The number of characters from pos on that are ASCII letters, digits or one of extra.
std::size_t name_run(std::string_view text, std::size_t pos, std::string_view extra);

// Adapts a fetch step's reports to the caller's progress callback: found as current, max_items
// as total, done only when done and nothing was found. Without a callback it does nothing.
FetchProgressCallback url_progress(const ProgressCallback& progress_callback, int max_items);

struct Pipeline {
    std::optional<std::string> source;  // carried into the result
    std::filesystem::path folder;
    int max_items = 0;
    std::string start_message;
    std::string empty_message;
    std::function<std::vector<ScrapedItem>(const FetchProgressCallback&)> fetch;
    std::function<DownloadResult(const std::vector<ScrapedItem>&)> download;
};

// Runs the steps after input parsing. Nothing is created on disk unless download runs.
ScrapeResult run_pipeline(const Pipeline& pipeline, const ProgressCallback& progress_callback,
                          const CancelCheck& cancel_flag);

}  // namespace larkspire::scraping

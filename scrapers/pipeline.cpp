/*
 * Shared run steps for every content source. run_pipeline reports the start, runs the source's
 * fetch through the progress adapter, checks for a cancel, reports an empty result, and finally
 * runs the download step and copies its counts into the result.
 */
#include "scrapers/pipeline.h"

#include "core/paths.h"
#include "core/text.h"

namespace larkspire::scraping {

namespace fs = std::filesystem;

fs::path output_folder(const std::optional<std::string>& output_dir, const std::string& name) {
    if (!output_dir) return paths::home_folder() / "Desktop" / name;
    return fs::path(*output_dir) / name;
}

std::size_t name_run(std::string_view text, std::size_t pos, std::string_view extra) {
    std::size_t end = pos;
    for (; end < text.size(); ++end) {
        const char c = text[end];
        if (!text::is_ascii_alnum(c) && extra.find(c) == std::string_view::npos) break;
    }
    return end - pos;
}

// The lambda copies the callback, so it stays usable after this returns. Example: found 0 with
// done true becomes (msg, 0, max_items, true), while found 3 with done true is passed on as not
// done.
FetchProgressCallback url_progress(const ProgressCallback& progress_callback, int max_items) {
    return [progress_callback, max_items](const std::string& msg, int found, bool done) {
        if (progress_callback) progress_callback(msg, found, max_items, done && found == 0);
    };
}

ScrapeResult run_pipeline(const Pipeline& pipeline, const ProgressCallback& progress_callback,
                          const CancelCheck& cancel_flag) {
    ScrapeResult result{pipeline.source, pipeline.folder.string()};
    if (progress_callback) progress_callback(pipeline.start_message, 0, pipeline.max_items, false);

    const std::vector<ScrapedItem> items = pipeline.fetch(url_progress(progress_callback, pipeline.max_items));
    // Cancel is checked only once fetch has returned. The result then carries only the source and
    // the folder set above.
    if (cancel_flag && cancel_flag()) return result;
    if (items.empty()) {
        if (progress_callback) progress_callback(pipeline.empty_message, 0, 0, true);
        return result;
    }
    const DownloadResult counts = pipeline.download(items);
    result.downloaded = counts.downloaded;
    result.skipped = counts.skipped;
    result.failed = counts.errors;
    return result;
}

}  // namespace larkspire::scraping

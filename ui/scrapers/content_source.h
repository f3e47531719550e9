// The three content sources share one panel; what tells them apart is described here: the
// texts of their tool buttons and panels and the scraper that their run calls. The sources are
// statics: they live for the process.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "scrapers/download.h"

namespace larkspire {

// What a start command read from its panel, for the run.
struct RunInputs {
    std::string raw_input;  // stripped source text (empty for a source without one)
    std::string filter_name;
    int count = 0;  // clamped
    std::optional<std::string> output_dir;
    bool save_captions = false;
};

struct ContentSource {
    // The sidebar's tool button
    const char* tool_text;

    // Header
    const char* title;
    const char* subtitle;

    // Source card; none without a title.
    const char* source_card_title = nullptr;
    QString (*source_placeholder)() = nullptr;  // read when a panel is built
    const char* source_hint = nullptr;
    const char* source_empty_message = nullptr;

    // Settings card
    std::vector<std::string> (*filter_labels)() = nullptr;  // no sort row without them
    const char* filter_default = nullptr;
    const char* count_label;
    const char* count_default;
    const char* count_range_hint;
    int count_max;
    const char* count_message;
    const char* captions_text = nullptr;  // no captions row without it

    // Save To card
    const char* folder_placeholder;
    const char* folder_hint;

    // Progress card and action row
    const char* idle_text;
    const char* action_text;
    const char* running_text;

    const char* assign_explanation;
    const char* tip = nullptr;  // last placed widget when set

    // Outcome texts
    const char* cancelled_text;
    // Empty outcome: before + the result's source name + after (no name without after).
    const char* empty_before;
    const char* empty_after;
    const char* done_noun;  // "Done! <n> <noun> saved to <folder>"

    // The scraper's run, on the worker thread.
    scraping::ScrapeResult (*scrape)(const RunInputs& inputs, const scraping::ProgressCallback& progress,
                                     const scraping::CancelCheck& cancel_check);

    static const ContentSource& reddit();
    static const ContentSource& memes();
    static const ContentSource& shorts();
    // Every source, in sidebar order.
    static const std::vector<const ContentSource*>& all();
};

}  // namespace larkspire

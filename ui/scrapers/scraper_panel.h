// The three content-source panels share one design: a member description says what tells each
// apart (texts, window fields, commands), and one builder and one run work from it.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/config.h"
#include "ui/app.h"

namespace larkspire {

// A count as typed: decimal digits with an optional sign, blanks at either end and single
// underscores between digits. Nothing for any other text. Values beyond the int range
// saturate (the caller clamps anyway).
std::optional<long long> parse_whole_number(const QString& text);

// fraction * 100 as a whole number (halves to the even neighbour) followed by "%".
QString percent_text(double fraction);

// What one start command read from its panel, for the member's worker.
struct RunInputs {
    std::string raw_input;  // stripped source text (empty for a member without one)
    std::string filter_name;
    int count = 0;  // clamped
    std::optional<std::string> output_dir;
    bool save_captions = false;
};

struct ScraperMember {
    using Entry = QPointer<QLineEdit> App::*;
    using Label = QPointer<ThemedLabel> App::*;
    using Button = QPointer<StyledButton> App::*;
    using Command = void (App::*)();

    // Navigation
    std::atomic<bool> App::* active_flag;
    Command restyle;
    Command build;

    // Header
    const char* title;
    const char* subtitle;

    // Source card; no card when source_var is null.
    const char* source_card_title = nullptr;
    Entry source_var = nullptr;
    const char* placeholder_before_domain = nullptr;  // placeholder: before, domain, after
    std::string Endpoints::* placeholder_domain = nullptr;
    const char* placeholder_after_domain = nullptr;
    const char* source_hint = nullptr;
    const char* source_empty_message = nullptr;

    // Settings card
    QPointer<QComboBox> App::* filter_var = nullptr;  // no sort row when null
    std::vector<std::string> (*filter_labels)() = nullptr;
    const char* filter_default = nullptr;
    const char* count_label;
    Entry count_var;
    const char* count_default;
    const char* count_range_hint;
    int count_max;
    const char* count_message;
    QPointer<ThemedCheckBox> App::* captions_var = nullptr;  // no captions row when null
    const char* captions_text = nullptr;

    // Save To card
    Entry folder_var;
    const char* folder_placeholder;
    const char* folder_hint;
    Command browse;

    // Progress card
    Label progress_label;
    const char* idle_text;
    Label pct_label;
    QPointer<QProgressBar> App::* progress_bar;

    // Action row
    Button action_btn;
    const char* action_text;
    const char* running_text;
    Command start;
    Button cancel_btn;
    Command cancel;

    // Assign card
    QPointer<QFrame> App::* assign_card;
    QPointer<QComboBox> App::* assign_dropdown;
    QPointer<QComboBox> App::* assign_page_var;
    std::map<std::string, std::int64_t> App::* assign_pages_map;
    Label assign_status;
    const char* assign_explanation;
    Command assign_folder_to_page;
    Command show_assign_card;

    const char* tip = nullptr;  // last placed widget when set

    // Run
    std::atomic<bool> App::* run_flag;
    std::atomic<bool> App::* cancel_flag;
    const char* cancelled_text;
    // Empty outcome: before + the result's source name + after (no name when after is null).
    const char* empty_before;
    const char* empty_after;
    const char* done_noun;  // "Done! <n> <noun> saved to <folder>"
    // Starts the member's detached worker with what the start command read.
    void (*launch)(App& app, RunInputs inputs);
};

const ScraperMember& reddit_member();
const ScraperMember& kym_member();
const ScraperMember& yt_member();

}  // namespace larkspire

// Saving the settings panel into the page's row, and opening the post log.
#include "ui/app.h"
#include "ui/log_window.h"
#include "core/batch_plan.h"

namespace larkspire {
namespace {

// A whole number written in decimal with an optional sign, blanks around it allowed.
std::optional<std::int64_t> whole_number(const QString& text) {
    // Blanks around the number are trimmed first, so " 7 " reads as 7.
    const QString t = text.trimmed();
    int i = (t.startsWith('+') || t.startsWith('-')) ? 1 : 0;
    // Rejects an empty text, a lone sign, and more than 18 digits; 18 digits stay below the int64
    // limit, so toLongLong cannot overflow.
    if (i == t.size() || t.size() - i > 18) return std::nullopt;
    for (int j = i; j < t.size(); ++j) {
        // Any other character rejects the whole text, including a second sign or a blank between
        // digits.
        if (t[j] < '0' || t[j] > '9') return std::nullopt;
    }
    return t.toLongLong();
}

}  // namespace

void App::_save_settings() {
    // folder_var is checked because the panel's fields are read below; without a selected page
    // there is no row to write.
    if (!selected_page || !folder_var) return;  // no page, or its panel is not shown

    db::PostingTimes times;
    for (const TimeEntry& entry : _time_entries) {
        // A row whose menus are missing is skipped rather than refused, and so is one whose hour
        // or minute does not parse.
        if (!entry.hour_var || !entry.min_var || !entry.ampm_var) continue;
        const auto h = whole_number(entry.hour_var->value());
        if (!h) continue;
        const auto m = whole_number(entry.min_var->value());
        if (!m) continue;
        const bool am = entry.ampm_var->value() == "AM";
        // Converts a 12-hour value to 0–23: 12 AM gives 0, 12 PM gives 12, 3 PM gives 15, 9 AM
        // stays 9.
        const std::int64_t hour = am ? (*h == 12 ? 0 : *h) : (*h == 12 ? 12 : *h + 12);
        times.emplace_back(static_cast<int>(hour), static_cast<int>(*m));
    }
    if (times.empty()) {
        _set_status("Add at least one post time", Theme::ACCENT_ORANGE);
        return;
    }

    const auto days = whole_number(days_var ? days_var->value() : QString());
    if (!days) {
        _set_status("Days must be a number", Theme::ACCENT_ORANGE);
        return;
    }
    // Only the upper bound is applied: a choice of 45 is stored as 30.
    const std::int64_t days_out = std::min<std::int64_t>(*days, 30);

    const std::string start_date = (start_date_var ? start_date_var->text() : QString()).trimmed().toStdString();
    if (!batch_plan::parse_start_date(start_date)) {
        _set_status("Start date must be YYYY-MM-DD format", Theme::ACCENT_ORANGE);
        return;
    }

    const std::int64_t id = selected_page->id;
    db::update_page(id, {
                            {"image_folder", folder_var ? folder_var->text().toStdString() : std::string()},
                            {"caption_mode", caption_var ? caption_var->get().toStdString() : std::string()},
                            {"media_mode", media_mode_var ? media_mode_var->get().toStdString() : std::string()},
                            {"post_times", times},
                            {"start_date", start_date},
                            {"days_out", days_out},
                        });
    // Reloads the stored row so selected_page matches what was written; _schedule_batch reads this
    // record after saving.
    selected_page = db::get_page(id);
    _set_status("Settings saved!", Theme::ACCENT_GREEN);
}

void App::_view_log() {
    // Every press opens another window; it deletes itself when closed.
    if (selected_page) new LogWindow(this, *selected_page);
}

}  // namespace larkspire

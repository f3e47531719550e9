/*
 * Builds one page's settings panel and saves it back to that page's row. build() fills the cards
 * from a PageRecord and keeps pointers to their fields (folder_var, media_mode_var, the time rows
 * in _time_entries, caption_var, start_date_var, days_var). save_settings() reads those fields,
 * writes them with db::update_page and reloads the App's selected page. The cards are built in
 * order, because the captions card reads the folder entry, and set_status needs the status label
 * that build_actions creates. Buttons forward to the App, and the scheduling run drives the looks
 * of Schedule, Cancel and the progress card through show_run_started, show_schedule_idle and
 * show_cancel_idle.
 */
#include "ui/pages/settings_panel.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <iostream>

#include "core/batch_plan.h"
#include "core/captions.h"
#include "core/config.h"
#include "core/db.h"
#include "core/graph.h"
#include "core/media.h"
#include "core/seams.h"
#include "core/text.h"
#include "ui/app.h"
#include "ui/guard.h"
#include "ui/qt_text.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/option_menu.h"
#include "ui/widgets/pack.h"
#include "ui/widgets/progress_bar.h"
#include "ui/widgets/radio_row.h"
#include "ui/widgets/styled_button.h"
#include "ui/widgets/styled_entry.h"
#include "ui/widgets/text_var.h"
#include "ui/widgets/themed_label.h"
#include "ui/widgets/wrapping_label.h"

namespace larkspire {
namespace {

// "n files (p photos, v videos), a not yet posted" for the folder's media files. A folder
// that cannot be listed throws the file system's error.
QString media_count_text(const std::string& folder, std::int64_t page_id) {
    // Lists every media file whatever the page's media mode; a listing error propagates to
    // build_media_folder_card, which shows it.
    const std::vector<std::string> names = get_media_in_folder(folder);
    const auto posted = db::get_posted_filenames(page_id);
    std::size_t photos = 0, videos = 0, unposted = 0;
    for (const std::string& name : names) {
        // Each contains() adds 0 or 1, so a name whose suffix is in neither set counts only toward
        // the total and the not-yet-posted count.
        const std::string suffix = file_suffix(name);
        photos += IMAGE_EXTENSIONS.contains(suffix);
        videos += VIDEO_EXTENSIONS.contains(suffix);
        unposted += !posted.contains(name);
    }
    return QStringLiteral("%1 files (%2 photos, %3 videos), %4 not yet posted")
        .arg(names.size())
        .arg(photos)
        .arg(videos)
        .arg(unposted);
}

// Cancel's fill and text colour; the rest of its look stays as built.
void set_cancel_colors(StyledButton* button, const char* fill, const char* text_color) {
    // Callers pass schedule_cancel_btn, which build_actions creates before any run can start.
    ButtonLook look = button->look();
    look.fill = fill;
    look.text_color = text_color;
    button->set_look(look);
}

}  // namespace

SettingsPanel::SettingsPanel(App& app, QWidget* parent) : QWidget(parent), app_(app) { stack(this); }

void SettingsPanel::set_status(const QString& text, const QString& color) {
    status_label->show_status(text, color);
}

void SettingsPanel::show_error(const std::string& reason) {
    // The reason goes to standard error unchanged, then to the status label in red.
    std::cerr << "[error] " << reason << std::endl;
    set_status(qs(reason), Theme::ACCENT_RED);
}

void SettingsPanel::build(const db::PageRecord& page) {
    // Order matters: build_captions_card reads folder_var, created by build_media_folder_card, and
    // status_label exists only after build_actions.
    build_header(page);
    build_media_folder_card(page);
    build_media_type_card(page);
    build_post_times_card(page);
    build_captions_card(page);
    build_schedule_card(page);
    build_progress_card();
    build_actions();
}

// Header: name and connection badge (Reconnect beside an expired one), then the page id.
void SettingsPanel::build_header(const db::PageRecord& page) {
    const int outer = Theme::CARD_PAD_OUTER;
    QWidget* header = transparent_frame(this, Qt::Horizontal);
    pack(this, header, Pack().fill().padx(outer).pady(outer, 4));
    // A long name gives way, so the badge and Reconnect stay whole.
    auto* name = new ElidedLabel(qs(page.name), header);
    name->setObjectName("page_name");
    style_label(name, Theme::FONT_HEADING_XL, Theme::TEXT_PRIMARY);
    pack(header, name);

    // A check serves the same page for TOKEN_CACHE_SECONDS; a failed check counts as invalid.
    const auto now = seams::now();
    // A cached answer is used as is; on a miss the token is checked against the service and the
    // result is stored with the same `now`, so later builds within the cache time skip the check.
    const std::optional<bool> cached = app_._token_cache.lookup(page.fb_page_id, now);
    const bool token_valid = cached ? *cached : graph::check_token_validity(page.page_token).valid;
    if (!cached) app_._token_cache.store(page.fb_page_id, token_valid, now);

    auto* badge = new QFrame(header);
    badge->setObjectName("badge");
    badge->setStyleSheet(QStringLiteral("QFrame#badge { background-color: %1; border-radius: 12px; }")
                             .arg(token_valid ? Theme::BADGE_GREEN_BG : Theme::BADGE_RED_BG));
    stack(badge);
    QLabel* badge_label = themed_label(badge, token_valid ? "  Connected  " : "  Token Expired  ",
                                       Theme::FONT_CAPTION,
                                       token_valid ? Theme::ACCENT_GREEN : Theme::ACCENT_RED);
    badge_label->setFixedHeight(24);  // keeps the badge at least twice its corner radius tall
    pack(badge, badge_label, Pack().padx(4).pady(2));
    // The badge's padding changes with the token state, because Reconnect follows it only when the
    // token is invalid.
    pack(header, badge, Pack().padx(token_valid ? 12 : 8));
    if (!token_valid) {
        auto* reconnect = new StyledButton(
            "Reconnect",
            ButtonLook{.fill = Theme::ACCENT_ORANGE, .hover = "#e07b1a", .text_color = "#ffffff",
                       .font = Theme::FONT_BODY_SM, .corner_radius = Theme::BTN_CORNER, .height = 30},
            header);
        reconnect->setObjectName("reconnect");
        reconnect->setFixedWidth(100);
        // Reconnect is built only for an invalid token and hands the work to the App.
        on_click(reconnect, [this] { app_._reconnect_page(); });
        pack(header, reconnect, Pack().padx(5));
    }

    auto* page_id =
        themed_label(this, "Page ID: " + qs(page.fb_page_id), Theme::FONT_MONO_SM, Theme::TEXT_TERTIARY);
    page_id->setObjectName("page_id");
    pack(this, page_id, Pack().padx(outer).pady(0, Theme::SECTION_GAP).anchor(Qt::AlignLeft));
}

// Media Folder: the entry, Browse and the media count.
void SettingsPanel::build_media_folder_card(const db::PageRecord& page) {
    QFrame* content = _make_card(this, QStringLiteral("Media Folder")).second;
    QWidget* folder_row = transparent_frame(content, Qt::Horizontal);
    pack(content, folder_row, Pack().fill().pady(0, Theme::ELEMENT_GAP));
    folder_var = _styled_entry(folder_row, qs(page.image_folder), std::nullopt, 380);
    folder_var->setAccessibleName("Media Folder");
    pack(folder_row, folder_var);
    pack(folder_row, _styled_button(folder_row, "Browse", "secondary", 80, [this] { browse_folder(); }),
         Pack().padx(8, 0));
    // A folder that cannot be listed says why here, and the rest of the panel is built.
    QLabel* count = nullptr;
    try {
        // media_count_text is given the stored folder, not the entry's text; the two hold the same
        // value when the panel is built.
        count = themed_label(content, media_count_text(page.image_folder, page.id), Theme::FONT_CAPTION,
                             Theme::TEXT_SECONDARY);
    } catch (const std::filesystem::filesystem_error& e) {
        // The error line wraps, because a file system error usually names the full path.
        count = new WrappingLabel(qs(e.what()), Theme::ACCENT_ORANGE, Theme::FONT_CAPTION, content);
    }
    count->setObjectName("media_count");
    pack(content, count, Pack().anchor(Qt::AlignLeft));
}

// Media Type: the choices and the hint under them.
void SettingsPanel::build_media_type_card(const db::PageRecord& page) {
    QFrame* content = _make_card(this, QStringLiteral("Media Type")).second;
    // An empty stored mode shows as "photos", so one choice is always selected; the hint below is
    // based on the same value.
    media_mode_var = new TextVar(page.media_mode.empty() ? "photos" : qs(page.media_mode), content);
    pack(content,
         radio_row(content, media_mode_var, QStringLiteral("Media Type"),
                   {{"Photos", "photos"}, {"Reels", "reels"}, {"Both", "both"}}),
         Pack().fill().pady(0, Theme::ELEMENT_GAP));
    _media_type_hint = themed_label(content, "", Theme::FONT_CAPTION, Theme::TEXT_SECONDARY);
    pack(content, _media_type_hint, Pack().anchor(Qt::AlignLeft));
    // The hint is set once for the initial mode, then again on every change through the guarded
    // handler.
    update_media_type_hint();
    connect(media_mode_var, &TextVar::changed, this,
            [this] { run_guarded([this] { update_media_type_hint(); }); });
}

// Daily Post Times: a row per stored time and "+ Add Time".
void SettingsPanel::build_post_times_card(const db::PageRecord& page) {
    QFrame* content = _make_card(this, QStringLiteral("Daily Post Times")).second;
    // Each stored (hour, minute) pair becomes one row; the hour is in 24-hour form and
    // add_time_row converts it for display.
    const db::PostingTimes times = db::parse_post_times(page.post_times);
    times_frame = new QFrame(content);
    times_frame->setStyleSheet("background: transparent;");
    stack(times_frame);
    pack(content, times_frame, Pack().fill());
    // Cleared before the rows are added, so _time_entries holds exactly the rows of this build.
    _time_entries.clear();
    for (const auto& [hour, minute] : times) add_time_row(hour, minute);
    auto* add_time = new StyledButton(
        "+ Add Time",
        ButtonLook{.fill = Theme::BTN_SECONDARY_BG, .hover = Theme::BTN_SECONDARY_HOVER,
                   .text_color = Theme::TEXT_PRIMARY, .font = Theme::FONT_BODY_SM,
                   .corner_radius = Theme::BTN_CORNER, .height = 30},
        content);
    add_time->setObjectName("add_time");
    add_time->setFixedWidth(100);
    // A new row starts at hour 12, minute 0, which add_time_row shows as 12:00 PM.
    on_click(add_time, [this] { add_time_row(12, 0); });
    pack(content, add_time, Pack().pady(Theme::ELEMENT_GAP, 0).anchor(Qt::AlignLeft));
}

// Captions: the choices and, where there is one, the line on captions.txt in the folder entry's
// folder (so after the Media Folder card).
void SettingsPanel::build_captions_card(const db::PageRecord& page) {
    QFrame* content = _make_card(this, QStringLiteral("Captions")).second;
    caption_var = new TextVar(page.caption_mode.empty() ? "auto" : qs(page.caption_mode), content);
    pack(content,
         radio_row(content, caption_var, QStringLiteral("Captions"),
                   {{"Auto-generate", "auto"}, {"From captions.txt", "file"}, {"None", "none"}}),
         Pack().fill().pady(0, Theme::ELEMENT_GAP));
    // The folder comes from the entry just built, so this card must follow the Media Folder card.
    const std::string folder = folder_var->text().toStdString();
    std::error_code ec;
    QLabel* captions_status = nullptr;
    // A reason may name a long path: the line wraps inside the card.
    const auto captions_line = [content](const QString& text, const char* color) {
        return new WrappingLabel(text, color, Theme::FONT_CAPTION, content);
    };
    // exists() with an error_code does not throw; an error counts as no file. With no file and a
    // mode other than "file", no line is shown.
    if (!folder.empty() &&
        std::filesystem::exists(std::filesystem::path(folder) / captions::CAPTIONS_FILE_NAME, ec)) {
        // A file that cannot be read says why here; the rest of the panel is built all the same.
        try {
            // Loads the file only to count its entries for the line.
            const auto entries = captions::load_captions_from_file(folder).size();
            captions_status = captions_line(QStringLiteral("captions.txt found (%1 entries)").arg(entries),
                                            Theme::ACCENT_GREEN);
        } catch (const captions::DecodeError& e) {
            captions_status = captions_line(e.what(), Theme::ACCENT_RED);
        } catch (const std::filesystem::filesystem_error& e) {
            captions_status = captions_line(e.what(), Theme::ACCENT_RED);
        }
    } else if (caption_var->get() == "file") {
        // A missing file is flagged only in the "file" mode, where planning would need it.
        captions_status = captions_line("captions.txt not found in folder", Theme::ACCENT_ORANGE);
    }
    if (captions_status) {
        captions_status->setObjectName("captions_status");
        pack(content, captions_status, Pack().anchor(Qt::AlignLeft));
    }
}

// Schedule Settings: start date and days.
void SettingsPanel::build_schedule_card(const db::PageRecord& page) {
    QFrame* content = _make_card(this, QStringLiteral("Schedule Settings")).second;
    QWidget* schedule_row = transparent_frame(content, Qt::Horizontal);
    pack(content, schedule_row, Pack().fill());
    pack(schedule_row, themed_label(schedule_row, "Start Date:", Theme::FONT_BODY, Theme::TEXT_SECONDARY));
    // The entry starts at today's local date, whatever start date the page holds.
    start_date_var = _styled_entry(schedule_row, qs(batch_plan::start_date_text(batch_plan::local_today())),
                                   std::nullopt, 120);
    start_date_var->setAccessibleName("Start Date");
    pack(schedule_row, start_date_var, Pack().padx(8, 20));
    pack(schedule_row, themed_label(schedule_row, "Days (max 30):", Theme::FONT_BODY, Theme::TEXT_SECONDARY));
    QStringList day_choices;
    // Choices 1 to 30, matching the cap that save_settings applies.
    for (int d = 1; d <= 30; ++d) day_choices << QString::number(d);
    // A stored value above 30 is shown as 30, so the current value stays among the choices.
    days_var = new OptionMenu(day_choices, QString::number(std::min<std::int64_t>(page.days_out, 30)),
                              {.field = Theme::BG_INPUT,
                               .arrow = Theme::BTN_SECONDARY_BG,
                               .arrow_hover = Theme::BTN_SECONDARY_HOVER,
                               .list = Theme::BG_SURFACE,
                               .list_hover = Theme::BG_HOVER,
                               .text = Theme::TEXT_PRIMARY,
                               .font = Theme::FONT_BODY,
                               .corner_radius = 6,
                               .height = 28},
                              schedule_row);
    days_var->setFixedWidth(70);
    days_var->setAccessibleName("Days");
    pack(schedule_row, days_var, Pack().padx(8, 20));
}

// Progress: counter, percentage and bar.
void SettingsPanel::build_progress_card() {
    const QString title = QStringLiteral("Progress");
    QFrame* content = _make_card(this, title).second;
    QWidget* progress_row = transparent_frame(content, Qt::Horizontal);
    pack(content, progress_row, Pack().fill().pady(0, 6));
    progress_label = themed_label(progress_row, "Ready", Theme::FONT_BODY, Theme::TEXT_SECONDARY);
    pack(progress_row, progress_label);
    progress_pct_label = themed_label(progress_row, "0%", FontSpec{Theme::FONT_FAMILY, 13, true},
                                      Theme::ACCENT_BLUE);
    pack(progress_row, progress_pct_label, Pack().at_end());
    progress_bar = themed_progress_bar(content, title);
    pack(content, progress_bar, Pack().fill());
}

// The action row, then the status label.
void SettingsPanel::build_actions() {
    const int outer = Theme::CARD_PAD_OUTER;
    QWidget* actions = transparent_frame(this, Qt::Horizontal);
    pack(this, actions, Pack().fill().padx(outer).pady(Theme::SECTION_GAP, 0));
    pack(actions, _styled_button(actions, "Save Settings", "secondary", 130, [this] { save_settings(); }),
         Pack().padx(0, 8));
    // Schedule hands off to the App; the App's run later calls show_run_started and the idle looks
    // on this panel.
    schedule_btn = _styled_button(actions, "Schedule Next Batch", "primary", 180,
                                  [this] { app_._schedule_batch(); });
    pack(actions, schedule_btn, Pack().padx(0, 8));
    schedule_cancel_btn = new StyledButton(
        "Cancel",
        ButtonLook{.fill = Theme::BTN_SECONDARY_BG, .hover = Theme::ACCENT_RED_HOVER,
                   .text_color = Theme::TEXT_TERTIARY, .font = Theme::FONT_BODY,
                   .corner_radius = Theme::BTN_CORNER, .height = Theme::BTN_HEIGHT},
        actions);
    schedule_cancel_btn->setFixedWidth(80);
    // Cancel stays disabled until show_run_started enables it for a run.
    schedule_cancel_btn->setEnabled(false);
    on_click(schedule_cancel_btn, [this] { app_._cancel_schedule(); });
    pack(actions, schedule_cancel_btn, Pack().padx(0, 8));
    pack(actions, _styled_button(actions, "View Log", "secondary", 100, [this] { app_._view_log(); }));

    // Created last; every set_status call goes through this label.
    status_label = new WrappingLabel("Ready", Theme::TEXT_SECONDARY, Theme::FONT_BODY, this);
    pack(this, status_label, Pack().padx(outer).pady(Theme::SECTION_GAP).anchor(Qt::AlignLeft));
}

// ---- Posting-time rows, media type hint, folder picker ----

void SettingsPanel::add_time_row(int hour, int minute) {
    auto* row = new QFrame(times_frame);
    row->setStyleSheet("background: transparent;");
    stack(row, Qt::Horizontal);

    // Converts the 24-hour value for display: 0 shows as 12, 13 as 1, 12 as 12.
    const int shown_hour = hour % 12 == 0 ? 12 : hour % 12;
    // The minute is padded to two digits: 5 becomes "05", matching the choice texts built below.
    const QString minute_text = QStringLiteral("%1").arg(minute, 2, 10, QChar('0'));

    QStringList hours, minutes;
    for (int h = 1; h <= 12; ++h) hours << QString::number(h);
    // Minute choices come in steps of five, from 00 to 55.
    for (int m = 0; m < 60; m += 5) minutes << QStringLiteral("%1").arg(m, 2, 10, QChar('0'));
    const OptionMenu::Look look = dropdown_style();

    auto* hour_menu = new OptionMenu(hours, QString::number(shown_hour), look, row);
    hour_menu->setFixedWidth(65);
    hour_menu->setAccessibleName("Hour");
    pack(row, hour_menu);
    pack(row, themed_label(row, ":", Theme::FONT_BODY, Theme::TEXT_SECONDARY), Pack().padx(4));
    auto* min_menu = new OptionMenu(minutes, minute_text, look, row);
    min_menu->setFixedWidth(65);
    min_menu->setAccessibleName("Minute");
    pack(row, min_menu);
    // Hours 0–11 show AM and 12–23 show PM, the reverse of the conversion in save_settings.
    auto* ampm_menu = new OptionMenu({"AM", "PM"}, hour < 12 ? "AM" : "PM", look, row);
    ampm_menu->setFixedWidth(65);
    ampm_menu->setAccessibleName("AM/PM");
    pack(row, ampm_menu, Pack().padx(8, 0));

    auto* remove = new StyledButton(
        "x",
        ButtonLook{.fill = "transparent", .hover = Theme::ACCENT_RED,
                   .text_color = Theme::TEXT_TERTIARY, .font = Theme::FONT_BODY,
                   .corner_radius = 6, .height = 30},
        row);
    remove->setObjectName("remove_time");
    remove->setFixedWidth(30);
    // The row pointer is captured so the button removes its own row and entry.
    on_click(remove, [this, row] { remove_time_row(row); });
    // Named for the time that it removes, as the row shows it.
    const auto name_remove = [remove, hour_menu, min_menu, ampm_menu] {
        remove->setAccessibleName(
            QStringLiteral("Remove %1:%2 %3").arg(hour_menu->value(), min_menu->value(), ampm_menu->value()));
    };
    name_remove();
    for (OptionMenu* menu : {hour_menu, min_menu, ampm_menu}) {
        // Each menu change renames the button, and the connection is dropped when the button is
        // deleted.
        connect(menu, &OptionMenu::value_changed, remove, name_remove);
    }
    pack(row, remove, Pack().padx(10, 0));
    // Placed once built, so that a row added to a shown panel is shown in one pass.
    pack(times_frame, row, Pack().fill().pady(3));

    // save_settings reads only the rows listed here, in the order they were added.
    _time_entries.push_back({row, hour_menu, min_menu, ampm_menu});
}

void SettingsPanel::remove_time_row(QFrame* row) {
    // The entry is removed even when row is null, so save_settings never reads menus that are
    // about to be deleted.
    std::erase_if(_time_entries, [row](const TimeEntry& entry) { return entry.row == row; });
    if (!row) return;
    // Deferred: the row's own button is being clicked.
    unpack(row);
    // deleteLater waits until the click handler has returned before the row and its menus are
    // freed.
    row->deleteLater();
}

void SettingsPanel::update_media_type_hint() {
    // A mode outside the three choices leaves the hint empty.
    const QString& mode = media_mode_var->get();
    QString hint;
    if (mode == "photos") hint = "Only photos will be scheduled as feed posts";
    else if (mode == "reels") hint = "Only videos will be posted as Facebook Reels";
    else if (mode == "both") hint = "Photos posted as feed posts, videos posted as Reels";
    _media_type_hint->setText(hint);
}

// The chosen folder is written into the entry only; it reaches the row when the settings are
// saved.
void SettingsPanel::browse_folder() { pick_folder_into(app_.ask_directory, folder_var); }

// ---- Saving ----

SettingsPanel::SaveOutcome SettingsPanel::save_settings() {
    // A reference, so the reload at the end replaces the App's own selected page.
    std::optional<db::PageRecord>& selected_page = app_.selected_page;
    if (!selected_page) return SaveOutcome::Refused;

    db::PostingTimes times;
    for (const TimeEntry& entry : _time_entries) {
        if (!entry.hour_var || !entry.min_var || !entry.ampm_var) continue;
        const auto h = text::parse_whole_number(entry.hour_var->value().toStdString());
        if (!h) continue;
        const auto m = text::parse_whole_number(entry.min_var->value().toStdString());
        if (!m) continue;
        const bool am = entry.ampm_var->value() == "AM";
        // The parsed number is clamped to int range before the 12-hour conversion, so a huge entry
        // cannot overflow the cast.
        const long long h12 = h->clamped(INT_MIN, INT_MAX);
        // Same conversion as in the rows: 12 AM gives 0, 12 PM gives 12, 7 PM gives 19.
        const long long hour = am ? (h12 == 12 ? 0 : h12) : (h12 == 12 ? 12 : h12 + 12);
        times.emplace_back(static_cast<int>(hour), static_cast<int>(m->clamped(INT_MIN, INT_MAX)));
    }
    // Reached when there are no rows or every row was skipped.
    if (times.empty()) {
        set_status("Add at least one post time", Theme::ACCENT_ORANGE);
        return SaveOutcome::Refused;
    }

    const auto days = text::parse_whole_number(days_var->value().toStdString());
    if (!days) {
        set_status("Days must be a number", Theme::ACCENT_ORANGE);
        return SaveOutcome::Refused;
    }
    // Only the top is capped: 45 becomes 30.
    const std::int64_t days_out = days->clamped(LLONG_MIN, 30);

    // Blanks around the date are dropped before it is checked and stored.
    const std::string start_date = start_date_var->text().trimmed().toStdString();
    if (!batch_plan::parse_start_date(start_date)) {
        set_status("Start date must be YYYY-MM-DD format", Theme::ACCENT_ORANGE);
        return SaveOutcome::Refused;
    }

    const std::int64_t id = selected_page->id;
    try {
        db::update_page(id, {
                                {"image_folder", folder_var->text().toStdString()},
                                {"caption_mode", caption_var->get().toStdString()},
                                {"media_mode", media_mode_var->get().toStdString()},
                                {"post_times", times},
                                {"start_date", start_date},
                                {"days_out", days_out},
                            });
    } catch (const std::exception& e) {
        show_error(std::string("Settings not saved: ") + e.what());
        // Failed, unlike Refused, makes schedule_batch stop before planning; a refused save lets
        // it plan from the stored row.
        return SaveOutcome::Failed;
    }
    // The selected page keeps its old value when the stored row cannot be read back.
    try {
        // Replaces the selected page with the stored row, so the run plans from what was written.
        selected_page = db::get_page(id);
    } catch (const std::exception& e) {
        show_error(std::string("Settings saved, but reading them back failed: ") + e.what());
        return SaveOutcome::Failed;
    }
    set_status("Settings saved!", Theme::ACCENT_GREEN);
    return SaveOutcome::Saved;
}

// ---- The scheduling run's looks ----

void SettingsPanel::show_run_started(std::size_t total) {
    // The focus goes from the disabled button to Cancel while the run lasts.
    schedule_cancel_btn->setEnabled(true);
    // Cancel is enabled first so it can take the focus; Schedule is disabled only after the focus
    // has passed.
    pass_focus(schedule_btn, schedule_cancel_btn);
    schedule_btn->setEnabled(false);
    schedule_btn->setText("Scheduling...");
    set_cancel_colors(schedule_cancel_btn, Theme::ACCENT_RED, "#ffffff");
    progress_label->setText(qs(batch_plan::counter_text(0, total)));
    style_label(progress_label, Theme::FONT_BODY, Theme::TEXT_PRIMARY);
    progress_pct_label->setText("0%");
    progress_bar->setValue(0);
}

void SettingsPanel::show_schedule_idle() {
    schedule_btn->setEnabled(true);
    schedule_btn->setText("Schedule Next Batch");
    // focus_after_cancel_ is the widget recorded in show_cancel_idle; it is handed to Schedule and
    // then forgotten.
    pass_focus(focus_after_cancel_, schedule_btn);
    focus_after_cancel_ = nullptr;
}

void SettingsPanel::show_cancel_idle() {
    // At the run's end the focus still on Cancel goes back to the button that started it.
    pass_focus(schedule_cancel_btn, schedule_btn);
    // Schedule is still disabled when Cancel is pressed mid-run, so the focus can stay on Cancel;
    // disabling it then moves the focus, and that widget is recorded for show_schedule_idle.
    const bool focused = window()->focusWidget() == schedule_cancel_btn;
    schedule_cancel_btn->setEnabled(false);
    if (focused) focus_after_cancel_ = window()->focusWidget();
    // Only the fill and text colour return to idle; the rest of Cancel's look stays as built.
    set_cancel_colors(schedule_cancel_btn, Theme::BTN_SECONDARY_BG, Theme::TEXT_TERTIARY);
}

}  // namespace larkspire

// Posting-time rows, the media type hint and the folder picker of the settings panel.
#include "ui/app.h"

namespace larkspire {

void App::_add_time_row(int hour, int minute) {
    if (!times_frame) return;
    auto* row = new QFrame(times_frame);
    row->setStyleSheet("background: transparent;");
    stack(row, Qt::Horizontal);
    pack(times_frame, row, Pack().fill().pady(3));

    // Converts the 24-hour clock to the 12-hour menu: 0 and 12 both show as "12" and 15 shows as
    // "3". The AM/PM menu below uses hour < 12, so 0 becomes 12 AM and 12 becomes 12 PM.
    const int shown_hour = hour % 12 == 0 ? 12 : hour % 12;
    // Pads to two digits, so minute 7 gives "07". That value is not among the menu's choices,
    // which step by five from "00" to "55".
    const QString minute_text = QStringLiteral("%1").arg(minute, 2, 10, QChar('0'));

    QStringList hours, minutes;
    for (int h = 1; h <= 12; ++h) hours << QString::number(h);
    for (int m = 0; m < 60; m += 5) minutes << QStringLiteral("%1").arg(m, 2, 10, QChar('0'));
    const OptionMenu::Look look = dropdown_style();

    auto* hour_menu = new OptionMenu(hours, QString::number(shown_hour), look, row);
    hour_menu->setFixedWidth(65);
    pack(row, hour_menu);
    pack(row, themed_label(row, ":", Theme::FONT_BODY, Theme::TEXT_SECONDARY), Pack().padx(4));
    auto* min_menu = new OptionMenu(minutes, minute_text, look, row);
    min_menu->setFixedWidth(65);
    pack(row, min_menu);
    auto* ampm_menu = new OptionMenu({"AM", "PM"}, hour < 12 ? "AM" : "PM", look, row);
    ampm_menu->setFixedWidth(65);
    pack(row, ampm_menu, Pack().padx(8, 0));

    auto* remove = new StyledButton(
        "x",
        ButtonLook{.fill = "transparent", .hover = Theme::ACCENT_RED,
                   .text_color = Theme::TEXT_TERTIARY, .font = Theme::FONT_BODY,
                   .corner_radius = 6, .height = 30},
        row);
    remove->setObjectName("remove_time");
    remove->setFixedWidth(30);
    // The lambda keeps the raw frame pointer, because _remove_time_row finds the row's entry by
    // comparing frames.
    on_click(remove, [this, row] { _remove_time_row(row); });
    pack(row, remove, Pack().padx(10, 0));

    _time_entries.push_back({row, hour_menu, min_menu, ampm_menu});
}

void App::_remove_time_row(QFrame* row) {
    // Entries go first and are matched by frame identity, so a later save reads only the rows
    // still shown. A null row removes any entries whose QPointer frame has already been destroyed.
    std::erase_if(_time_entries, [row](const TimeEntry& entry) { return entry.row == row; });
    if (!row) return;
    // Deferred: the row's own button is being clicked.
    unpack(row);
    row->deleteLater();
}

// Does nothing until both the hint label and the mode variable exist. A mode other than the three
// known ones sets an empty hint.
void App::_update_media_type_hint() {
    if (!_media_type_hint || !media_mode_var) return;
    const QString& mode = media_mode_var->get();
    QString hint;
    if (mode == "photos") hint = "Only photos will be scheduled as feed posts";
    else if (mode == "reels") hint = "Only videos will be posted as Facebook Reels";
    else if (mode == "both") hint = "Photos posted as feed posts, videos posted as Reels";
    _media_type_hint->setText(hint);
}

void App::_browse_folder() {
    // If ask_directory is unset, nothing happens. A cancelled or empty choice also leaves
    // folder_var's text as it was.
    const std::optional<QString> folder = ask_directory ? ask_directory() : std::nullopt;
    if (folder && !folder->isEmpty() && folder_var) folder_var->setText(*folder);
}

}  // namespace larkspire

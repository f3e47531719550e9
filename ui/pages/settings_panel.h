// The settings panel of the selected page: the header with the connection badge, the six
// cards (media folder, media type, posting times, captions, schedule settings, progress), the
// action row and the status label. It edits the page's settings; only saving stores them.
// The scheduling run shows itself in its progress widgets and buttons (ui/pages/schedule_run.h).
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;

namespace larkspire {

namespace db {
struct PageRecord;
}
class App;
class OptionMenu;
class StyledButton;
class TextVar;
class WrappingLabel;

class SettingsPanel : public QWidget {
    Q_OBJECT

public:
    // One posting-time row: its frame (which identifies it) and its three menus.
    struct TimeEntry {
        QPointer<QFrame> row;
        QPointer<OptionMenu> hour_var;  // "1" to "12"
        QPointer<OptionMenu> min_var;   // "00" to "55", or a stored minute as it is ("07")
        QPointer<OptionMenu> ampm_var;  // "AM" or "PM"
    };

    // An empty panel in `parent`; build() fills it.
    SettingsPanel(App& app, QWidget* parent);

    // Builds the panel from `page` as given. The connection badge comes from the window's
    // token cache (App::_token_cache) while it has a fresh entry for the page, else from a new
    // check, which the cache then keeps.
    void build(const db::PageRecord& page);

    // The panel's widgets and variables, in the order the panel makes them.
    QLineEdit* folder_var = nullptr;       // media folder entry (its own text)
    TextVar* media_mode_var = nullptr;     // "photos", "reels" or "both"
    QLabel* _media_type_hint = nullptr;
    QFrame* times_frame = nullptr;         // the posting-time rows, top to bottom
    std::vector<TimeEntry> _time_entries;  // one per row, in row order
    TextVar* caption_var = nullptr;        // "auto", "file" or "none"
    QLineEdit* start_date_var = nullptr;   // Start Date entry (its own text)
    OptionMenu* days_var = nullptr;        // "1" to "30"
    QLabel* progress_label = nullptr;      // counter, "Ready" when built
    QLabel* progress_pct_label = nullptr;  // "0%" when built
    QProgressBar* progress_bar = nullptr;  // 0..BAR_STEPS for 0..1
    StyledButton* schedule_btn = nullptr;         // "Schedule Next Batch"
    StyledButton* schedule_cancel_btn = nullptr;  // "Cancel", disabled when built
    WrappingLabel* status_label = nullptr;        // "Ready" when built

    // A posting-time row at the bottom, from a time on the 24-hour clock.
    void add_time_row(int hour = 12, int minute = 0);
    void remove_time_row(QFrame* row);
    // The line under the media type choices, from media_mode_var.
    void update_media_type_hint();
    // Writes a folder picked with the window's folder picker into folder_var.
    void browse_folder();
    // What a save came to.
    enum class SaveOutcome {
        Saved,    // stored and reloaded: "Settings saved!"
        Refused,  // a value failed its check (the status label says which), or no page is selected
        Failed,   // the database failed: show_error said why
    };
    // Checks the rows, the days and the start date, then stores them with the folder, the
    // caption mode and the media type into the selected page's row and reloads the selected
    // page. Says in the status label what it did or why it did not; the fields stay as typed.
    SaveOutcome save_settings();

    // Sets the status label's text and colour (font FONT_BODY); a screen reader speaks the text.
    void set_status(const QString& text, const QString& color);
    // An error that a click did not expect and that ends its work: the reason in ACCENT_RED on
    // the status label, and on standard error.
    void show_error(const std::string& reason);

    // The scheduling run's looks: running (buttons, counter "0 / total", bar and percentage at
    // 0), and idle again for each of the two buttons.
    void show_run_started(std::size_t total);
    void show_schedule_idle();
    void show_cancel_idle();

private:
    // The parts of the panel, top to bottom; build() calls them in this order.
    void build_header(const db::PageRecord& page);
    void build_media_folder_card(const db::PageRecord& page);
    void build_media_type_card(const db::PageRecord& page);
    void build_post_times_card(const db::PageRecord& page);
    void build_captions_card(const db::PageRecord& page);
    void build_schedule_card(const db::PageRecord& page);
    void build_progress_card();
    void build_actions();

    App& app_;
    // Where the focus went when a pressed Cancel was disabled before the run ended: it goes back
    // to the start button at the end unless the user has moved it meanwhile.
    QPointer<QWidget> focus_after_cancel_;
};

}  // namespace larkspire

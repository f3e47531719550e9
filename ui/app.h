// The main window's shell: the sidebar (tools and pages), the update banner and the scrolling
// right panel that shows one panel at a time. The panels are components of their own
// (ui/pages/, ui/scrapers/) whose buttons call them directly; App keeps what outlives them and
// the commands that concern the whole window.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/db.h"
#include "core/token_cache.h"

class QFrame;
class QLabel;
class QScrollArea;

namespace larkspire {

namespace updater {
struct UpdateInfo;
}
struct ContentSource;
class PageListBox;
struct RunFlags;
class SettingsPanel;
class SidebarItem;
class SourcePanel;
class StyledButton;
class UpdateBanner;

class App : public QMainWindow {
    Q_OBJECT

public:
    // Builds the window with the empty state, starts the version check, fills the page list.
    App();
    ~App() override;

    // Native dialogs and the browser; tests replace them. Cancelled folder picker: nothing.
    std::function<std::optional<QString>()> ask_directory;
    std::function<bool(const QString& title, const QString& message)> ask_yes_no;
    std::function<void(const std::string& url)> open_link;

    // ---- What outlives the panels ----

    std::optional<db::PageRecord> selected_page;
    // The scheduling run's flags; the run's worker holds them too (ui/worker.h).
    std::shared_ptr<RunFlags> _schedule;

    // One row per content source, in sidebar order: its run's flags (shared with the run's
    // worker), whether its panel is the one shown, and its tool button.
    struct SourceRow {
        const ContentSource& source;
        std::shared_ptr<RunFlags> run;
        bool active = false;
        QPointer<SidebarItem> tool_button;
    };
    std::vector<SourceRow> sources;
    // The row of `source` (every source in ContentSource::all() has one).
    SourceRow& source_row(const ContentSource& source);

    // The settings panel's token checks, kept for the window's life.
    TokenCache _token_cache;

    // ---- The shell ----

    QPointer<QFrame> sidebar;
    QPointer<QLabel> logo_label;  // the logo picture, or the text mark "LKS"
    QPointer<PageListBox> page_listbox;
    QPointer<QScrollArea> page_list_scroll;
    QPointer<StyledButton> add_page_btn;
    QPointer<QWidget> right_container;
    QPointer<UpdateBanner> _update_banner;  // hidden until an update is announced
    QPointer<QWidget> right_panel;          // what the right side shows, stacked top to bottom
    QPointer<QScrollArea> right_scroll;

    void _build_layout();
    // Clears the right panel and shows the prompt to connect an account.
    void _build_empty_state();
    // Gives the tool button of `source` the active or inactive look from its row's flag.
    void restyle_tool_button(const ContentSource& source);

    // The shown panel when it is a Panel, else null: a queued update looks its panel up here
    // when it runs, so it finds one built meanwhile and nothing once another view replaced it.
    template <class Panel>
    Panel* shown() const {
        return qobject_cast<Panel*>(shown_panel.data());
    }
    SettingsPanel* settings_panel() const;
    // The shown panel of `source`, or null.
    SourcePanel* source_panel(const ContentSource& source) const;

    // ---- Page list and page management ----

    void _refresh_page_list();
    void _create_page_button(const db::PageRecord& page, bool is_active = false);
    void _select_page(const db::PageRecord& page);
    void _add_page();
    void _on_page_added();
    void _reconnect_page();
    void _on_page_reconnected();
    void _remove_page();

    // ---- Update banner ----

    // The version-check worker: hands an offered or required update back to the window.
    static void _check_updates(QPointer<App> app);
    void _show_update_banner(const updater::UpdateInfo& update_info);

    // ---- Settings panel and the scheduling run; the panel's commands ----

    void _build_page_panel(const db::PageRecord& page);
    void _view_log();
    void _schedule_batch();
    void _cancel_schedule();

    // ---- Source panels ----

    // A tool button's command: marks only its own button, rebuilds the page list, builds the
    // panel of `source`.
    void show_source(const ContentSource& source);

private:
    // Destroys every child of right_panel; each view starts with it.
    void clear_right_panel();
    // Places `panel`, made in the cleared right_panel, as the one shown.
    void show_panel(QWidget* panel);
    void build_source_panel(const ContentSource& source);

    QPointer<QWidget> shown_panel;  // null while the empty state is shown
};

}  // namespace larkspire

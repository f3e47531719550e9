// The main window: sidebar (tools and pages) and the right-hand side (update banner and the
// scrolling right panel). Each area adds its methods and fields in its own section below and
// implements them in its own .cpp files.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/batch_plan.h"
#include "core/db.h"
#include "scrapers/download.h"
#include "ui/page_listbox.h"
#include "ui/theme.h"
#include "ui/guard.h"
#include "ui/widgets/card.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/logo.h"
#include "ui/widgets/option_menu.h"
#include "ui/widgets/pack.h"
#include "ui/widgets/progress_bar.h"
#include "ui/widgets/radio_row.h"
#include "ui/widgets/style_sheet.h"
#include "ui/widgets/styled_button.h"
#include "ui/widgets/styled_entry.h"
#include "ui/widgets/text_var.h"
#include "ui/widgets/themed_check_box.h"
#include "ui/widgets/themed_label.h"
#include "ui/widgets/themed_option_menu.h"

namespace larkspire::updater {
struct UpdateInfo;
}

namespace larkspire {

class SettingsPanel;
struct ScraperMember;

class App : public QMainWindow {
    Q_OBJECT

public:
    // Builds the window, shows the empty state, starts the version check and fills the page
    // list. The caller runs the event loop.
    App();
    ~App() override;

    // ======================================================================================
    // Event loop hand-back and outside dialogs (ui/app.cpp)
    // ======================================================================================

    // Queues `fn` on the event loop (callable from any thread); queued callables run in order
    // under run_guarded, and are dropped when the window is gone. A worker must only call this
    // while the window lives (the process ends with the window, see app/main.cpp).
    void post(std::function<void()> fn);

    // Wraps a method as a guarded command for a button: [this]{ (this->*m)(); }.
    std::function<void()> command(void (App::*method)());

    // Native dialogs and the browser; tests replace them.
    // Folder picker without options of its own: the chosen folder, or nothing when cancelled.
    std::function<std::optional<QString>()> ask_directory;
    // Yes/no question: true for yes.
    std::function<bool(const QString& title, const QString& message)> ask_yes_no;
    // Opens a link in the default browser.
    std::function<void(const std::string& url)> open_link;

    // Ends the process at once with `code` after flushing the standard streams, without
    // destructors: a worker still blocked in a request neither keeps the process alive nor
    // touches anything torn down. Called when the event loop has returned.
    [[noreturn]] static void _end_process(int code);

    // Process-wide: whether the constructor starts the version-check worker (tests that build
    // windows without a fake backend turn it off).
    static void set_version_check_enabled(bool enabled);

    // ======================================================================================
    // Shell: window, sidebar, right-hand side, empty state, tool-button styles (ui/app.cpp)
    // ======================================================================================

    std::optional<db::PageRecord> selected_page;
    // Run, cancel and panel flags, in this order; written by the event loop and the workers.
    std::atomic<bool> _scheduling{false};
    std::atomic<bool> _schedule_cancel{false};
    std::atomic<bool> _scraping{false};
    std::atomic<bool> _scrape_cancel{false};
    std::atomic<bool> _scraper_active{false};
    std::atomic<bool> _kym_active{false};
    std::atomic<bool> _kym_scraping{false};
    std::atomic<bool> _kym_cancel{false};
    std::atomic<bool> _yt_active{false};
    std::atomic<bool> _yt_scraping{false};
    std::atomic<bool> _yt_cancel{false};

    QPointer<StyledButton> _scraper_btn;  // "Reddit Scraper"
    QPointer<StyledButton> _kym_btn;      // "Know Your Meme Scraper"
    QPointer<StyledButton> _yt_btn;       // "YouTube Shorts Scraper"
    QPointer<PageListBox> page_listbox;   // page buttons, for the rows in view
    QPointer<QFrame> _update_banner;      // hidden until an update is announced
    QPointer<QWidget> right_panel;        // what the right side shows, stacked top to bottom

    QPointer<QFrame> sidebar;
    QPointer<QLabel> logo_label;          // the logo picture, or the text mark "LKS"
    QPointer<StyledButton> _add_page_btn;     // "+ Add Page"
    QPointer<StyledButton> _remove_page_btn;  // "Remove Page"
    QPointer<QScrollArea> _page_list_scroll;
    QPointer<QWidget> right_container;
    QPointer<QScrollArea> _right_scroll;

    void _build_layout();
    // Clears the right panel and shows the prompt to connect an account.
    void _build_empty_state();
    // Destroys every child of right_panel (each panel builder starts with it).
    void clear_right_panel();
    // Each gives its tool button the active or inactive style from its own panel flag.
    void _update_scraper_btn();
    void _update_kym_btn();
    void _update_yt_btn();
    // The two sidebar item styles (tool buttons and page buttons) applied to a button.
    static void style_sidebar_item(StyledButton* button, bool active);
    // The look of a sidebar item as built (inactive): text at the left, corner 6, height 34.
    static ButtonLook sidebar_item_look(bool active);

    // ======================================================================================
    // Page list and page management (ui/page_list.cpp)
    // ======================================================================================

    void _refresh_page_list();
    // Adds one page's row at the bottom of page_listbox (shown by a button while in view).
    void _create_page_button(const db::PageRecord& page, bool is_active = false);
    void _select_page(const db::PageRecord& page);
    void _add_page();
    void _on_page_added();
    void _reconnect_page();
    void _on_page_reconnected();
    void _remove_page();

    // ======================================================================================
    // Update banner (ui/update_banner.cpp)
    // ======================================================================================

    // Body of the version-check worker: hands an update that is offered or required back to
    // the window.
    static void _check_updates(QPointer<App> app);
    void _show_update_banner(const updater::UpdateInfo& update_info);
    void _dismiss_update_banner();

    // ======================================================================================
    // Settings panel and scheduling run (ui/pages/*.cpp)
    // ======================================================================================

    // Builds the selected page's settings panel into right_panel.
    void _build_page_panel(const db::PageRecord& page);
    // The settings panel's commands, for the panel that is shown (none: nothing happens).
    void _add_time_row(int hour = 12, int minute = 0);
    void _remove_time_row(QFrame* row);
    void _update_media_type_hint();
    void _browse_folder();
    void _save_settings();
    // Opens the post log of the selected page.
    void _view_log();
    // The scheduling run (ui/pages/schedule_run.h).
    void _schedule_batch();
    void _run_schedule(db::PageRecord page, std::vector<batch_plan::BatchItem> batch, std::string folder,
                       std::string media_mode = "photos");
    void _cancel_schedule();

    // A token check's outcome for one page.
    struct TokenCacheEntry {
        bool token_valid = false;
        double checked_at = 0;  // seconds since the Unix epoch, taken just before the check
    };
    // By fb_page_id; made by the first token check over the network, then kept for the
    // window's life.
    std::optional<std::unordered_map<std::string, TokenCacheEntry>> _token_cache;

    // Test seams: the clock that planning reads (empty: the system clock) and the pause between
    // two items; both are read when a run is planned or started.
    std::function<std::chrono::system_clock::time_point()> schedule_clock;
    std::chrono::milliseconds schedule_pause{2000};

    // The panel that right_panel shows, when it is a Panel; else null. A queued update looks
    // its panel up here when it runs, so it finds a panel of its kind built meanwhile, and
    // nothing once another kind of view has replaced it.
    template <class Panel>
    Panel* shown() const {
        return qobject_cast<Panel*>(shown_panel.data());
    }
    SettingsPanel* settings_panel() const;

    // ======================================================================================
    // Scraper panels (ui/scrapers/*.cpp)
    // ======================================================================================

    // Tool-button commands: mark their own button, rebuild the page list, build the panel.
    void _show_scraper();
    void _show_kym();
    void _show_yt();
    void _build_scraper_panel();
    void _build_kym_panel();
    void _build_yt_panel();
    void _browse_scrape_folder();
    void _browse_kym_folder();
    void _browse_yt_folder();

    // Runs: the start commands check the inputs and start a detached worker; the workers call
    // their scraper and hand every widget update back through post().
    void _start_scrape();
    void _cancel_scrape();
    void _run_scrape(std::string raw_input, std::string filter_name, int max_images,
                     std::optional<std::string> output_dir, bool save_captions);
    void _start_kym();
    void _cancel_kym();
    void _run_kym(std::string filter_name, int max_images, std::optional<std::string> output_dir,
                  bool save_captions);
    void _start_yt();
    void _cancel_yt();
    void _run_yt(std::string raw_input, int max_videos, std::optional<std::string> output_dir);

    // Assign cards ("Use as Media Folder").
    void _show_assign_card();
    void _assign_folder_to_page();
    void _show_kym_assign_card();
    void _kym_assign_folder_to_page();
    void _show_yt_assign_card();
    void _yt_assign_folder_to_page();

    // Shared by the three members (ui/scrapers/*.cpp).
    void _show_source_panel(const ScraperMember& member);
    void _build_source_panel(const ScraperMember& member);
    void _browse_source_folder(const ScraperMember& member);
    void _start_source(const ScraperMember& member);
    void _show_source_assign_card(const ScraperMember& member);
    // Lists the pages in the member's assign dropdown (first entry chosen) and its page map.
    void _fill_assign_choices(const ScraperMember& member);
    void _assign_source_folder(const ScraperMember& member);
    // The member's widget in `field` while it belongs to the shown panel, else null: updates
    // of a replaced panel find nothing.
    template <class W>
    W* _panel_widget(QPointer<W> App::* field) const {
        W* widget = (this->*field).data();
        return widget && right_panel && right_panel->isAncestorOf(widget) ? widget : nullptr;
    }

    // Widgets and values of the panels as last built. Entries, menus and check boxes are
    // their own text (or boolean) variables.
    QPointer<QLineEdit> _scrape_sub_var;
    QPointer<QComboBox> _scrape_filter_var;
    QPointer<QLineEdit> _scrape_count_var;
    QPointer<ThemedCheckBox> _scrape_captions_var;
    QPointer<QLineEdit> _scrape_folder_var;
    QPointer<ThemedLabel> _scrape_progress_label;
    QPointer<ThemedLabel> _scrape_pct_label;
    QPointer<QProgressBar> _scrape_progress_bar;
    QPointer<StyledButton> _scrape_btn;
    QPointer<StyledButton> _scrape_cancel_btn;
    QPointer<QFrame> _assign_card;
    QPointer<QComboBox> _assign_dropdown;
    QPointer<QComboBox> _assign_page_var;  // the dropdown's chosen name
    std::map<std::string, std::int64_t> _assign_pages_map;
    QPointer<ThemedLabel> _assign_status;

    QPointer<QComboBox> _kym_filter_var;
    QPointer<QLineEdit> _kym_count_var;
    QPointer<ThemedCheckBox> _kym_captions_var;
    QPointer<QLineEdit> _kym_folder_var;
    QPointer<ThemedLabel> _kym_progress_label;
    QPointer<ThemedLabel> _kym_pct_label;
    QPointer<QProgressBar> _kym_progress_bar;
    QPointer<StyledButton> _kym_btn_action;
    QPointer<StyledButton> _kym_cancel_btn;
    QPointer<QFrame> _kym_assign_card;
    QPointer<QComboBox> _kym_assign_dropdown;
    QPointer<QComboBox> _kym_assign_page_var;
    std::map<std::string, std::int64_t> _kym_assign_pages_map;
    QPointer<ThemedLabel> _kym_assign_status;

    QPointer<QLineEdit> _yt_channel_var;
    QPointer<QLineEdit> _yt_count_var;
    QPointer<QLineEdit> _yt_folder_var;
    QPointer<ThemedLabel> _yt_progress_label;
    QPointer<ThemedLabel> _yt_pct_label;
    QPointer<QProgressBar> _yt_progress_bar;
    QPointer<StyledButton> _yt_btn_action;
    QPointer<StyledButton> _yt_cancel_btn;
    QPointer<QFrame> _yt_assign_card;
    QPointer<QComboBox> _yt_assign_dropdown;
    QPointer<QComboBox> _yt_assign_page_var;
    std::map<std::string, std::int64_t> _yt_assign_pages_map;
    QPointer<ThemedLabel> _yt_assign_status;

private:
    // Places `panel`, made in the cleared right_panel, as the one shown.
    void show_panel(QWidget* panel);

    QPointer<QWidget> shown_panel;  // what right_panel shows, but for the empty state

    // Body shared by the three workers: calls `scrape`, reports the outcome, restores buttons.
    void _run_source(const ScraperMember& member,
                     const std::function<scraping::ScrapeResult(const scraping::ProgressCallback&,
                                                                const scraping::CancelCheck&)>& scrape);
};

}  // namespace larkspire

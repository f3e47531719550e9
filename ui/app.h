// The main window's shell: the sidebar (tools and pages), the update banner and the scrolling
// right panel that shows one panel at a time. The panels are components of their own
// (ui/pages/, ui/scrapers/); App keeps what outlives them and routes the commands to them.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/db.h"
#include "core/token_cache.h"

class QFrame;
class QLabel;
class QScrollArea;

namespace larkspire {

namespace batch_plan {
struct BatchItem;
}
namespace updater {
struct UpdateInfo;
}
struct ButtonLook;
struct ContentSource;
class PageListBox;
class SettingsPanel;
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

    // After the event loop: flushes the standard streams and ends at once, without destructors
    // that a worker still blocked in a request could touch.
    [[noreturn]] static void end_process(int code);

    // ---- What outlives the panels ----

    std::optional<db::PageRecord> selected_page;
    // Run, cancel and panel flags of the scheduling run, Reddit, Know Your Meme, YouTube Shorts.
    std::atomic<bool> _scheduling{false}, _schedule_cancel{false};
    std::atomic<bool> _scraping{false}, _scrape_cancel{false}, _scraper_active{false};
    std::atomic<bool> _kym_active{false}, _kym_scraping{false}, _kym_cancel{false};
    std::atomic<bool> _yt_active{false}, _yt_scraping{false}, _yt_cancel{false};
    // A content source's run and cancel flags among those above.
    std::atomic<bool>& run_flag(const ContentSource& source);
    std::atomic<bool>& cancel_flag(const ContentSource& source);

    // The settings panel's token checks, kept for the window's life.
    TokenCache _token_cache;

    // ---- The shell ----

    QPointer<QFrame> sidebar;
    QPointer<QLabel> logo_label;  // the logo picture, or the text mark "LKS"
    QPointer<StyledButton> _scraper_btn, _kym_btn, _yt_btn;  // the three tool buttons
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
    // Each gives its tool button the active or inactive look from its own panel flag.
    void _update_scraper_btn();
    void _update_kym_btn();
    void _update_yt_btn();
    // The look of a sidebar item, tool or page button: text at the left, corner 6, height 34.
    static ButtonLook sidebar_item_look(bool active);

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
    void _dismiss_update_banner();

    // ---- Settings panel and the scheduling run; commands reach the shown panel ----

    void _build_page_panel(const db::PageRecord& page);
    void _add_time_row(int hour = 12, int minute = 0);
    void _remove_time_row(QFrame* row);
    void _update_media_type_hint();
    void _browse_folder();
    void _save_settings();
    void _view_log();
    void _schedule_batch();
    void _run_schedule(db::PageRecord page, std::vector<batch_plan::BatchItem> batch, std::string folder,
                       std::string media_mode = "photos");
    void _cancel_schedule();

    // ---- Source panels; the commands reach the shown panel of their source ----

    // clang-format off
    //   Reddit                         Know Your Meme                  YouTube Shorts
    void _show_scraper();               void _show_kym();               void _show_yt();
    void _build_scraper_panel();        void _build_kym_panel();        void _build_yt_panel();
    void _browse_scrape_folder();       void _browse_kym_folder();      void _browse_yt_folder();
    void _start_scrape();               void _start_kym();              void _start_yt();
    void _cancel_scrape();              void _cancel_kym();             void _cancel_yt();
    void _show_assign_card();           void _show_kym_assign_card();   void _show_yt_assign_card();
    void _assign_folder_to_page();      void _kym_assign_folder_to_page(); void _yt_assign_folder_to_page();
    // clang-format on
    // The runs' bodies, on the caller's thread.
    void _run_scrape(std::string raw_input, std::string filter_name, int max_images,
                     std::optional<std::string> output_dir, bool save_captions);
    void _run_kym(std::string filter_name, int max_images, std::optional<std::string> output_dir,
                  bool save_captions);
    void _run_yt(std::string raw_input, int max_videos, std::optional<std::string> output_dir);

private:
    // Destroys every child of right_panel; each view starts with it.
    void clear_right_panel();
    // Places `panel`, made in the cleared right_panel, as the one shown.
    void show_panel(QWidget* panel);
    // A tool button's command: marks only its own button, rebuilds the page list, builds.
    void show_source(const ContentSource& source);
    void build_source_panel(const ContentSource& source);
    void restyle_tool_button(const ContentSource& source);

    QPointer<QWidget> shown_panel;  // null while the empty state is shown
};

}  // namespace larkspire

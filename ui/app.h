// The main window: sidebar (tools and pages) and the right-hand side (update banner and the
// scrolling right panel). Each area adds its methods and fields in its own section below and
// implements them in its own .cpp files.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "core/db.h"
#include "ui/pack.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace larkspire::updater {
struct UpdateInfo;
}

namespace larkspire {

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
    QPointer<QWidget> page_listbox;       // page buttons, stacked top to bottom (pack())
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
    void _clear_right_panel();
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
    // Adds one page button at the bottom of page_listbox.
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

    // Body of the version-check worker (runs on its own thread; hands back through post()).
    void _check_updates();
    void _show_update_banner(const updater::UpdateInfo& update_info);
    void _dismiss_update_banner();

    // ======================================================================================
    // Settings panel and scheduling run (ui/pages/*.cpp)
    // ======================================================================================

    void _build_page_panel(const db::PageRecord& page);

    // ======================================================================================
    // Scraper panels (ui/scrapers/*.cpp)
    // ======================================================================================

    void _show_scraper();
    void _show_kym();
    void _show_yt();
};

}  // namespace larkspire

/*
 * Builds and runs the main window: a fixed-width sidebar holding one tool button per content
 * source and a scrolling list of stored pages, and a right side with an update banner slot above a
 * scrolling panel. Choosing a page or a source clears the right panel and packs in one
 * SettingsPanel or SourcePanel, which `shown_panel` records until the next clear. Page buttons
 * read their stored row again when pressed, and the sidebar's active styling follows
 * `selected_page` and each source row's `active` flag. When enabled, the version check runs on a
 * worker and hands its result back through a guarded pointer, so it is dropped once the window is
 * gone. The dialog and link hooks are members, set in the constructor, that other code can
 * replace.
 */
#include "ui/app.h"

#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <stdexcept>

#include "core/browser.h"
#include "core/config.h"
#include "core/seams.h"
#include "core/text.h"
#include "core/updater.h"
#include "ui/pages/connect_facebook_dialog.h"
#include "ui/pages/log_window.h"
#include "ui/pages/page_list_box.h"
#include "ui/pages/schedule_run.h"
#include "ui/pages/settings_panel.h"
#include "ui/pages/update_banner.h"
#include "ui/qt_text.h"
#include "ui/scrapers/source_panel.h"
#include "ui/theme.h"
#include "ui/widgets/logo.h"
#include "ui/widgets/pack.h"
#include "ui/widgets/sidebar_item.h"
#include "ui/widgets/style_sheet.h"
#include "ui/widgets/styled_button.h"
#include "ui/widgets/themed_label.h"
#include "ui/worker.h"

namespace larkspire {
namespace {


// Toolkit-wide dark appearance with the blue accent, once per process.
void apply_dark_appearance() {
    // A function-local static is initialised once, and C++ makes that thread-safe, so later
    // windows skip the whole block. The palette is set on the whole application, so dialogs and
    // tooltips get it too.
    static const bool applied = [] {
        install_font_substitutions();
        install_tooltip_look();
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QPalette p;
        const QColor text(Theme::TEXT_PRIMARY);
        p.setColor(QPalette::Window, QColor(Theme::BG_PRIMARY));
        p.setColor(QPalette::WindowText, text);
        p.setColor(QPalette::Base, QColor(Theme::BG_INPUT));
        p.setColor(QPalette::AlternateBase, QColor(Theme::BG_SURFACE_ALT));
        p.setColor(QPalette::ToolTipBase, QColor(Theme::BG_SURFACE));
        p.setColor(QPalette::ToolTipText, text);
        p.setColor(QPalette::Text, text);
        p.setColor(QPalette::PlaceholderText, QColor(Theme::TEXT_TERTIARY));
        p.setColor(QPalette::Button, QColor(Theme::BTN_SECONDARY_BG));
        p.setColor(QPalette::ButtonText, text);
        p.setColor(QPalette::BrightText, Qt::white);
        p.setColor(QPalette::Highlight, QColor("#1f6aa5"));
        p.setColor(QPalette::HighlightedText, Qt::white);
        p.setColor(QPalette::Link, QColor(Theme::ACCENT_BLUE));
        // Only these three roles get a disabled colour; every other role keeps one colour whatever
        // the widget's state.
        const QColor disabled("#999999");
        p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
        p.setColor(QPalette::Disabled, QPalette::Text, disabled);
        p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
        QApplication::setPalette(p);
        return true;
    }();
    (void)applied;
}

// Names longer than 22 characters show their first 20 followed by "...".
QString page_button_label(const std::string& name) {
    // For example, a 22-character name is shown whole, while a 25-character name shows 20
    // characters plus "...", 23 in all. Counts come from text::char_count and text::first_chars,
    // not from the string's byte size.
    if (text::char_count(name) <= 22) return qs(name);
    return qs(text::first_chars(name, 20)) + "...";
}

// A one-pixel horizontal rule in the subtle border colour, coloured through its style sheet; the
// caller packs it and sets its padding.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(Theme::BORDER_SUBTLE));
    return line;
}

// A vertically scrolling area showing `content`, which stacks top to bottom.
QScrollArea* scroll_area(QWidget* parent, const char* background, const char* handle,
                         const char* handle_hover, QWidget* content) {
    auto* area = new QScrollArea(parent);
    // The style sheet's selectors match only these object names, so widgets inside the content
    // that are not named so keep their own look.
    area->setObjectName("scroll");
    area->setFrameShape(QFrame::NoFrame);
    // With widget resizing on and the content's horizontal policy Ignored, the content always
    // takes the viewport's width and only its height can scroll.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a Tab stop: it says and shows nothing of its own, and what it shows takes the focus.
    area->setFocusPolicy(Qt::NoFocus);
    area->setStyleSheet(
        QStringLiteral("QScrollArea#scroll { background-color: %1; border: none; }"
                       " QScrollArea#scroll > QWidget#qt_scrollarea_viewport { background-color: %1; }"
                       " QWidget#scroll_content { background-color: %1; }")
            .arg(background) +
        scroll_bar_css(background, handle, handle_hover));
    content->setObjectName("scroll_content");
    // Never wider than the viewport, whatever its widgets ask for: nothing scrolls sideways.
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stack(content);
    area->setWidget(content);
    return area;
}

}  // namespace

// Each window gets its own run flags for scheduling, separate from the per-source flags made in
// _build_layout.
App::App() : _schedule(std::make_shared<RunFlags>()) {
    // Called before any widget is built, so every widget is created under the dark palette and
    // Fusion style.
    apply_dark_appearance();
    setWindowTitle(APP_NAME);
    resize(960, 700);
    setMinimumSize(850, 600);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(Theme::BG_PRIMARY));
    setPalette(p);
    _set_window_icon(this);

    // Cancelling the dialog gives an empty string, which is turned into nullopt so callers can
    // tell "no choice" apart from a directory.
    ask_directory = [this]() -> std::optional<QString> {
        QString dir = QFileDialog::getExistingDirectory(this);
        if (dir.isEmpty()) return std::nullopt;
        return dir;
    };
    // Returns true only for Yes; No, or closing the box, gives false.
    ask_yes_no = [this](const QString& title, const QString& message) {
        // The message holds page names: shown as written, never read as markup.
        QMessageBox box(QMessageBox::Question, title, message, QMessageBox::Yes | QMessageBox::No, this);
        box.setTextFormat(Qt::PlainText);
        return box.exec() == QMessageBox::Yes;
    };
    open_link = [](const std::string& url) { browser::open_url(url); };

    // The layout must come first: _refresh_page_list fills page_listbox, which _build_layout
    // creates.
    _build_layout();
    _refresh_page_list();
}

App::~App() = default;

void App::_build_layout() {
    auto* central = new QWidget(this);
    stack(central, Qt::Horizontal);
    setCentralWidget(central);

    // Sidebar: fixed width whatever it holds.
    sidebar = new QFrame(central);
    sidebar->setObjectName("sidebar");
    sidebar->setFixedWidth(Theme::SIDEBAR_WIDTH);
    sidebar->setStyleSheet(
        QStringLiteral("QFrame#sidebar { background-color: %1; border: none; }").arg(Theme::SIDEBAR_BG));
    stack(sidebar);
    pack(central, sidebar, Pack().fill());

    logo_label = sidebar_logo(sidebar);
    pack(sidebar, logo_label, Pack().pady(16, 12));

    const int pad = Theme::SIDEBAR_PAD_X;
    pack(sidebar, divider(sidebar), Pack().fill().padx(pad).pady(0, 8));
    pack(sidebar, themed_label(sidebar, "TOOLS", Theme::FONT_HEADING_SM, Theme::TEXT_TERTIARY),
         Pack().fill().padx(pad).pady(0, 4));

    // Rows are kept in sidebar order, each with its own run flags; source_row and show_source
    // match a row by the address of its source.
    for (const ContentSource* source : ContentSource::all()) {
        auto* button = new SidebarItem(source->tool_text, false, sidebar);
        on_click(button, [this, source] { show_source(*source); });
        pack(sidebar, button, Pack().fill().padx(pad - 4).pady(2));
        sources.push_back({.source = *source, .run = std::make_shared<RunFlags>(), .tool_button = button});
    }

    pack(sidebar, divider(sidebar), Pack().fill().padx(pad).pady(8, 8));
    pack(sidebar, themed_label(sidebar, "PAGES", Theme::FONT_HEADING_SM, Theme::TEXT_TERTIARY),
         Pack().fill().padx(pad).pady(0, 4));

    page_listbox = new PageListBox;
    // The toolkit's default scroll-bar colours for the dark appearance.
    page_list_scroll = scroll_area(sidebar, Theme::SIDEBAR_BG, "#696969", "#878787", page_listbox);
    page_listbox->follow(page_list_scroll);
    // The stored row is read when a page button is pressed, so the panel starts from it.
    page_listbox->on_press = [this](std::int64_t page_id) {
        if (std::optional<db::PageRecord> fresh = db::get_page(page_id)) _select_page(*fresh);
    };
    pack(sidebar, page_list_scroll, Pack().fill().expand().padx(pad - 4));

    auto* btn_frame = new QWidget(sidebar);
    stack(btn_frame);
    pack(sidebar, btn_frame, Pack().fill().padx(pad).pady(8, 4));
    add_page_btn = new StyledButton(
        "+ Add Page",
        ButtonLook{.fill = Theme::BTN_PRIMARY_BG, .hover = Theme::BTN_PRIMARY_HOVER,
                   .text_color = "#ffffff", .font = Theme::FONT_BODY_SM},
        btn_frame);
    on_click(add_page_btn, [this] { _add_page(); });
    pack(btn_frame, add_page_btn, Pack().fill().pady(0, 4));
    auto* remove_page_btn = new StyledButton(
        "Remove Page",
        ButtonLook{.fill = Theme::BTN_GHOST_BG, .hover = Theme::BTN_GHOST_HOVER,
                   .text_color = Theme::TEXT_TERTIARY, .font = Theme::FONT_CAPTION,
                   .height = 30, .border_width = 1, .border_color = Theme::BORDER_SUBTLE},
        btn_frame);
    on_click(remove_page_btn, [this] { _remove_page(); });
    pack(btn_frame, remove_page_btn, Pack().fill().pady(2));

    // Right-hand side: the banner slot on top, the scrolling right panel below.
    right_container = new QWidget(central);
    right_container->setObjectName("right_container");
    right_container->setStyleSheet(
        QStringLiteral("QWidget#right_container { background-color: %1; }").arg(Theme::BG_PRIMARY));
    stack(right_container);
    pack(central, right_container, Pack().fill().expand());

    // Hidden until an update is found; its link opens through open_link, so replacing that hook
    // changes what the banner does too.
    _update_banner = new UpdateBanner([this](const std::string& url) { open_link(url); }, right_container);
    pack(right_container, _update_banner, Pack().fill());
    _update_banner->hide();

    right_panel = new QWidget;
    right_scroll = scroll_area(right_container, Theme::BG_PRIMARY, Theme::BORDER_SUBTLE,
                                Theme::BG_HOVER, right_panel);
    pack(right_container, right_scroll, Pack().fill().expand());

    _build_empty_state();

    // The worker holds only a QPointer to the window, so a window closed before the check ends
    // receives nothing.
    if (seams::version_check()) {
        worker::start([app = QPointer<App>(this)] { _check_updates(app); });
    }
}

void App::clear_right_panel() {
    // Cleared before the children go, so shown_panel never names a panel that is being cleared.
    shown_panel = nullptr;
    if (right_panel) clear_children(right_panel);
    // Every panel opens at its top.
    if (right_scroll) right_scroll->verticalScrollBar()->setValue(0);
}

void App::show_panel(QWidget* panel) {
    pack(right_panel, panel, Pack().fill());
    shown_panel = panel;
}

SettingsPanel* App::settings_panel() const { return shown<SettingsPanel>(); }

void App::_build_empty_state() {
    clear_right_panel();
    QLabel* prompt = themed_label(right_panel, "Connect your Facebook account\nto get started",
                                  Theme::FONT_HEADING_LG, Theme::TEXT_TERTIARY);
    prompt->setObjectName("empty_state");
    prompt->setAlignment(Qt::AlignCenter);
    pack(right_panel, prompt, Pack().pady(100));
}

// ---- Update banner ----

void App::_check_updates(QPointer<App> app) {
    // Runs on the worker thread and touches no widget itself. A failed check (nullopt) or a result
    // with neither flag set shows nothing.
    std::optional<updater::UpdateInfo> result = updater::check_for_updates();
    if (result && (result->update_available || result->force_update)) {
        // The result is moved into the callable, and the banner is shown on the event loop only
        // while the window still exists.
        worker::hand_back(app, [info = std::move(*result)](App& window) { window._show_update_banner(info); });
    }
}

void App::_show_update_banner(const updater::UpdateInfo& update_info) { _update_banner->show_update(update_info); }

// ---- Page list and page management ----

void App::_refresh_page_list() {
    // The list keeps its buttons and gives them the new rows once all are read; when reading
    // fails, the list is left empty.
    const PageListBox::Rebuild rebuild(*page_listbox);
    for (const db::PageRecord& page : db::get_all_pages()) {
        // Only the button of the selected page is active; after show_source clears the selection,
        // none is.
        _create_page_button(page, selected_page && selected_page->id == page.id);
    }
}

void App::_create_page_button(const db::PageRecord& page, bool is_active) {
    const QString name = qs(page.name);
    // The full name goes in the description only when the label was cut; a 30-character name gets
    // a 23-character label plus its full name, while a short name gets an empty description.
    const QString label = page_button_label(page.name);
    page_listbox->add_row({.page_id = page.id,
                           .label = label,
                           .description = label == name ? QString() : name,
                           .active = is_active});
}

void App::_select_page(const db::PageRecord& page) {
    // The source buttons are unstyled before the list is rebuilt, so the sidebar never shows a
    // source and a page active at once.
    selected_page = page;
    for (SourceRow& row : sources) row.active = false;
    for (const SourceRow& row : sources) restyle_tool_button(row.source);
    _refresh_page_list();
    _build_page_panel(page);
}

void App::_add_page() { new ConnectFacebookDialog(this, [this] { _on_page_added(); }); }

void App::_on_page_added() { _refresh_page_list(); }

void App::_reconnect_page() { new ConnectFacebookDialog(this, [this] { _on_page_reconnected(); }); }

// The row is read again so the panel shows the reconnected data; if the page is gone, the old
// panel stays.
void App::_on_page_reconnected() {
    _refresh_page_list();
    if (!selected_page) return;
    if (std::optional<db::PageRecord> fresh = db::get_page(selected_page->id)) _select_page(*fresh);
}

void App::_remove_page() {
    // With no page selected, the button does nothing and asks nothing.
    if (!selected_page) return;
    const QString message = "Remove '" + qs(selected_page->name) +
                            "'?\nThis deletes the page config and all post logs.";
    if (!ask_yes_no("Remove Page", message)) return;
    // The selection is reset before the list is rebuilt, so no button of the deleted page stays
    // active.
    db::delete_page(selected_page->id);
    selected_page.reset();
    _refresh_page_list();
    _build_empty_state();
}

// ---- Settings panel and the scheduling run ----

void App::_build_page_panel(const db::PageRecord& page) {
    clear_right_panel();
    // Built before it is shown, so that it is laid out and shown once.
    auto* panel = new SettingsPanel(*this, right_panel);
    panel->build(page);
    show_panel(panel);
}

void App::_view_log() {
    // Every press opens another window; it deletes itself when closed.
    if (selected_page) new LogWindow(this, *selected_page);
}

void App::_schedule_batch() { schedule_run::schedule_batch(*this); }
void App::_cancel_schedule() { schedule_run::cancel(*this); }

// ---- Source panels ----

App::SourceRow& App::source_row(const ContentSource& source) {
    // Throws logic_error when no row holds this exact source object.
    for (SourceRow& row : sources) {
        if (&row.source == &source) return row;
    }
    throw std::logic_error(std::string("no source row for ") + source.tool_text);
}

SourcePanel* App::source_panel(const ContentSource& source) const {
    // Returns a panel only when the one shown belongs to this source; otherwise nullptr, even if
    // another source's panel is shown.
    SourcePanel* panel = shown<SourcePanel>();
    return panel && &panel->source == &source ? panel : nullptr;
}

void App::restyle_tool_button(const ContentSource& source) {
    const SourceRow& row = source_row(source);
    if (row.tool_button) row.tool_button->set_active(row.active);
}

void App::show_source(const ContentSource& source) {
    selected_page.reset();
    // Exactly the chosen source's row becomes active, and every other row is cleared.
    for (SourceRow& row : sources) row.active = &row.source == &source;
    // Its own button first, then the others in sidebar order.
    restyle_tool_button(source);
    for (const SourceRow& row : sources) {
        if (&row.source != &source) restyle_tool_button(row.source);
    }
    // Rebuilt after selected_page is reset, so the previously selected page button loses its
    // active look.
    _refresh_page_list();
    build_source_panel(source);
}

void App::build_source_panel(const ContentSource& source) {
    clear_right_panel();
    auto* panel = new SourcePanel(*this, source, right_panel);
    panel->build();
    show_panel(panel);
}

}  // namespace larkspire

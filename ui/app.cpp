#include "ui/app.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPalette>
#include <QScrollBar>
#include <QStyleFactory>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "core/browser.h"
#include "core/config.h"
#include "ui/log_window.h"
#include "ui/pages/schedule_run.h"
#include "ui/pages/settings_panel.h"
#include "ui/worker.h"

namespace larkspire {
namespace {

std::atomic<bool> version_check_enabled{true};

// Toolkit-wide dark appearance with the blue accent, once per process.
void apply_dark_appearance() {
    static const bool applied = [] {
        install_font_substitutions();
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
        const QColor disabled("#999999");
        p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
        p.setColor(QPalette::Disabled, QPalette::Text, disabled);
        p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
        QApplication::setPalette(p);
        return true;
    }();
    (void)applied;
}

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
    area->setObjectName("scroll");
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(
        QStringLiteral(
            "QScrollArea#scroll { background-color: %1; border: none; }"
            " QScrollArea#scroll > QWidget#qt_scrollarea_viewport { background-color: %1; }"
            " QWidget#scroll_content { background-color: %1; }"
            " QScrollBar:vertical { background: %1; width: 12px; margin: 0; border: none; }"
            " QScrollBar::handle:vertical { background: %2; border-radius: 6px; min-height: 24px; }"
            " QScrollBar::handle:vertical:hover { background: %3; }"
            " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(background, handle, handle_hover));
    content->setObjectName("scroll_content");
    // Never wider than the viewport, whatever its widgets ask for: nothing scrolls sideways.
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stack(content);
    area->setWidget(content);
    return area;
}

}  // namespace

App::App() {
    apply_dark_appearance();
    setWindowTitle(APP_NAME);
    resize(960, 700);
    setMinimumSize(850, 600);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(Theme::BG_PRIMARY));
    setPalette(p);
    _set_window_icon(this);

    ask_directory = [this]() -> std::optional<QString> {
        QString dir = QFileDialog::getExistingDirectory(this);
        if (dir.isEmpty()) return std::nullopt;
        return dir;
    };
    ask_yes_no = [this](const QString& title, const QString& message) {
        return QMessageBox::question(this, title, message, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    open_link = [](const std::string& url) { browser::open_url(url); };

    _build_layout();
    _refresh_page_list();
}

App::~App() = default;

void App::post(std::function<void()> fn) {
    worker::hand_back(QPointer<App>(this), [fn = std::move(fn)](App&) { fn(); });
}

std::function<void()> App::command(void (App::*method)()) {
    return [this, method] { (this->*method)(); };
}

void App::_end_process(int code) {
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

void App::set_version_check_enabled(bool enabled) { version_check_enabled = enabled; }

ButtonLook App::sidebar_item_look(bool active) {
    ButtonLook look{.fill = active ? Theme::SIDEBAR_ITEM_ACTIVE : "transparent",
                    .hover = Theme::SIDEBAR_ITEM_HOVER,
                    .text_color = active ? Theme::ACCENT_BLUE : Theme::TEXT_SECONDARY,
                    .font = active ? FontSpec{Theme::FONT_FAMILY, 12, true} : Theme::FONT_BODY_SM,
                    .corner_radius = 6,
                    .height = 34,
                    .text_align = Qt::AlignLeft};
    return look;
}

void App::style_sidebar_item(StyledButton* button, bool active) {
    if (!button) return;
    // Only fill, text colour and font change; hover, text, size and command stay as built.
    const ButtonLook wanted = sidebar_item_look(active);
    ButtonLook look = button->look();
    look.fill = wanted.fill;
    look.text_color = wanted.text_color;
    look.font = wanted.font;
    button->set_look(look);
}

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

    logo_label = new QLabel(sidebar);
    if (std::optional<QPixmap> logo = _load_logo(QSize(224, 56))) {
        logo_label->setPixmap(*logo);
        logo_label->setStyleSheet("background: transparent;");
    } else {
        logo_label->setText("LKS");
        style_label(logo_label, FontSpec{Theme::FONT_FAMILY, 20, true}, Theme::ACCENT_BLUE);
    }
    logo_label->setAlignment(Qt::AlignCenter);
    pack(sidebar, logo_label, Pack().pady(16, 12));

    const int pad = Theme::SIDEBAR_PAD_X;
    pack(sidebar, divider(sidebar), Pack().fill().padx(pad).pady(0, 8));
    pack(sidebar, themed_label(sidebar, "TOOLS", Theme::FONT_HEADING_SM, Theme::TEXT_TERTIARY),
         Pack().fill().padx(pad).pady(0, 4));

    auto tool_button = [&](const QString& text, void (App::*show)()) {
        auto* button = new StyledButton(text, sidebar_item_look(false), sidebar);
        on_click(button, command(show));
        pack(sidebar, button, Pack().fill().padx(pad - 4).pady(2));
        return button;
    };
    _scraper_btn = tool_button("Reddit Scraper", &App::_show_scraper);
    _kym_btn = tool_button("Know Your Meme Scraper", &App::_show_kym);
    _yt_btn = tool_button("YouTube Shorts Scraper", &App::_show_yt);

    pack(sidebar, divider(sidebar), Pack().fill().padx(pad).pady(8, 8));
    pack(sidebar, themed_label(sidebar, "PAGES", Theme::FONT_HEADING_SM, Theme::TEXT_TERTIARY),
         Pack().fill().padx(pad).pady(0, 4));

    page_listbox = new PageListBox;
    // The toolkit's default scroll-bar colours for the dark appearance.
    _page_list_scroll = scroll_area(sidebar, Theme::SIDEBAR_BG, "#696969", "#878787", page_listbox);
    page_listbox->follow(_page_list_scroll);
    // The stored row is read when a page button is pressed, so the panel starts from it.
    page_listbox->on_press = [this](std::int64_t page_id) {
        if (std::optional<db::PageRecord> fresh = db::get_page(page_id)) _select_page(*fresh);
    };
    pack(sidebar, _page_list_scroll, Pack().fill().expand().padx(pad - 4));

    auto* btn_frame = new QWidget(sidebar);
    stack(btn_frame);
    pack(sidebar, btn_frame, Pack().fill().padx(pad).pady(8, 4));
    _add_page_btn = new StyledButton(
        "+ Add Page",
        ButtonLook{.fill = Theme::BTN_PRIMARY_BG, .hover = Theme::BTN_PRIMARY_HOVER,
                   .text_color = "#ffffff", .font = Theme::FONT_BODY_SM},
        btn_frame);
    on_click(_add_page_btn, command(&App::_add_page));
    pack(btn_frame, _add_page_btn, Pack().fill().pady(0, 4));
    _remove_page_btn = new StyledButton(
        "Remove Page",
        ButtonLook{.fill = Theme::BTN_GHOST_BG, .hover = Theme::BTN_GHOST_HOVER,
                   .text_color = Theme::TEXT_TERTIARY, .font = Theme::FONT_CAPTION,
                   .height = 30, .border_width = 1, .border_color = Theme::BORDER_SUBTLE},
        btn_frame);
    on_click(_remove_page_btn, command(&App::_remove_page));
    pack(btn_frame, _remove_page_btn, Pack().fill().pady(2));

    // Right-hand side: the banner slot on top, the scrolling right panel below.
    right_container = new QWidget(central);
    right_container->setObjectName("right_container");
    right_container->setStyleSheet(
        QStringLiteral("QWidget#right_container { background-color: %1; }").arg(Theme::BG_PRIMARY));
    stack(right_container);
    pack(central, right_container, Pack().fill().expand());

    _update_banner = new QFrame(right_container);
    _update_banner->setObjectName("update_banner");
    _update_banner->setStyleSheet(
        QStringLiteral("QFrame#update_banner { background-color: %1; border: none; }").arg(Theme::ACCENT_BLUE));
    pack(right_container, _update_banner, Pack().fill());
    _update_banner->hide();

    right_panel = new QWidget;
    _right_scroll = scroll_area(right_container, Theme::BG_PRIMARY, Theme::BORDER_SUBTLE,
                                Theme::BG_HOVER, right_panel);
    pack(right_container, _right_scroll, Pack().fill().expand());

    _build_empty_state();

    if (version_check_enabled) {
        worker::start([app = QPointer<App>(this)] { _check_updates(app); });
    }
}

void App::clear_right_panel() {
    shown_panel = nullptr;
    if (right_panel) clear_children(right_panel);
    // Every panel opens at its top.
    if (_right_scroll) _right_scroll->verticalScrollBar()->setValue(0);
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

void App::_update_scraper_btn() { style_sidebar_item(_scraper_btn, _scraper_active); }
void App::_update_kym_btn() { style_sidebar_item(_kym_btn, _kym_active); }
void App::_update_yt_btn() { style_sidebar_item(_yt_btn, _yt_active); }

// ---- Settings panel and the scheduling run ----

void App::_build_page_panel(const db::PageRecord& page) {
    clear_right_panel();
    auto* panel = new SettingsPanel(*this, right_panel);
    show_panel(panel);
    panel->build(page);
}

void App::_add_time_row(int hour, int minute) {
    if (SettingsPanel* panel = settings_panel()) panel->add_time_row(hour, minute);
}
void App::_remove_time_row(QFrame* row) {
    if (SettingsPanel* panel = settings_panel()) panel->remove_time_row(row);
}
void App::_update_media_type_hint() {
    if (SettingsPanel* panel = settings_panel()) panel->update_media_type_hint();
}
void App::_browse_folder() {
    if (SettingsPanel* panel = settings_panel()) panel->browse_folder();
}
void App::_save_settings() {
    if (SettingsPanel* panel = settings_panel()) panel->save_settings();
}

void App::_view_log() {
    // Every press opens another window; it deletes itself when closed.
    if (selected_page) new LogWindow(this, *selected_page);
}

void App::_schedule_batch() { schedule_run::schedule_batch(*this); }
void App::_run_schedule(db::PageRecord page, std::vector<batch_plan::BatchItem> batch, std::string folder,
                        std::string media_mode) {
    schedule_run::run(*this, std::move(page), std::move(batch), std::move(folder), std::move(media_mode));
}
void App::_cancel_schedule() { schedule_run::cancel(*this); }

}  // namespace larkspire

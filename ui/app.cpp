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
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "core/batch_plan.h"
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
#include "ui/scrapers/source_panel.h"
#include "ui/theme.h"
#include "ui/widgets/logo.h"
#include "ui/widgets/pack.h"
#include "ui/widgets/style_sheet.h"
#include "ui/widgets/styled_button.h"
#include "ui/widgets/themed_label.h"
#include "ui/worker.h"

namespace larkspire {
namespace {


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

// The two sidebar item looks (tool buttons and page buttons) on a button: only its fill, text
// colour and font change; hover, text, size and command stay as built.
void style_sidebar_item(StyledButton* button, bool active) {
    if (!button) return;
    const ButtonLook wanted = App::sidebar_item_look(active);
    ButtonLook look = button->look();
    look.fill = wanted.fill;
    look.text_color = wanted.text_color;
    look.font = wanted.font;
    button->set_look(look);
}

// Names longer than 22 characters show their first 20 followed by "...".
QString page_button_label(const std::string& name) {
    if (text::char_count(name) <= 22) return QString::fromStdString(name);
    return QString::fromStdString(text::first_chars(name, 20)) + "...";
}

// Runs a command of the shown panel of `source`; nothing when none is shown.
void on_source_panel(const App& app, const ContentSource& source, void (SourcePanel::*command)()) {
    if (SourcePanel* panel = app.source_panel(source)) (panel->*command)();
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

void App::end_process(int code) {
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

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

    auto tool_button = [&](const QString& text, std::function<void()> show) {
        auto* button = new StyledButton(text, sidebar_item_look(false), sidebar);
        on_click(button, std::move(show));
        pack(sidebar, button, Pack().fill().padx(pad - 4).pady(2));
        return button;
    };
    _scraper_btn = tool_button("Reddit Scraper", [this] { _show_scraper(); });
    _kym_btn = tool_button("Know Your Meme Scraper", [this] { _show_kym(); });
    _yt_btn = tool_button("YouTube Shorts Scraper", [this] { _show_yt(); });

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

    _update_banner = new UpdateBanner([this](const std::string& url) { open_link(url); }, right_container);
    pack(right_container, _update_banner, Pack().fill());
    _update_banner->hide();

    right_panel = new QWidget;
    right_scroll = scroll_area(right_container, Theme::BG_PRIMARY, Theme::BORDER_SUBTLE,
                                Theme::BG_HOVER, right_panel);
    pack(right_container, right_scroll, Pack().fill().expand());

    _build_empty_state();

    if (seams::version_check()) {
        worker::start([app = QPointer<App>(this)] { _check_updates(app); });
    }
}

void App::clear_right_panel() {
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

void App::_update_scraper_btn() { style_sidebar_item(_scraper_btn, _scraper_active); }
void App::_update_kym_btn() { style_sidebar_item(_kym_btn, _kym_active); }
void App::_update_yt_btn() { style_sidebar_item(_yt_btn, _yt_active); }

// ---- Update banner ----

void App::_check_updates(QPointer<App> app) {
    std::optional<updater::UpdateInfo> result = updater::check_for_updates();
    if (result && (result->update_available || result->force_update)) {
        worker::hand_back(app, [info = std::move(*result)](App& window) { window._show_update_banner(info); });
    }
}

void App::_show_update_banner(const updater::UpdateInfo& update_info) { _update_banner->show_update(update_info); }

void App::_dismiss_update_banner() { _update_banner->dismiss(); }

// ---- Page list and page management ----

void App::_refresh_page_list() {
    // The list keeps its buttons and gives them the new rows once all are read; when reading
    // fails, the list is left empty.
    const PageListBox::Rebuild rebuild(*page_listbox);
    for (const db::PageRecord& page : db::get_all_pages()) {
        _create_page_button(page, selected_page && selected_page->id == page.id);
    }
}

void App::_create_page_button(const db::PageRecord& page, bool is_active) {
    page_listbox->add_row(
        {.page_id = page.id, .label = page_button_label(page.name), .active = is_active});
}

void App::_select_page(const db::PageRecord& page) {
    selected_page = page;
    _scraper_active = false;
    _kym_active = false;
    _yt_active = false;
    _update_scraper_btn();
    _update_kym_btn();
    _update_yt_btn();
    _refresh_page_list();
    _build_page_panel(page);
}

void App::_add_page() { new ConnectFacebookDialog(this, [this] { _on_page_added(); }); }

void App::_on_page_added() { _refresh_page_list(); }

void App::_reconnect_page() { new ConnectFacebookDialog(this, [this] { _on_page_reconnected(); }); }

void App::_on_page_reconnected() {
    _refresh_page_list();
    if (!selected_page) return;
    if (std::optional<db::PageRecord> fresh = db::get_page(selected_page->id)) _select_page(*fresh);
}

void App::_remove_page() {
    if (!selected_page) return;
    const QString message = "Remove '" + QString::fromStdString(selected_page->name) +
                            "'?\nThis deletes the page config and all post logs.";
    if (!ask_yes_no("Remove Page", message)) return;
    db::delete_page(selected_page->id);
    selected_page.reset();
    _refresh_page_list();
    _build_empty_state();
}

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

// ---- Source panels ----

std::atomic<bool>& App::run_flag(const ContentSource& source) {
    switch (source.id) {
        case ContentSource::Id::Reddit: return _scraping;
        case ContentSource::Id::Memes: return _kym_scraping;
        case ContentSource::Id::Shorts: break;
    }
    return _yt_scraping;
}

std::atomic<bool>& App::cancel_flag(const ContentSource& source) {
    switch (source.id) {
        case ContentSource::Id::Reddit: return _scrape_cancel;
        case ContentSource::Id::Memes: return _kym_cancel;
        case ContentSource::Id::Shorts: break;
    }
    return _yt_cancel;
}

SourcePanel* App::source_panel(const ContentSource& source) const {
    SourcePanel* panel = shown<SourcePanel>();
    return panel && &panel->source == &source ? panel : nullptr;
}

void App::restyle_tool_button(const ContentSource& source) {
    switch (source.id) {
        case ContentSource::Id::Reddit: return _update_scraper_btn();
        case ContentSource::Id::Memes: return _update_kym_btn();
        case ContentSource::Id::Shorts: return _update_yt_btn();
    }
}

void App::show_source(const ContentSource& source) {
    selected_page.reset();
    _scraper_active = source.id == ContentSource::Id::Reddit;
    _kym_active = source.id == ContentSource::Id::Memes;
    _yt_active = source.id == ContentSource::Id::Shorts;
    // Its own button first, then the others in sidebar order.
    restyle_tool_button(source);
    for (const ContentSource* other :
         {&ContentSource::reddit(), &ContentSource::memes(), &ContentSource::shorts()}) {
        if (other != &source) restyle_tool_button(*other);
    }
    _refresh_page_list();
    build_source_panel(source);
}

void App::build_source_panel(const ContentSource& source) {
    clear_right_panel();
    auto* panel = new SourcePanel(*this, source, right_panel);
    show_panel(panel);
    panel->build();
}

void App::_show_scraper() { show_source(ContentSource::reddit()); }
void App::_show_kym() { show_source(ContentSource::memes()); }
void App::_show_yt() { show_source(ContentSource::shorts()); }

void App::_build_scraper_panel() { build_source_panel(ContentSource::reddit()); }
void App::_build_kym_panel() { build_source_panel(ContentSource::memes()); }
void App::_build_yt_panel() { build_source_panel(ContentSource::shorts()); }

void App::_browse_scrape_folder() { on_source_panel(*this, ContentSource::reddit(), &SourcePanel::browse_folder); }
void App::_browse_kym_folder() { on_source_panel(*this, ContentSource::memes(), &SourcePanel::browse_folder); }
void App::_browse_yt_folder() { on_source_panel(*this, ContentSource::shorts(), &SourcePanel::browse_folder); }

void App::_start_scrape() { on_source_panel(*this, ContentSource::reddit(), &SourcePanel::start); }
void App::_start_kym() { on_source_panel(*this, ContentSource::memes(), &SourcePanel::start); }
void App::_start_yt() { on_source_panel(*this, ContentSource::shorts(), &SourcePanel::start); }

void App::_cancel_scrape() { _scrape_cancel = true; }
void App::_cancel_kym() { _kym_cancel = true; }
void App::_cancel_yt() { _yt_cancel = true; }

void App::_run_scrape(std::string raw_input, std::string filter_name, int max_images,
                      std::optional<std::string> output_dir, bool save_captions) {
    SourcePanel::run(*this, ContentSource::reddit(),
                     {std::move(raw_input), std::move(filter_name), max_images, std::move(output_dir),
                      save_captions});
}
void App::_run_kym(std::string filter_name, int max_images, std::optional<std::string> output_dir,
                   bool save_captions) {
    SourcePanel::run(*this, ContentSource::memes(),
                     {{}, std::move(filter_name), max_images, std::move(output_dir), save_captions});
}
void App::_run_yt(std::string raw_input, int max_videos, std::optional<std::string> output_dir) {
    SourcePanel::run(*this, ContentSource::shorts(),
                     {std::move(raw_input), {}, max_videos, std::move(output_dir)});
}

void App::_show_assign_card() {
    on_source_panel(*this, ContentSource::reddit(), &SourcePanel::show_assign_card);
}
void App::_show_kym_assign_card() {
    on_source_panel(*this, ContentSource::memes(), &SourcePanel::show_assign_card);
}
void App::_show_yt_assign_card() {
    on_source_panel(*this, ContentSource::shorts(), &SourcePanel::show_assign_card);
}

void App::_assign_folder_to_page() {
    on_source_panel(*this, ContentSource::reddit(), &SourcePanel::assign_folder_to_page);
}
void App::_kym_assign_folder_to_page() {
    on_source_panel(*this, ContentSource::memes(), &SourcePanel::assign_folder_to_page);
}
void App::_yt_assign_folder_to_page() {
    on_source_panel(*this, ContentSource::shorts(), &SourcePanel::assign_folder_to_page);
}

}  // namespace larkspire

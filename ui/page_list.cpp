// The sidebar's page list: one button per stored page, selecting, adding, reconnecting and
// removing pages.
#include <QString>

#include "core/db.h"
#include "ui/app.h"
#include "ui/connect_dialog.h"
#include "ui/text_cut.h"

namespace larkspire {

namespace {

// Names longer than 22 characters show their first 20 followed by "...".
QString page_button_label(const std::string& name) {
    const QString text = QString::fromStdString(name);
    if (char_count(text) <= 22) return text;
    return first_chars(text, 20) + "...";
}

}  // namespace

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

void App::_add_page() { new ConnectFacebookDialog(this, command(&App::_on_page_added)); }

void App::_on_page_added() { _refresh_page_list(); }

void App::_reconnect_page() { new ConnectFacebookDialog(this, command(&App::_on_page_reconnected)); }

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

}  // namespace larkspire

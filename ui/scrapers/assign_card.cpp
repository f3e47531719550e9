// The assign card ("Use as Media Folder"): offers a run's folder to a connected page.
#include "ui/scrapers/scraper_panel.h"

namespace larkspire {

void App::_show_assign_card() { _show_source_assign_card(reddit_member()); }
void App::_show_kym_assign_card() { _show_source_assign_card(kym_member()); }
void App::_show_yt_assign_card() { _show_source_assign_card(yt_member()); }
void App::_assign_folder_to_page() { _assign_source_folder(reddit_member()); }
void App::_kym_assign_folder_to_page() { _assign_source_folder(kym_member()); }
void App::_yt_assign_folder_to_page() { _assign_source_folder(yt_member()); }

void App::_fill_assign_choices(const ScraperMember& m) {
    const std::vector<db::PageRecord> pages = db::get_all_pages();
    QStringList page_names;
    std::map<std::string, std::int64_t> pages_map;
    for (const db::PageRecord& page : pages) {
        page_names << QString::fromStdString(page.name);
        pages_map[page.name] = page.id;  // of two pages with one name, the later one stays
    }
    if (page_names.isEmpty()) page_names << "No pages yet";
    this->*m.assign_pages_map = std::move(pages_map);
    if (QComboBox* dropdown = this->*m.assign_dropdown) {
        dropdown->clear();
        dropdown->addItems(page_names);
        dropdown->setCurrentIndex(0);
    }
}

void App::_show_source_assign_card(const ScraperMember& m) {
    // A card of a replaced panel is no longer in the right panel: nothing to show.
    QFrame* card = _panel_widget(m.assign_card);
    if (!card) return;
    _fill_assign_choices(m);
    if (ThemedLabel* status = this->*m.assign_status) status->setText("");
    pack(right_panel, card, Pack().fill().padx(Theme::CARD_PAD_OUTER).pady(Theme::SECTION_GAP, 0));
}

void App::_assign_source_folder(const ScraperMember& m) {
    ThemedLabel* status = this->*m.assign_status;
    const QComboBox* page_var = this->*m.assign_page_var;
    if (!status || !page_var) return;
    const std::string page_name = page_var->currentText().toStdString();
    const auto& pages_map = this->*m.assign_pages_map;
    const auto found = pages_map.find(page_name);
    if (found == pages_map.end()) {
        status->setText("Add a page first");
        status->set_color(Theme::ACCENT_ORANGE);
        return;
    }
    const QLineEdit* folder_field = this->*m.folder_var;
    const QString folder = folder_field ? folder_field->text().trimmed() : QString();
    if (folder.isEmpty()) {
        status->setText("No folder to assign");
        status->set_color(Theme::ACCENT_ORANGE);
        return;
    }
    db::update_page(found->second, {{"image_folder", folder.toStdString()}});
    status->setText(QString::fromStdString("Folder set for " + page_name + "!"));
    status->set_color(Theme::ACCENT_GREEN);
}

}  // namespace larkspire

/*
 * Provides a card, hidden when built, that writes a folder taken from a callback into a chosen
 * page's image_folder column. The constructor builds a heading, the explanation, a page dropdown,
 * a "Set Folder" button and a status line. show_card refreshes the dropdown and packs the card
 * into its parent widget. The button calls assign_folder_to_page, which maps the dropdown's index
 * to page_ids. list_pages refills the dropdown and page_ids together, so each index names the same
 * page in both.
 */
#include "ui/scrapers/assign_card.h"

#include <QComboBox>
#include <QStringList>
#include <vector>

#include "core/db.h"
#include "ui/qt_text.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/option_menu.h"
#include "ui/widgets/pack.h"
#include "ui/widgets/styled_button.h"
#include "ui/widgets/themed_label.h"

namespace larkspire {

AssignCard::AssignCard(const QString& explanation, std::function<QString()> folder, QWidget* parent)
    : QFrame(parent), folder_(std::move(folder)) {
    apply_card_look(this);
    stack(this);
    // Stays hidden and unpacked until show_card packs it into the parent.
    hide();
    QWidget* inner = transparent_frame(this, Qt::Vertical);
    pack(this, inner, Pack().fill().padx(Theme::CARD_PAD_INNER_X).pady(Theme::CARD_PAD_INNER_Y));
    pack(inner, new ThemedLabel("Use as Media Folder", Theme::TEXT_PRIMARY, Theme::FONT_HEADING_MD, inner),
         Pack().anchor(Qt::AlignLeft).pady(0, 4));
    pack(inner, new ThemedLabel(explanation, Theme::TEXT_SECONDARY, Theme::FONT_CAPTION, inner),
         Pack().anchor(Qt::AlignLeft).pady(0, 8));
    QWidget* row = transparent_frame(inner, Qt::Horizontal);
    pack(inner, row, Pack().fill());
    dropdown = themed_option_menu(row, {}, 280);
    dropdown->setAccessibleName("Page");
    // page_var and dropdown point to one widget.
    page_var = dropdown;
    list_pages();
    pack(row, dropdown);
    pack(row, _styled_button(row, "Set Folder", "success", 120, [this] { assign_folder_to_page(); }),
         Pack().padx(8, 0));
    status_label = new ThemedLabel(QString(), Theme::TEXT_SECONDARY, Theme::FONT_CAPTION, inner);
    pack(inner, status_label, Pack().anchor(Qt::AlignLeft).pady(6, 0));
}

void AssignCard::list_pages() {
    const std::vector<db::PageRecord> pages = db::get_all_pages();
    QStringList page_names;
    std::vector<std::int64_t> ids;
    for (const db::PageRecord& page : pages) {
        page_names << qs(page.name);
        ids.push_back(page.id);
    }
    // With no pages, a placeholder is listed while page_ids stays empty, so index 0 fails the
    // bounds check below and reports "Add a page first".
    if (page_names.isEmpty()) page_names << "No pages yet";
    page_ids = std::move(ids);
    dropdown->clear();
    dropdown->addItems(page_names);
    dropdown->setCurrentIndex(0);
}

void AssignCard::show_card() {
    list_pages();
    // Each showing starts with an empty status line and a freshly read page list.
    status_label->setText("");
    pack(parentWidget(), this, Pack().fill().padx(Theme::CARD_PAD_OUTER).pady(Theme::SECTION_GAP, 0));
}

void AssignCard::assign_folder_to_page() {
    // The entry's position, not its name: two pages may share a name.
    const int index = page_var->currentIndex();
    if (index < 0 || index >= static_cast<int>(page_ids.size())) {
        status_label->show_status("Add a page first", Theme::ACCENT_ORANGE);
        return;
    }
    // The folder is trimmed. A missing callback or blank text counts as no folder, and nothing is
    // stored.
    const QString folder = folder_ ? folder_().trimmed() : QString();
    if (folder.isEmpty()) {
        status_label->show_status("No folder to assign", Theme::ACCENT_ORANGE);
        return;
    }
    // Only image_folder changes. For example, with page_ids {4, 9} and index 1, page 9 is updated.
    db::update_page(page_ids[std::size_t(index)], {{"image_folder", folder.toStdString()}});
    status_label->show_status("Folder set for " + page_var->currentText() + "!", Theme::ACCENT_GREEN);
}

}  // namespace larkspire

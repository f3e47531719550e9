// The assign card ("Use as Media Folder") of a source panel: offers the folder that a run has
// just filled to one of the connected pages as its media folder.
#pragma once

#include <QFrame>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QComboBox;

namespace larkspire {

class ThemedLabel;

class AssignCard : public QFrame {
    Q_OBJECT

public:
    // Builds the card hidden, with the pages listed once. `explanation` is the line under the
    // title; "Set Folder" assigns what `folder` gives when pressed.
    AssignCard(const QString& explanation, std::function<QString()> folder, QWidget* parent);

    QComboBox* dropdown = nullptr;  // the page names
    QComboBox* page_var = nullptr;  // the dropdown again: its current index picks from page_ids
    std::vector<std::int64_t> page_ids;   // the page of each dropdown entry, in its order
    ThemedLabel* status_label = nullptr;  // empty when built

    // Lists the pages anew (the first chosen), clears the status and places the card after
    // everything its panel holds.
    void show_card();
    // "Set Folder": stores the folder, without surrounding blanks, as the chosen page's media
    // folder; a missing page or an empty folder is refused with a message.
    void assign_folder_to_page();

private:
    // Lists the pages in the dropdown, or "No pages yet", and keeps the page of each entry.
    void list_pages();

    std::function<QString()> folder_;
};

}  // namespace larkspire

// The themed one-line entry, and filling one from a folder picker.
#pragma once

#include <QLineEdit>
#include <QString>
#include <functional>
#include <optional>

namespace larkspire {

// Entry settings beyond the fixed ones of _styled_entry (which cannot be repeated here).
struct EntrySettings {
    std::optional<Qt::Alignment> justify;
    std::optional<bool> read_only;
    std::optional<int> max_length;
};

// A themed one-line entry in `parent`, not placed. The entry is its own text variable:
// `textvariable` is its starting text, text()/setText()/textChanged read and write it.
QLineEdit* _styled_entry(QWidget* parent, const std::optional<QString>& textvariable = std::nullopt,
                         const std::optional<QString>& placeholder = std::nullopt,
                         std::optional<int> width = std::nullopt,
                         const EntrySettings& further = {});

// Asks `picker` (a folder picker, may be empty) for a folder and writes a picked one into `entry`;
// a cancelled or empty pick leaves the entry as it is.
void pick_folder_into(const std::function<std::optional<QString>()>& picker, QLineEdit* entry);

}  // namespace larkspire

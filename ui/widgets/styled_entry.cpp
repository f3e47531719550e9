#include "ui/widgets/styled_entry.h"

#include <QPalette>

#include "ui/theme.h"

namespace larkspire {

QLineEdit* _styled_entry(QWidget* parent, const std::optional<QString>& textvariable,
                         const std::optional<QString>& placeholder, std::optional<int> width,
                         const EntrySettings& further) {
    auto* entry = new QLineEdit(parent);
    if (textvariable) entry->setText(*textvariable);
    if (placeholder) entry->setPlaceholderText(*placeholder);
    if (width) entry->setFixedWidth(*width);
    entry->setFixedHeight(Theme::INPUT_HEIGHT);
    // Text and placeholder colours come from the palette: a colour in the style sheet would
    // also colour the placeholder (at half strength).
    QPalette palette = entry->palette();
    palette.setColor(QPalette::Text, QColor(Theme::TEXT_PRIMARY));
    palette.setColor(QPalette::PlaceholderText, QColor(Theme::TEXT_TERTIARY));
    entry->setPalette(palette);
    // Border width 2 is the toolkit's default for entries; the focus ring takes its place.
    entry->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; border: 2px solid %2;"
                                        " border-radius: %3px; padding: 0 6px; %4 }"
                                        " QLineEdit:focus { border: %5px solid %6; }")
                             .arg(Theme::BG_INPUT)
                             .arg(Theme::BORDER_SUBTLE)
                             .arg(Theme::INPUT_CORNER)
                             .arg(Theme::FONT_BODY.css())
                             .arg(Theme::FOCUS_RING_WIDTH)
                             .arg(Theme::FOCUS_RING));
    if (further.justify) entry->setAlignment(*further.justify);
    if (further.read_only) entry->setReadOnly(*further.read_only);
    if (further.max_length) entry->setMaxLength(*further.max_length);
    return entry;
}

void pick_folder_into(const std::function<std::optional<QString>()>& picker, QLineEdit* entry) {
    const std::optional<QString> folder = picker ? picker() : std::nullopt;
    if (folder && !folder->isEmpty()) entry->setText(*folder);
}

}  // namespace larkspire

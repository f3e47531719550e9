// Texts from the user or a service shown as written where the toolkit would read marks or
// markup in them: "&" in button texts, rich text guessed in tooltips.
#pragma once

#include <QString>

class QWidget;

namespace larkspire {

// `text` as the text of a button or check box: every "&" is shown and none marks a shortcut.
QString button_text(const QString& text);
// What a button or check box shows of a text made by button_text.
QString shown_button_text(const QString& text);

// Gives `widget` a tooltip that shows `text` as written, also when it looks like markup, and
// `text` as its accessible description; an empty text removes both.
void set_plain_tool_tip(QWidget* widget, const QString& text);

}  // namespace larkspire

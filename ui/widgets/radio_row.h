// Radio buttons bound to a text variable.
#pragma once

#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

namespace larkspire {

class TextVar;

// A row of radio buttons bound to `var` ((label, value) pairs, side by side from the left with
// 20 after each). A click writes the variable; a write checks the matching button (none when
// no button has that value).
QWidget* radio_row(QWidget* parent, TextVar* var,
                   const std::vector<std::pair<QString, QString>>& choices);

// The style sheet of those radio buttons; the keyboard focus rings the indicator.
QString radio_button_style();

}  // namespace larkspire

// Style-sheet pieces shared by the themed widgets.
#pragma once

#include <QString>

#include "ui/theme.h"

namespace larkspire {

// A colour for a style sheet: "#rrggbbaa" becomes rgba(...); others stay as they are.
QString css_color(const QString& color);

// Style-sheet rules for the drop-down list of a QComboBox: fill, hovered entry, text, font.
QString option_list_css(const QString& list, const QString& list_hover, const QString& text,
                        const FontSpec& font);

// Style-sheet rules for the scroll bars of `orientations`: a 12-pixel track in `track`, a round
// handle in `handle` (`handle_hover` under the pointer), no arrow buttons.
QString scroll_bar_css(const QString& track, const QString& handle, const QString& handle_hover,
                       Qt::Orientations orientations = Qt::Vertical);

}  // namespace larkspire

#include "ui/widgets/style_sheet.h"

namespace larkspire {

QString css_color(const QString& color) {
    // Qt style sheets read "#aarrggbb"; colours here are written "#rrggbbaa".
    if (color.size() == 9 && color.startsWith('#')) {
        bool ok = false;
        const uint v = color.mid(1).toUInt(&ok, 16);
        if (ok) {
            return QStringLiteral("rgba(%1, %2, %3, %4)")
                .arg((v >> 24) & 0xff).arg((v >> 16) & 0xff).arg((v >> 8) & 0xff).arg(v & 0xff);
        }
    }
    return color;
}

QString option_list_css(const QString& list, const QString& list_hover, const QString& text,
                        const FontSpec& font) {
    // The list draws its entries as menu items of the combo box, which take the hover colour
    // from the combo box's own selection colour; the view's is for a plain list.
    return QStringLiteral(
               " QComboBox { selection-background-color: %2; selection-color: %3; }"
               " QComboBox QAbstractItemView { background-color: %1; color: %3; border: none;"
               " outline: none; selection-background-color: %2; selection-color: %3; %4 }")
        .arg(css_color(list), css_color(list_hover), css_color(text), font.css());
}

}  // namespace larkspire

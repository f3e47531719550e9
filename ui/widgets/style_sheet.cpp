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

QString scroll_bar_css(const QString& track, const QString& handle, const QString& handle_hover,
                       Qt::Orientations orientations) {
    QString css;
    for (const Qt::Orientation o : {Qt::Vertical, Qt::Horizontal}) {
        if (!orientations.testFlag(o)) continue;
        const bool vertical = o == Qt::Vertical;
        css += QStringLiteral(
                   " QScrollBar:%1 { background: %4; %2: 12px; margin: 0; border: none; }"
                   " QScrollBar::handle:%1 { background: %5; border-radius: 6px; min-%3: 24px; }"
                   " QScrollBar::handle:%1:hover { background: %6; }"
                   " QScrollBar::add-line:%1, QScrollBar::sub-line:%1 { %3: 0; }"
                   " QScrollBar::add-page:%1, QScrollBar::sub-page:%1 { background: none; }")
                   .arg(vertical ? "vertical" : "horizontal", vertical ? "width" : "height",
                        vertical ? "height" : "width", css_color(track), css_color(handle),
                        css_color(handle_hover));
    }
    return css;
}

}  // namespace larkspire

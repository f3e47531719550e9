#include "ui/widgets/option_menu.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "ui/widgets/style_sheet.h"

namespace larkspire {

OptionMenu::OptionMenu(const QStringList& choices, const QString& value, const Look& look,
                       QWidget* parent)
    : QComboBox(parent) {
    addItems(choices);
    setMaxVisibleItems(12);
    setFixedHeight(look.height);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(
        QStringLiteral(
            "QComboBox { background-color: %1; color: %2; border: none; border-radius: %3px;"
            " padding: 0 4px 0 10px; %4 }"
            " QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right;"
            " width: 22px; background-color: %5; border-top-right-radius: %3px;"
            " border-bottom-right-radius: %3px; }"
            " QComboBox::drop-down:hover { background-color: %6; }"
            " QComboBox::down-arrow { width: 0; height: 0; border-left: 4px solid %5;"
            " border-right: 4px solid %5; border-top: 5px solid %2; }"
            " QComboBox::down-arrow:hover { border-left-color: %6; border-right-color: %6; }")
            .arg(css_color(look.field), css_color(look.text))
            .arg(look.corner_radius)
            .arg(look.font.css(), css_color(look.arrow), css_color(look.arrow_hover)) +
        option_list_css(look.list, look.list_hover, look.text, look.font));
    connect(this, &QComboBox::activated, this, [this](int index) { set_value(itemText(index)); });
    set_value(value);
}

void OptionMenu::set_value(const QString& value) {
    value_ = value;
    setCurrentIndex(findText(value, Qt::MatchExactly));
    update();
    emit value_changed(value_);
}

void OptionMenu::paintEvent(QPaintEvent*) {
    // As QComboBox paints itself, with the value in place of the current item's text.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = value_;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

OptionMenu::Look dropdown_style() {
    return {.field = Theme::BG_INPUT,
            .arrow = Theme::BG_HOVER,
            .arrow_hover = Theme::ACCENT_BLUE,
            .list = Theme::BG_SURFACE,
            .list_hover = Theme::BG_HOVER,
            .text = Theme::TEXT_PRIMARY,
            .font = Theme::FONT_BODY,
            .corner_radius = Theme::INPUT_CORNER,
            .height = Theme::INPUT_HEIGHT};
}

}  // namespace larkspire

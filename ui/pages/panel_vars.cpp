/*
 * Holds the small bindable pieces of the settings panel. TextVar stores one string and emits
 * changed on every set. OptionMenu keeps its own value_ apart from the combo box's current item: a
 * user's pick goes through set_value, which selects the matching item, repaints and emits
 * value_changed, and paintEvent draws value_ in place of the item text. radio_row ties radio
 * buttons to a TextVar both ways, so a click writes the variable and every write rechecks the
 * buttons. dropdown_style gathers the theme's colours into a Look.
 */
#include "ui/pages/panel_vars.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "ui/pack.h"
#include "ui/widgets.h"

namespace larkspire {

TextVar::TextVar(const QString& value, QObject* parent) : QObject(parent), value_(value) {}

void TextVar::set(const QString& value) {
    value_ = value;
    emit changed(value_);
}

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
    // activated comes only from the user's choice, not from setCurrentIndex, so set_value calling
    // setCurrentIndex does not loop back here.
    connect(this, &QComboBox::activated, this, [this](int index) { set_value(itemText(index)); });
    // Nothing can be connected yet, so this value_changed reaches no listener; the value only
    // takes effect for painting and value().
    set_value(value);
}

void OptionMenu::set_value(const QString& value) {
    value_ = value;
    // A value among no choices, such as "07", gives findText -1, which leaves no current item;
    // paintEvent still shows value_.
    setCurrentIndex(findText(value, Qt::MatchExactly));
    // The index may stay the same (for example -1 to -1) while value_ changes, and no repaint
    // would follow without this.
    update();
    emit value_changed(value_);
}

void OptionMenu::paintEvent(QPaintEvent*) {
    // As QComboBox paints itself, with the value in place of the current item's text.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Overrides the item text that initStyleOption filled in, so the label drawn below shows
    // value_ even with no current item.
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

QWidget* radio_row(QWidget* parent, TextVar* var,
                   const std::vector<std::pair<QString, QString>>& choices) {
    auto* row = new QWidget(parent);
    stack(row, Qt::Horizontal);
    auto* group = new QButtonGroup(row);
    group->setExclusive(false);  // so a value outside the choices can leave all unchecked
    const QString style =
        QStringLiteral(
            "QRadioButton { color: %1; background: transparent; spacing: 6px; %2 }"
            " QRadioButton::indicator { width: 16px; height: 16px; border-radius: 11px;"
            " border: 3px solid %3; background: transparent; }"
            " QRadioButton::indicator:hover { border-color: %4; }"
            " QRadioButton::indicator:checked { border: 6px solid %4; width: 10px; height: 10px;"
            " background: %5; }")
            .arg(Theme::TEXT_PRIMARY, Theme::FONT_BODY.css(), Theme::BORDER_SUBTLE,
                 Theme::ACCENT_BLUE, Theme::BG_SURFACE);
    for (const auto& [text, value] : choices) {
        auto* radio = new QRadioButton(text, row);
        radio->setStyleSheet(style);
        radio->setCursor(Qt::PointingHandCursor);
        // The value kept on each button is what show_value compares with the variable.
        radio->setProperty("value", value);
        group->addButton(radio);
        pack(row, radio, Pack().padx(0, 20));
        // The write emits changed, so show_value sets the checked states from the value, whatever
        // the click itself did to the button.
        QObject::connect(radio, &QRadioButton::clicked, var,
                         [var, value] { run_guarded([&] { var->set(value); }); });
    }
    auto show_value = [group](const QString& value) {
        for (QAbstractButton* b : group->buttons()) b->setChecked(b->property("value") == value);
    };
    // The initial value is never announced by changed, so it is shown here once.
    show_value(var->get());
    // With row as the context the connection ends when the row is destroyed, and group, a child of
    // row, lives as long as the connection.
    QObject::connect(var, &TextVar::changed, row, show_value);
    return row;
}

}  // namespace larkspire

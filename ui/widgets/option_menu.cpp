#include "ui/widgets/option_menu.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

#include "ui/widgets/accessible.h"
#include "ui/widgets/announcer.h"
#include "ui/widgets/style_sheet.h"

namespace larkspire {

namespace {

QString menu_css(const OptionMenu::Look& look) {
    QString css = QStringLiteral(
                      "QComboBox { background-color: %1; color: %2; border: none; border-radius: %3px;"
                      " padding: 0 %7px 0 %8px; %4 }"
                      " QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right;"
                      " width: %9px; background-color: %5; border-top-right-radius: %3px;"
                      " border-bottom-right-radius: %3px; }"
                      " QComboBox::drop-down:hover { background-color: %6; }")
                      .arg(css_color(look.field), css_color(look.text))
                      .arg(look.corner_radius)
                      .arg(look.font.css(), css_color(look.arrow), css_color(look.arrow_hover))
                      .arg(look.padding_right)
                      .arg(look.padding_left)
                      .arg(look.arrow_width);
    // The focus ring takes padding on both sides, so the text stays where it is; the arrow
    // button moves inside it.
    const int ring = Theme::FOCUS_RING_WIDTH;
    css += QStringLiteral(" QComboBox:focus { border: %1px solid %2; padding: 0 %3px 0 %4px; }")
               .arg(ring)
               .arg(Theme::FOCUS_RING)
               .arg(std::max(0, look.padding_right - ring))
               .arg(std::max(0, look.padding_left - ring));
    if (look.arrow_mark == OptionMenu::ArrowMark::Sheet) {
        css += QStringLiteral(
                   " QComboBox::down-arrow { width: 0; height: 0; border-left: 4px solid %1;"
                   " border-right: 4px solid %1; border-top: 5px solid %2; }"
                   " QComboBox::down-arrow:hover { border-left-color: %3; border-right-color: %3; }")
                   .arg(css_color(look.arrow), css_color(look.text), css_color(look.arrow_hover));
    }
    return css + option_list_css(look.list, look.list_hover, look.text, look.font);
}

// What a screen reader is told of an option menu: its purpose and its value in its name ("Hour,
// 11"; Qt's AT-SPI bridge passes on no value text), and its value, also a value that is none of
// the choices.
class AccessibleOptionMenu final : public QAccessibleWidget {
public:
    explicit AccessibleOptionMenu(OptionMenu* menu) : QAccessibleWidget(menu, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        const QString value = menu()->value();
        if (t == QAccessible::Value) return value;
        const QString text = QAccessibleWidget::text(t);
        if (t != QAccessible::Name || value.isEmpty()) return text;
        return text.isEmpty() ? value : text + ", " + value;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = menu()->view()->isVisible();
        return s;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) {
            QAccessibleWidget::doAction(action);
        } else if (menu()->view()->isVisible()) {
            menu()->hidePopup();
        } else {
            menu()->showPopup();
        }
    }

private:
    OptionMenu* menu() const { return static_cast<OptionMenu*>(widget()); }
};

}  // namespace

OptionMenu::OptionMenu(const QStringList& choices, const QString& value, const Look& look, QWidget* parent)
    : QComboBox(parent), look_(look) {
    install_accessible<OptionMenu, AccessibleOptionMenu>();
    addItems(choices);
    setMaxVisibleItems(look.visible_items);
    setFixedHeight(look.height);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(menu_css(look));
    // The entry picked, by its position: two entries may show the same text.
    connect(this, &QComboBox::activated, this, [this](int index) { take(itemText(index)); });
    // A current entry chosen in code (a list filled anew, a text set) is the value too.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!setting_) take(index < 0 ? QString() : itemText(index));
    });
    set_value(value);
}

void OptionMenu::set_value(const QString& value) {
    setting_ = true;
    setCurrentIndex(findText(value, Qt::MatchExactly));
    setting_ = false;
    show_value(value);
}

void OptionMenu::take(const QString& value) {
    if (value != value_) show_value(value);
}

void OptionMenu::show_value(const QString& value) {
    value_ = value;
    update();
    // A screen reader reads the value in the menu's name anew.
    QAccessibleValueChangeEvent event(this, value_);
    QAccessible::updateAccessibility(&event);
    emit value_changed(value_);
}

void OptionMenu::keyPressEvent(QKeyEvent* event) {
    const QString before = value_;
    QComboBox::keyPressEvent(event);
    speak_change(before);
}

void OptionMenu::wheelEvent(QWheelEvent* event) {
    const QString before = value_;
    QComboBox::wheelEvent(event);
    speak_change(before);
}

void OptionMenu::speak_change(const QString& before) {
    // A value picked from the list is heard as the focus comes back to the menu; one changed
    // while the list is closed is spoken here.
    if (value_ != before) announce(this, value_);
}

void OptionMenu::paintEvent(QPaintEvent*) {
    {
        // As QComboBox paints itself, with the value in place of the current item's text.
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        option.currentText = value_;
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
    if (look_.arrow_mark == ArrowMark::Painted) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(look_.text));
        // Centred on the arrow button, wherever the focus ring puts it.
        QStyleOptionComboBox option;
        initStyleOption(&option);
        const QRect button =
            style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
        const QPointF c(button.x() + button.width() / 2.0, button.y() + button.height() / 2.0 + 1);
        const QPointF arrow[] = {c + QPointF(-4.5, -2.5), c + QPointF(4.5, -2.5), c + QPointF(0, 2.5)};
        p.drawPolygon(arrow, 3);
    }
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

OptionMenu* themed_option_menu(QWidget* parent, const QStringList& values, int width) {
    OptionMenu::Look look = dropdown_style();
    look.padding_left = look.padding_right = 8;
    look.arrow_width = 28;
    look.arrow_mark = OptionMenu::ArrowMark::Painted;
    look.visible_items = 10;
    auto* menu = new OptionMenu(values, values.value(0), look, parent);
    menu->setFixedWidth(width);
    return menu;
}

}  // namespace larkspire

/*
 * Builds the shared dropdown. themed_option_menu makes a ThemedOptionMenu with a fixed size, a
 * pointing cursor and a style sheet whose drop-down strip is ARROW_BUTTON_WIDTH wide. paintEvent
 * then draws a filled triangle centred on that same strip.
 */
#include "ui/widgets/themed_option_menu.h"

#include <QPainter>

#include "ui/theme.h"
#include "ui/widgets/style_sheet.h"

namespace larkspire {

namespace {
// Used by both the style sheet's drop-down width and the painted arrow's centre, so changing it
// moves both.
constexpr int ARROW_BUTTON_WIDTH = 28;
}  // namespace

QComboBox* themed_option_menu(QWidget* parent, const QStringList& values, int width) {
    auto* menu = new ThemedOptionMenu(parent);
    menu->addItems(values);
    menu->setFixedWidth(width);
    menu->setFixedHeight(Theme::INPUT_HEIGHT);
    menu->setCursor(Qt::PointingHandCursor);
    // Each arg call fills the lowest-numbered markers still left, so the final one, the arrow
    // width, lands in %9.
    menu->setStyleSheet(
        QStringLiteral("QComboBox { background-color: %1; color: %2; border: none; border-radius: %3px;"
                       " padding: 0 8px; %4 }"
                       " QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right;"
                       " width: %9px; background-color: %5; border-top-right-radius: %3px;"
                       " border-bottom-right-radius: %3px; }"
                       " QComboBox::drop-down:hover { background-color: %6; }")
            .arg(Theme::BG_INPUT, Theme::TEXT_PRIMARY)
            .arg(Theme::INPUT_CORNER)
            .arg(Theme::FONT_BODY.css(), Theme::BG_HOVER, Theme::ACCENT_BLUE)
            .arg(ARROW_BUTTON_WIDTH) +
        option_list_css(Theme::BG_SURFACE, Theme::BG_HOVER, Theme::TEXT_PRIMARY, Theme::FONT_BODY));
    return menu;
}

void ThemedOptionMenu::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(Theme::TEXT_PRIMARY));
    // Centre of the arrow strip, moved one pixel down. For example, a 200 by 30 menu gives (186,
    // 16).
    const QPointF c(width() - ARROW_BUTTON_WIDTH / 2.0, height() / 2.0 + 1);
    const QPointF arrow[] = {c + QPointF(-4.5, -2.5), c + QPointF(4.5, -2.5), c + QPointF(0, 2.5)};
    p.drawPolygon(arrow, 3);
}

}  // namespace larkspire

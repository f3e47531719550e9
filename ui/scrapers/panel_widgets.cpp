/*
 * Implements the themed widgets. Labels restyle through style_label whenever their colour is set,
 * and once given a wrap length they report sizes clipped to it. The check box and the option menu
 * paint their own box, tick and arrow on top of, or in place of, Qt's drawing. The progress
 * helpers map a 0..1 fraction onto BAR_STEPS integer steps. The anonymous constants are shared by
 * sizeHint and paintEvent of the check box, and by the option menu's stylesheet and its arrow
 * painter, so each pair must change together.
 */
#include "ui/scrapers/panel_widgets.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/widgets.h"

namespace larkspire {

namespace {
// Check box geometry in pixels. The tick points in paintEvent are hand-placed for a 24-pixel box,
// so they must move if BOX_SIZE changes.
constexpr int BOX_SIZE = 24;
constexpr int BOX_CORNER = 6;
constexpr int BOX_BORDER = 3;
constexpr int BOX_TEXT_GAP = 6;
// Serves both as the stylesheet's drop-down subcontrol width and as the span the painted arrow is
// centred in.
constexpr int ARROW_BUTTON_WIDTH = 28;
}  // namespace

ThemedLabel::ThemedLabel(const QString& text, const QString& color, const FontSpec& font, QWidget* parent)
    : QLabel(text, parent), font_(font) {
    // Texts from outside (titles, page names, error texts) are shown as given, never as markup.
    setTextFormat(Qt::PlainText);
    // set_color applies the font as well, so construction and later colour changes share one
    // styling path.
    set_color(color);
}

void ThemedLabel::set_color(const QString& color) {
    color_ = color;
    // The colour is stored before styling so that color() reads back exactly what was last
    // applied.
    style_label(this, font_, color_);
}

void ThemedLabel::set_wrap_length(int pixels) {
    // Word wrap must be on for QLabel to compute a wrapped height. The maximum width keeps layouts
    // from stretching the label past the wrap length.
    wrap_length_ = pixels;
    setWordWrap(true);
    setMaximumWidth(pixels);
}

int ThemedLabel::heightForWidth(int width) const {
    // Measures at the width the label will actually use: offered 800 with a wrap of 500, the
    // height is that of the text wrapped at 500.
    return QLabel::heightForWidth(wrap_length_ > 0 ? std::min(width, wrap_length_) : width);
}

QSize ThemedLabel::sizeHint() const {
    // A label with no wrap length keeps QLabel's own sizing.
    if (wrap_length_ <= 0) return QLabel::sizeHint();
    // As wide as the text up to the wrap length, as high as the wrapped lines.
    const int natural = QFontMetrics(font_.qfont()).horizontalAdvance(text()) + 1;
    const int width = std::min(natural, wrap_length_);
    return {width, heightForWidth(width)};
}

QSize ThemedLabel::minimumSizeHint() const {
    // A wrapping label will not shrink below its hint, so layouts cannot squeeze it into more
    // lines than the hint allows for.
    return wrap_length_ > 0 ? sizeHint() : QLabel::minimumSizeHint();
}

ThemedCheckBox::ThemedCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    // WA_Hover makes Qt repaint on hover enter and leave, which the underMouse() fill in
    // paintEvent depends on.
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFont(Theme::FONT_BODY.qfont());
}

QSize ThemedCheckBox::sizeHint() const {
    const QFontMetrics metrics(Theme::FONT_BODY.qfont());
    // Width is the box, the gap, the text advance and 2 px. Height is the taller of the box and
    // one text line.
    return {BOX_SIZE + BOX_TEXT_GAP + metrics.horizontalAdvance(text()) + 2,
            std::max(BOX_SIZE, metrics.height())};
}

void ThemedCheckBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centres the box vertically: a 30-px-high widget puts its top at 3.
    const QRectF box(0, (height() - BOX_SIZE) / 2.0, BOX_SIZE, BOX_SIZE);
    // Hovering fills an unticked box with the accent too. The tick alone tells checked from
    // hovered.
    const bool filled = isChecked() || underMouse();
    QPainterPath outline;
    outline.addRoundedRect(box, BOX_CORNER, BOX_CORNER);
    if (filled) {
        // The hover colour is the box colour itself.
        p.fillPath(outline, QColor(Theme::ACCENT_BLUE));
    } else {
        QPainterPath inner;
        // The inner rect shrinks 3 px on each side and its radius drops from 6 to 3, so the ring
        // left by the subtraction keeps an even 3-px width around the corners.
        inner.addRoundedRect(box.adjusted(BOX_BORDER, BOX_BORDER, -BOX_BORDER, -BOX_BORDER),
                             BOX_CORNER - BOX_BORDER, BOX_CORNER - BOX_BORDER);
        p.fillPath(outline.subtracted(inner), QColor(Theme::BORDER_SUBTLE));
    }
    if (isChecked()) {
        QPen pen(QColor("#ffffff"), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        const QPointF o = box.topLeft();
        // The points are offsets from the box's top-left and form a short down-stroke, then a long
        // up-stroke inside the 24-px box.
        const QPointF tick[] = {o + QPointF(6.5, 12.5), o + QPointF(10.5, 16.5), o + QPointF(17.5, 8)};
        p.drawPolyline(tick, 3);
    }
    // The label text dims to the tertiary colour when the box is disabled; the box itself is drawn
    // the same either way.
    p.setPen(QColor(isEnabled() ? Theme::TEXT_PRIMARY : Theme::TEXT_TERTIARY));
    p.setFont(Theme::FONT_BODY.qfont());
    // The text rect starts after the box and gap and spans the rest of the width.
    p.drawText(QRect(BOX_SIZE + BOX_TEXT_GAP, 0, width() - BOX_SIZE - BOX_TEXT_GAP, height()),
               Qt::AlignLeft | Qt::AlignVCenter, text());
}

QComboBox* themed_option_menu(QWidget* parent, const QStringList& values, int width) {
    auto* menu = new ThemedOptionMenu(parent);
    menu->addItems(values);
    menu->setFixedWidth(width);
    menu->setFixedHeight(Theme::INPUT_HEIGHT);
    menu->setCursor(Qt::PointingHandCursor);
    // QString::arg replaces the lowest-numbered markers still present. So .arg(BG_INPUT,
    // TEXT_PRIMARY) fills %1 and %2, INPUT_CORNER fills every %3, the next three fill %4 to %6,
    // and ARROW_BUTTON_WIDTH fills %9, the only marker left. option_list_css is appended after all
    // the arg calls, so its text is never scanned for markers.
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
    // The base class paints the frame and the current text first; the triangle is then drawn over
    // the drop-down area.
    QComboBox::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(Theme::TEXT_PRIMARY));
    // The triangle is centred in the arrow button, 1 px below the middle. It points down, 9 px
    // wide and 5 px tall.
    const QPointF c(width() - ARROW_BUTTON_WIDTH / 2.0, height() / 2.0 + 1);
    const QPointF arrow[] = {c + QPointF(-4.5, -2.5), c + QPointF(4.5, -2.5), c + QPointF(0, 2.5)};
    p.drawPolygon(arrow, 3);
}

QProgressBar* themed_progress_bar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    // 1000 integer steps give the 0..1 fraction a resolution of 0.1%.
    bar->setRange(0, BAR_STEPS);
    bar->setTextVisible(false);
    bar->setFixedHeight(Theme::PROGRESS_HEIGHT);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: %3px; }"
                                      " QProgressBar::chunk { background-color: %2; border-radius: %3px; }")
                           .arg(Theme::PROGRESS_BG, Theme::PROGRESS_FILL)
                           .arg(Theme::PROGRESS_CORNER));
    // Goes through set_bar_fraction so the start value follows the same mapping as every later
    // update.
    set_bar_fraction(bar, 0);
    return bar;
}

void set_bar_fraction(QProgressBar* bar, double fraction) {
    // Clamps, then rounds to the nearest step: 0.4567 gives 457, 1.3 gives 1000 and -0.2 gives 0.
    bar->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * BAR_STEPS)));
}

}  // namespace larkspire

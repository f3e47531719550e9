/*
 * Draws check boxes with a custom box through a per-widget proxy of Fusion. LookStyle answers the
 * box size and label spacing from its CheckBoxLook and sends the check-box indicator to paint_box;
 * other elements go to Fusion. ThemedCheckBox owns that style and takes font and palette from the
 * look. When snug, it sizes itself to box, gap and label and takes a press anywhere in its rect.
 * paintEvent draws CE_CheckBox through the widget's own style, so these overrides are used.
 */
#include "ui/widgets/themed_check_box.h"

#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QStylePainter>
#include <algorithm>

#include "ui/widgets/plain_text.h"

namespace larkspire {

namespace {

void paint_box(QPainter& p, const QRect& square, QStyle::State state, const CheckBoxLook& look) {
    const bool checked = state & QStyle::State_On;
    const bool hover = state & QStyle::State_MouseOver;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(square).adjusted(look.inset, look.inset, -look.inset, -look.inset);
    const auto fill = [&](const char* color) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(color));
        p.drawRoundedRect(box, look.corner, look.corner);
    };
    // A checked box, or a hovered one whose hover covers the border, is one solid rounded fill
    // with no border drawn.
    if (checked || (hover && look.hover_covers_border)) {
        fill(checked ? look.fill : look.hover);
    } else if (look.border_on_edge) {
        // The pen is centred on the box's edge, so half the border lies outside the box: with
        // border 3, 1.5 pixels outside.
        p.setPen(QPen(QColor(look.border_color), look.border));
        p.setBrush(hover ? QColor(look.hover) : QColor(Qt::transparent));
        p.drawRoundedRect(box, look.corner, look.corner);
    } else {
        // With the border inside, the hover fill goes under it and the border ring is drawn on
        // top.
        if (hover) fill(look.hover);
        QPainterPath outline, inner;
        outline.addRoundedRect(box, look.corner, look.corner);
        const qreal b = look.border;
        // The inner radius shrinks by the border so the ring keeps an even width: corner 6, border
        // 3 gives radius 3 on a box 6 smaller each way.
        inner.addRoundedRect(box.adjusted(b, b, -b, -b), look.corner - b, look.corner - b);
        p.fillPath(outline.subtracted(inner), QColor(look.border_color));
    }
    if (state & QStyle::State_HasFocus) {
        // The focus ring at the inside of the box's outer edge.
        const qreal out = look.border_on_edge && !checked ? look.border / 2 : 0;
        const qreal half = Theme::FOCUS_RING_WIDTH / 2.0;
        // The pen is centred half a ring width inside, so its outer edge meets the box edge. With
        // a straddling border, out moves it to the border's outer edge: ring 2 and border 3 give
        // an expansion of 0.5 and a radius of 6 + 1.5 - 1 = 6.5.
        const QRectF ring = box.adjusted(half - out, half - out, out - half, out - half);
        p.setPen(QPen(QColor(Theme::FOCUS_RING), Theme::FOCUS_RING_WIDTH));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(ring, look.corner + out - half, look.corner + out - half);
    }
    if (checked) {
        p.setPen(QPen(QColor("#ffffff"), look.tick_width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = box.center();
        const QPointF tick[] = {c + look.tick[0], c + look.tick[1], c + look.tick[2]};
        p.drawPolyline(tick, 3);
    }
    // restore drops this function's pen, brush and antialiasing before the style draws the label.
    p.restore();
}

// The style of one themed check box: its look's box and spacing; the rest as Fusion has it.
class LookStyle final : public QProxyStyle {
public:
    LookStyle(const CheckBoxLook& look, QObject* owner)
        : QProxyStyle(QStyleFactory::create("Fusion")), look_(look) {
        setParent(owner);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight) return look_.box;
        // Counted from the square's last column.
        if (metric == PM_CheckBoxLabelSpacing) return look_.label_gap + 1;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_IndicatorCheckBox) {
            paint_box(*painter, option->rect, option->state, look_);
        } else if (element != PE_FrameFocusRect || look_.focus_frame) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
        }
    }

private:
    const CheckBoxLook look_;
};

}  // namespace

ThemedCheckBox::ThemedCheckBox(const QString& text, QWidget* parent, const CheckBoxLook& look)
    : QCheckBox(button_text(text), parent), look_(look) {
    // The style is a child of the box, so it is deleted with it.
    setStyle(new LookStyle(look, this));
    setCursor(Qt::PointingHandCursor);
    // WA_Hover makes the box repaint as the pointer enters and leaves, so the hover colour appears
    // and goes.
    setAttribute(Qt::WA_Hover);
    setFont(look.font.qfont());
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, QColor(look.text));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(look.disabled_text));
    setPalette(palette);
}

void ThemedCheckBox::setText(const QString& text) { QCheckBox::setText(button_text(text)); }

QSize ThemedCheckBox::sizeHint() const {
    if (!look_.snug) return QCheckBox::sizeHint();
    // Width is box + gap + text width + 2, height the larger of box and line: box 24, gap 6 and 60
    // pixels of text give 92.
    const QFontMetrics metrics(look_.font.qfont());
    return {look_.box + look_.label_gap + metrics.horizontalAdvance(shown_button_text(text())) + 2,
            std::max(look_.box, metrics.height())};
}

bool ThemedCheckBox::hitButton(const QPoint& pos) const {
    // When snug, any point of the rect toggles the box; otherwise the style's own test of box and
    // label decides.
    return look_.snug ? rect().contains(pos) : QCheckBox::hitButton(pos);
}

void ThemedCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The option carries the box's state, hover and focus, so LookStyle's paint_box sees them.
    p.drawControl(QStyle::CE_CheckBox, option);
}

}  // namespace larkspire

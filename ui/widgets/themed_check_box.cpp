#include "ui/widgets/themed_check_box.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/theme.h"

namespace larkspire {

namespace {
constexpr int BOX_SIZE = 24;
constexpr int BOX_CORNER = 6;
constexpr int BOX_BORDER = 3;
constexpr int BOX_TEXT_GAP = 6;
}  // namespace

ThemedCheckBox::ThemedCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFont(Theme::FONT_BODY.qfont());
}

QSize ThemedCheckBox::sizeHint() const {
    const QFontMetrics metrics(Theme::FONT_BODY.qfont());
    return {BOX_SIZE + BOX_TEXT_GAP + metrics.horizontalAdvance(text()) + 2,
            std::max(BOX_SIZE, metrics.height())};
}

void ThemedCheckBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, (height() - BOX_SIZE) / 2.0, BOX_SIZE, BOX_SIZE);
    const bool filled = isChecked() || underMouse();
    QPainterPath outline;
    outline.addRoundedRect(box, BOX_CORNER, BOX_CORNER);
    if (filled) {
        // The hover colour is the box colour itself.
        p.fillPath(outline, QColor(Theme::ACCENT_BLUE));
    } else {
        QPainterPath inner;
        inner.addRoundedRect(box.adjusted(BOX_BORDER, BOX_BORDER, -BOX_BORDER, -BOX_BORDER),
                             BOX_CORNER - BOX_BORDER, BOX_CORNER - BOX_BORDER);
        p.fillPath(outline.subtracted(inner), QColor(Theme::BORDER_SUBTLE));
    }
    if (isChecked()) {
        QPen pen(QColor("#ffffff"), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        const QPointF o = box.topLeft();
        const QPointF tick[] = {o + QPointF(6.5, 12.5), o + QPointF(10.5, 16.5), o + QPointF(17.5, 8)};
        p.drawPolyline(tick, 3);
    }
    p.setPen(QColor(isEnabled() ? Theme::TEXT_PRIMARY : Theme::TEXT_TERTIARY));
    p.setFont(Theme::FONT_BODY.qfont());
    p.drawText(QRect(BOX_SIZE + BOX_TEXT_GAP, 0, width() - BOX_SIZE - BOX_TEXT_GAP, height()),
               Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace larkspire

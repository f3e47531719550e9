/*
 * Lays out and paints a label that wraps only when it is narrower than its one-line text. fits
 * compares a width with the plain label's one-line hint. When that fails, lay_out breaks the text
 * with a QTextLayout. heightForWidth uses that layout's height, cached by text and inner width.
 * paintEvent lays the text out again for the contents rect and draws the lines vertically centred.
 */
#include "ui/widgets/wrapping_label.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace larkspire {

WrappingLabel::WrappingLabel(const QString& text, const QString& color, const FontSpec& font, QWidget* parent)
    : ThemedLabel(text, color, font, parent) {}

QSize WrappingLabel::sizeHint() const { return QLabel::sizeHint(); }

QSize WrappingLabel::minimumSizeHint() const {
    const QSize one_line = QLabel::sizeHint();
    // Accepts far less width than the text needs: at most eight average characters wide and one
    // line high.
    return {std::min(one_line.width(), 8 * fontMetrics().averageCharWidth()), one_line.height()};
}

bool WrappingLabel::fits(int width) const { return width >= QLabel::sizeHint().width(); }

qreal WrappingLabel::lay_out(QTextLayout& layout, int width) const {
    QString text = this->text();
    // Line separators make QTextLayout end a line there.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(text);
    layout.setFont(font());
    QTextOption option(QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

int WrappingLabel::heightForWidth(int width) const {
    ensurePolished();
    // With room for one line, the plain label's height is used. Wrapped text is measured inside
    // the margins, with at least one pixel of width.
    if (fits(width)) return QLabel::sizeHint().height();
    const QMargins margins = contentsMargins();
    const int inner = std::max(1, width - margins.left() - margins.right());
    if (inner != measured_width_ || text() != measured_text_) {
        QTextLayout layout;
        measured_height_ =
            static_cast<int>(std::ceil(lay_out(layout, inner))) + margins.top() + margins.bottom();
        measured_text_ = text();
        measured_width_ = inner;
    }
    return measured_height_;
}

void WrappingLabel::paintEvent(QPaintEvent* event) {
    if (fits(width())) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect area = contentsRect();
    QTextLayout layout;
    const qreal height = lay_out(layout, area.width());
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    // Centres the wrapped lines vertically. When they are taller than the area, they start at its
    // top.
    const qreal top = area.top() + std::max<qreal>(0, (area.height() - height) / 2);
    layout.draw(&painter, QPointF(area.left(), top));
}

}  // namespace larkspire

/*
 * Draws the label's plain text cut to its current width with a trailing ellipsis: paintEvent draws
 * shown_text, and resizeEvent gives the full text as the tooltip only when the drawn text is cut.
 */
#include "ui/widgets/elided_label.h"

#include <QPainter>
#include <QStyle>

#include "ui/widgets/plain_text.h"

namespace larkspire {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
}

QSize ElidedLabel::minimumSizeHint() const {
    ensurePolished();
    // As narrow as one ellipsis, so a layout may squeeze it; the height stays QLabel's.
    return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")), QLabel::minimumSizeHint().height()};
}

QString ElidedLabel::shown_text() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shown_text(), foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    set_plain_tool_tip(this, shown_text() == text() ? QString() : text());
}

}  // namespace larkspire

#include "ui/widgets/plain_text.h"

#include <QWidget>

namespace larkspire {

QString button_text(const QString& text) {
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString shown_button_text(const QString& text) {
    return QString(text).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

void set_plain_tool_tip(QWidget* widget, const QString& text) {
    widget->setAccessibleDescription(text);
    // A tooltip is read as rich text when it looks like markup: escaped, in a paragraph that
    // keeps blanks and line breaks, it shows the text as a plain one would.
    widget->setToolTip(text.isEmpty()
                           ? QString()
                           : QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(text.toHtmlEscaped()));
}

}  // namespace larkspire

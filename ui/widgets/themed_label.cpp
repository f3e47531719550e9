#include "ui/widgets/themed_label.h"

#include <algorithm>

#include "ui/widgets/announcer.h"
#include "ui/widgets/style_sheet.h"

namespace larkspire {

void style_label(QLabel* label, const FontSpec& font, const QString& color) {
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; %2")
                             .arg(css_color(color), font.css()));
}

QLabel* themed_label(QWidget* parent, const QString& text, const FontSpec& font,
                     const QString& color) {
    auto* label = new QLabel(parent);
    // Names, titles and service texts are shown as written, never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    style_label(label, font, color);
    return label;
}

ThemedLabel::ThemedLabel(const QString& text, const QString& color, const FontSpec& font, QWidget* parent)
    : QLabel(text, parent), font_(font) {
    // Texts from outside (titles, page names, error texts) are shown as given, never as markup.
    setTextFormat(Qt::PlainText);
    set_color(color);
}

void ThemedLabel::set_color(const QString& color) {
    color_ = color;
    style_label(this, font_, color_);
}

void ThemedLabel::show_status(const QString& text, const QString& color) {
    setText(text);
    set_color(color);
    announce(this, text);
}

void ThemedLabel::set_wrap_length(int pixels) {
    wrap_length_ = pixels;
    setWordWrap(true);
    setMaximumWidth(pixels);
}

int ThemedLabel::heightForWidth(int width) const {
    return QLabel::heightForWidth(wrap_length_ > 0 ? std::min(width, wrap_length_) : width);
}

QSize ThemedLabel::sizeHint() const {
    if (wrap_length_ <= 0) return QLabel::sizeHint();
    // As wide as the text up to the wrap length, as high as the wrapped lines.
    const int natural = QFontMetrics(font_.qfont()).horizontalAdvance(text()) + 1;
    const int width = std::min(natural, wrap_length_);
    return {width, heightForWidth(width)};
}

QSize ThemedLabel::minimumSizeHint() const {
    return wrap_length_ > 0 ? sizeHint() : QLabel::minimumSizeHint();
}

}  // namespace larkspire

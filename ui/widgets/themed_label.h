// Themed labels: a plain label given a font and a text colour, and ThemedLabel, whose colour
// is set by name and can be read back.
#pragma once

#include <QLabel>
#include <QString>

#include "ui/theme.h"

namespace larkspire {

// Gives a label a transparent background and the given font and text colour.
void style_label(QLabel* label, const FontSpec& font, const QString& color);
// A plain-text label in `parent`, not placed, styled by style_label.
QLabel* themed_label(QWidget* parent, const QString& text, const FontSpec& font,
                     const QString& color);

// A plain-text label whose text colour and font are set by name and can be read back.
class ThemedLabel : public QLabel {
    Q_OBJECT
public:
    ThemedLabel(const QString& text, const QString& color, const FontSpec& font, QWidget* parent);
    void set_color(const QString& color);
    const QString& color() const { return color_; }
    // As a status line: shows `text` in `color`, and a screen reader speaks it (not an empty
    // one) without the focus moving.
    void show_status(const QString& text, const QString& color);
    // Wraps lines at `pixels`: the label is at most that wide.
    void set_wrap_length(int pixels);
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QString color_;
    FontSpec font_;
    int wrap_length_ = 0;
};

}  // namespace larkspire

// A status line that wraps inside whatever width its row gives it.
#pragma once

#include <QString>

#include "ui/widgets/themed_label.h"

class QTextLayout;

namespace larkspire {

// A plain-text ThemedLabel that breaks its text into lines when its layout gives it less width
// than the text needs: between words, and anywhere inside a word too long for a line (a long
// folder path). It asks for the width of its text and accepts far less, so a long text never
// widens its row; with room for the whole text it is drawn as one line like any label. Wrapped
// lines keep the label's horizontal alignment.
class WrappingLabel : public ThemedLabel {
    Q_OBJECT
public:
    WrappingLabel(const QString& text, const QString& color, const FontSpec& font, QWidget* parent);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // True when the text fits on one line in `width` (the label's outer width).
    bool fits(int width) const;
    // Breaks the text into lines `width` wide; returns the height of the lines.
    qreal lay_out(QTextLayout& layout, int width) const;

    // The last height computed for a wrapped text, by text and width.
    mutable QString measured_text_;
    mutable int measured_width_ = -1;
    mutable int measured_height_ = 0;
};

}  // namespace larkspire

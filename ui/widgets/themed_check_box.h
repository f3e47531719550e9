// The themed check box: a rounded box filled with the accent and ticked when checked, a border
// otherwise, ringed in the theme's focus colour while it has the focus; its look sets the box,
// the border, the hover, the tick and the label.
#pragma once

#include <QCheckBox>
#include <QPointF>
#include <array>

#include "ui/theme.h"

namespace larkspire {

// The defaults are the look of the source panels' captions box.
struct CheckBoxLook {
    int box = 24;      // side of the square the box sits in
    qreal inset = 0;   // from that square to the box's edge
    qreal corner = 6;  // corner radius of the box
    qreal border = 3;  // width of an unticked box's border
    // The border straddles the box's edge; else it lies inside it.
    bool border_on_edge = false;
    const char* fill = Theme::ACCENT_BLUE;  // a ticked box
    const char* border_color = Theme::BORDER_SUBTLE;
    const char* hover = Theme::ACCENT_BLUE;  // an unticked box under the pointer
    bool hover_covers_border = true;         // the hover colour fills the border too
    // The white tick mark: its line, and its three points from the box's centre.
    qreal tick_width = 2.5;
    std::array<QPointF, 3> tick = {QPointF(-5.5, 0.5), QPointF(-1.5, 4.5), QPointF(5.5, -4)};
    const char* text = Theme::TEXT_PRIMARY;
    const char* disabled_text = Theme::TEXT_TERTIARY;
    FontSpec font = Theme::FONT_BODY;
    int label_gap = 6;  // between the square and the label
    // Sized to the square, the gap and the label, and a press anywhere on it toggles it; else
    // sized as a check box of the style, toggled by a press on the box or the label.
    bool snug = true;
    bool focus_frame = false;  // keyboard focus shows the style's frame around the label
};

// Its text is shown as written: an "&" in it is no shortcut mark (text() holds it doubled).
class ThemedCheckBox : public QCheckBox {
    Q_OBJECT
public:
    ThemedCheckBox(const QString& text, QWidget* parent, const CheckBoxLook& look = {});
    // Hides QAbstractButton::setText, which reads "&" as a shortcut mark.
    void setText(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    CheckBoxLook look_;
};

}  // namespace larkspire

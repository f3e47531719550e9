// The themed check box: a rounded box filled with the accent when ticked, a white tick mark.
#pragma once

#include <QCheckBox>

namespace larkspire {

class ThemedCheckBox : public QCheckBox {
    Q_OBJECT
public:
    ThemedCheckBox(const QString& text, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace larkspire

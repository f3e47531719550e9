// A one-line label that gives way when its row is short of room.
#pragma once

#include <QLabel>
#include <QString>

namespace larkspire {

// Shows as much of its text as fits, ending in "…", and then the whole text as its tooltip and
// accessible description.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    ElidedLabel(const QString& text, QWidget* parent);
    QSize minimumSizeHint() const override;
    // The text as drawn at the label's current width.
    QString shown_text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace larkspire

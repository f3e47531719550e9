// Themed widgets of the scraper panels: labels with a named colour, the check box and the option
// menu with the dropdown look; and the determinate progress bar that the settings panel shares.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QString>
#include <QStringList>

#include "ui/theme.h"

namespace larkspire {

// A plain-text label whose text colour and font are set by name and can be read back.
class ThemedLabel : public QLabel {
    Q_OBJECT
public:
    ThemedLabel(const QString& text, const QString& color, const FontSpec& font, QWidget* parent);
    void set_color(const QString& color);
    const QString& color() const { return color_; }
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

// An option menu that draws its arrow on the themed arrow button.
class ThemedOptionMenu : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The themed check box: a rounded box filled with the accent when ticked, a white tick mark.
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

// An option menu with the shared dropdown look, `width` pixels wide.
QComboBox* themed_option_menu(QWidget* parent, const QStringList& values, int width);

// A determinate bar from 0 to 1 (held as 0..BAR_STEPS) with the progress look, set to 0.
inline constexpr int BAR_STEPS = 1000;
QProgressBar* themed_progress_bar(QWidget* parent);
// Sets the bar to a fraction from 0 to 1.
void set_bar_fraction(QProgressBar* bar, double fraction);

}  // namespace larkspire

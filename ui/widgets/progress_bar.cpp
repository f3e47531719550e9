/*
 * Builds a flat themed progress bar and sets it from a fraction: its range runs from 0 to
 * BAR_STEPS, and set_bar_fraction clamps the fraction to 0..1 and rounds it to a step.
 */
#include "ui/widgets/progress_bar.h"

#include <algorithm>
#include <cmath>

#include "ui/theme.h"

namespace larkspire {

QProgressBar* themed_progress_bar(QWidget* parent, const QString& name) {
    auto* bar = new QProgressBar(parent);
    bar->setAccessibleName(name);
    bar->setRange(0, BAR_STEPS);
    bar->setTextVisible(false);
    bar->setFixedHeight(Theme::PROGRESS_HEIGHT);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: %3px; }"
                                      " QProgressBar::chunk { background-color: %2; border-radius: %3px; }")
                           .arg(Theme::PROGRESS_BG, Theme::PROGRESS_FILL)
                           .arg(Theme::PROGRESS_CORNER));
    set_bar_fraction(bar, 0);
    return bar;
}

void set_bar_fraction(QProgressBar* bar, double fraction) {
    // A fraction below 0 shows empty and one above 1 shows full; anything between becomes the
    // nearest whole step.
    bar->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * BAR_STEPS)));
}

}  // namespace larkspire

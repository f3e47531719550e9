// The determinate progress bar of the settings and scraper panels.
#pragma once

#include <QProgressBar>

namespace larkspire {

// A bar from 0 to 1, held as 0..BAR_STEPS, with the progress look, set to 0, named `name` (its
// card's title) for a screen reader.
inline constexpr int BAR_STEPS = 1000;
QProgressBar* themed_progress_bar(QWidget* parent, const QString& name);
// Sets the bar to a fraction from 0 to 1.
void set_bar_fraction(QProgressBar* bar, double fraction);

}  // namespace larkspire

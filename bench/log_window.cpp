// Opening the post log window with 500 logged rows, from the constructor until the window has
// been shown and painted. Prints the median of 20 runs. Goal: under 250 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/db.h"
#include "core/seams.h"
#include "tests/support/test_env.h"
#include "tests/ui/ui_support.h"
#include "ui/app.h"
#include "ui/pages/log_window.h"

using namespace larkspire;

// Times 20 openings of the log window against a database that holds more rows than the window
// shows.
int main(int argc, char** argv) {
    // Uses a temporary home, so init_db and every page and row below land there.
    testsupport::TempHome home;
    testsupport::use_platform_or_offscreen();
    QApplication qt(argc, argv);
    db::init_db();
    const auto page_id = db::add_page("Benchmark Page", "1", "token");
    std::vector<testsupport::LoggedRow> rows;
    for (int i = 0; i < 600; ++i) {
        // Rows where i % 9 == 4 (4, 13, 22, ... 598: 67 of them) are failed and have no post id.
        const bool failed = i % 9 == 4;
        rows.push_back({"IMG_2024_summer_vacation_photo_" + std::to_string(i) + ".jpg",
                        "When you finally understand the meme, number " + std::to_string(i),
                        "2030-03-10T11:45:00-05:00",
                        failed ? std::nullopt : std::optional<std::string>("1029384756_" + std::to_string(1000000000 + i)),
                        failed ? "failed" : "scheduled"});
    }
    testsupport::log_rows(page_id, rows);

    // Turned off before App is built, so no version check runs during the timing.
    seams::set_version_check(false);
    App app;
    app.show();
    // The main window is shown and its events handled once, so its own start-up stays out of the
    // timed runs.
    QApplication::processEvents();
    const db::PageRecord page = *db::get_page(page_id);

    std::vector<double> times;
    // 21 runs with the first one dropped leaves 20 times. After sorting, index 10 is the upper
    // middle.
    for (int run = 0; run < 21; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto* window = new LogWindow(&app, page);
        // repaint paints at once instead of waiting to be scheduled, so the paint falls inside the
        // timer.
        window->repaint();  // laid out and painted once
        QApplication::processEvents();
        const double ms = timer.nsecsElapsed() / 1e6;
        // A wrong row count stops the benchmark, because a time for a different table size would
        // mislead.
        if (window->table->rowCount() != 500) {
            std::fprintf(stderr, "expected 500 rows, got %d\n", window->table->rowCount());
            return 1;
        }
        if (run > 0) times.push_back(ms);  // the first run warms fonts and styles
        window->close();
        QApplication::processEvents();
        // Delivers pending deferred deletions before the next run starts its timer, so one
        // window's cleanup is not counted in the next run.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::sort(times.begin(), times.end());
    std::printf("log window, 500 rows, open until shown: median %.1f ms (min %.1f, max %.1f, %zu runs; goal < 250 ms)\n",
                times[times.size() / 2], times.front(), times.back(), times.size());
    return 0;
}

// "Schedule Next Batch" up to the question, on the event loop: a media folder of 10,000 files
// (half of them in the post log), a post log of 100,000 rows, 30 days x 10 posting times,
// caption mode "file" with a 10,000-line captions.txt. The question is answered No. Prints the
// median of the clicks and the time up to the question.
#include <QAbstractButton>
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/db.h"
#include "core/seams.h"
#include "tests/support/fake_server.h"
#include "tests/support/test_env.h"
#include "tests/ui/ui_support.h"
#include "ui/app.h"

using namespace larkspire;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    testsupport::use_platform_or_offscreen();
    QApplication qt(argc, argv);
    testsupport::FakeWindowEnv env;
    const testsupport::TempDir& media = env.media;

    constexpr int files = 10000;
    constexpr int logged = 100000;
    // Ten times of day, 90 minutes apart, from 08:00 to 21:30.
    const db::PostingTimes times = {{8, 0},  {9, 30},  {11, 0}, {12, 30}, {14, 0},
                                    {15, 30}, {17, 0}, {18, 30}, {20, 0}, {21, 30}};
    const std::int64_t id = db::add_page("Bench", "PAGE1", "TOKEN", media.path().string(), "file", times,
                                         "America/New_York", std::nullopt, 30);
    std::string captions;
    std::vector<testsupport::LoggedRow> rows;
    rows.reserve(logged);
    for (int i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "img_%06d.jpg", i);
        testsupport::write_file(media.path() / name, "");
        captions += std::string(name) + "|Caption " + std::to_string(i) + "\n";
        // Every even-numbered file is logged, 5,000 in all, so the other 5,000 files in the folder
        // are still unposted.
        if (i % 2 == 0) rows.push_back({name, "c", "2025-03-10T20:30:00-04:00", "P", "scheduled"});
    }
    // Pads the log to 100,000 rows with names that are not in the folder, so the log grows without
    // changing which files are unposted.
    for (int i = 0; rows.size() < logged; ++i)
        rows.push_back({"old_" + std::to_string(i) + ".jpg", "c", "2025-03-10T20:30:00-04:00", "P", "scheduled"});
    testsupport::log_rows(id, rows);
    testsupport::write_file(media.path() / "captions.txt", captions);

    seams::set_version_check(false);
    App app;
    Clock::time_point asked;
    std::size_t questions = 0;
    std::string first_line;
    // Stands in for the dialog: it records when the question came, how often and its first line,
    // and answers No, so nothing is scheduled and every click starts from the same log.
    app.ask_yes_no = [&](const QString&, const QString& message) {
        asked = Clock::now();
        ++questions;
        first_line = message.section('\n', 0, 0).toStdString();
        return false;
    };
    // Selecting the page builds its panel, which holds the button looked for below.
    app._select_page(*db::get_page(id));
    QAbstractButton* schedule = nullptr;
    for (auto* b : app.right_panel->findChildren<QAbstractButton*>())
        if (b->text() == "Schedule Next Batch") schedule = b;

    constexpr int runs = 15;
    std::vector<double> to_question, click;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        // click() returns only after the handler has run, question included, so end - start is the
        // whole click and asked - start is the part before the question.
        schedule->click();
        const auto end = Clock::now();
        to_question.push_back(std::chrono::duration<double, std::milli>(asked - start).count());
        click.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    // With 15 sorted values, index 7 is the median.
    std::sort(to_question.begin(), to_question.end());
    std::sort(click.begin(), click.end());
    std::printf("schedule batch up to the question: %d files, %d logged, 30 days x 10 times, "
                "captions.txt %d lines -> \"%s\" (%zu questions): median %.1f ms to the question "
                "(min %.1f, max %.1f), whole click %.1f ms\n",
                files, logged, files, first_line.c_str(), questions, to_question[runs / 2],
                to_question.front(), to_question.back(), click[runs / 2]);
    return 0;
}

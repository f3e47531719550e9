// Selecting a page in a window with 1,000 stored pages: the press of its button until the
// event loop is idle again (page list rebuilt, settings panel built, old widgets deleted, the
// window laid out and painted). The selected pages take turns and share a media folder of
// 5,000 files, half of them in their post logs, with a 5,000-line captions.txt; their token
// checks are answered by a local fake and then served from the cache. Goal: under 50 ms.
#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/captions.h"
#include "core/db.h"
#include "core/db_connection.h"
#include "core/media.h"
#include "core/seams.h"
#include "tests/support/test_env.h"
#include "tests/ui/ui_support.h"
#include "ui/app.h"
#include "ui/pages/page_list_box.h"

using namespace larkspire;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The button of the page named `label`, with the list scrolled to show it (as the user does).
QPushButton* page_button(App& app, const QString& label) {
    const auto& rows = app.page_listbox->rows();
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.label == label; });
    if (row != rows.end()) {
        app.page_list_scroll->ensureVisible(0, int(row - rows.begin()) * PageListBox::row_height());
        QApplication::processEvents();
    }
    for (auto* b : app.page_listbox->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        if (b->text() == label) return b;
    }
    std::fprintf(stderr, "no page button %s\n", label.toStdString().c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    testsupport::use_platform_or_offscreen();
    QApplication qt(argc, argv);
    testsupport::FakeWindowEnv env;

    constexpr int pages = 1000;
    constexpr int files = 5000;
    const std::string folder = env.media.path().string();
    const std::vector<QString> selected = {"Page 0300 Bench", "Page 0700 Bench"};
    {
        SQLite::Database conn = db::get_connection();
        SQLite::Transaction tx(conn);
        SQLite::Statement insert(conn, "INSERT INTO pages (name, fb_page_id, page_token, image_folder)"
                                       " VALUES (?, ?, 'token', ?)");
        for (int i = 0; i < pages; ++i) {
            std::string name = "Page " + std::to_string(10000 + i).substr(1);
            if (i == 300 || i == 700) name += " Bench";
            else if (i % 5 == 0) name += " of the Sunny Side Bakery";
            insert.bind(1, name);
            insert.bind(2, std::to_string(1000000 + i));
            insert.bind(3, i == 300 || i == 700 ? folder : std::string());
            insert.exec();
            insert.reset();
        }
        tx.commit();
    }
    std::string captions;
    std::vector<testsupport::LoggedRow> logged;
    for (int i = 0; i < files; ++i) {
        const std::string name = "img" + std::to_string(i) + (i % 4 ? ".jpg" : ".mp4");
        testsupport::write_file(env.media.path() / name, "");
        captions += name + "|Caption " + std::to_string(i) + "\n";
        if (i % 2 == 0) logged.push_back({name, std::nullopt, "2030-03-10T20:30:00-04:00", "P",
                                          "scheduled"});
    }
    testsupport::write_file(env.media.path() / "captions.txt", captions);
    for (const db::PageRecord& page : db::get_all_pages()) {
        if (page.image_folder == folder) testsupport::log_rows(page.id, logged);
    }

    seams::set_version_check(false);
    App app;
    app.show();
    testsupport::pump(100);

    auto idle = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    // The first press of each makes its token check.
    for (const QString& label : selected) {
        page_button(app, label)->click();
        idle();
    }

    constexpr int runs = 20;
    std::vector<double> total, press, list, panel, folder_work;
    for (int run = 0; run < runs; ++run) {
        QPushButton* button = page_button(app, selected[run % 2]);
        auto start = Clock::now();
        button->click();
        press.push_back(ms_since(start));
        idle();
        total.push_back(ms_since(start));
        if (!app.selected_page || app.selected_page->name != selected[run % 2].toStdString()) {
            std::fprintf(stderr, "the press selected another page\n");
            return 1;
        }

        // The two halves of a selection on their own.
        start = Clock::now();
        app._refresh_page_list();
        idle();
        list.push_back(ms_since(start));
        start = Clock::now();
        app._build_page_panel(*app.selected_page);
        idle();
        panel.push_back(ms_since(start));
        // What the panel reads of the folder: its listing, the post log's names, captions.txt.
        start = Clock::now();
        const auto names = get_media_in_folder(folder);
        const auto posted = db::get_posted_filenames(app.selected_page->id);
        const auto captions_read = captions::load_captions_from_file(folder);
        folder_work.push_back(ms_since(start));
        if (names.size() != files || posted.size() != files / 2 || captions_read.size() != files) {
            std::fprintf(stderr, "the folder read is not what was stored\n");
            return 1;
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("selecting a page, %d pages, media folder of %d files (%zu token checks), %d runs:\n",
                pages, files, env.graph.request_count(), runs);
    std::printf("  press until idle: median %.1f ms, max %.1f ms (goal < 50 ms); the press itself %.1f ms\n",
                median(total), *std::max_element(total.begin(), total.end()), median(press));
    std::printf("  alone: page list rebuilt %.1f ms, settings panel built %.1f ms (each until idle),\n"
                "         of which the folder read (listing, post log names, captions.txt) %.1f ms\n",
                median(list), median(panel), median(folder_work));
    return 0;
}

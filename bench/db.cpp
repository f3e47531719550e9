// Database timings: 200 pages and 100,000 post log rows for one page, in a temporary HOME.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>

#include "core/db.h"
#include "tests/support/test_env.h"

using namespace larkspire;

namespace {

double median_ms(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    testsupport::TempHome home;
    db::init_db();
    std::int64_t busy_page = 0;
    for (int i = 0; i < 200; ++i) {
        busy_page = db::add_page("Page " + std::to_string(i), std::to_string(1000 + i), "token",
                                 "", "auto", std::nullopt, "Europe/Berlin", "2024-01-01");
    }
    {
        // Bulk fill in one transaction; a run commits each row on its own.
        SQLite::Database conn(db::DB_PATH().string(), SQLite::OPEN_READWRITE);
        SQLite::Transaction tx(conn);
        SQLite::Statement insert(conn,
                                 "INSERT INTO post_log (page_id, image_filename, caption, scheduled_time, "
                                 "fb_post_id, status) VALUES (?, ?, 'caption', '2024-01-01T11:45:00+01:00', ?, ?)");
        for (int i = 0; i < 100000; ++i) {
            insert.bind(1, busy_page);
            insert.bind(2, "img_" + std::to_string(i) + ".jpg");
            insert.bind(3, "post_" + std::to_string(i));
            insert.bind(4, i % 20 ? "scheduled" : "failed");
            insert.exec();
            insert.reset();
        }
        tx.commit();
    }

    std::size_t found = 0;
    // The bare scan on an open connection: what SQLite itself needs for those rows on this machine.
    SQLite::Database open_conn(db::DB_PATH().string(), SQLite::OPEN_READONLY);
    const double scan = median_ms(11, [&] {
        SQLite::Statement q(open_conn, "SELECT DISTINCT image_filename FROM post_log WHERE page_id = ?");
        q.bind(1, busy_page);
        while (q.executeStep()) ++found;
    });
    const double posted = median_ms(11, [&] { found += db::get_posted_filenames(busy_page).size(); });
    const double log = median_ms(11, [&] { found += db::get_post_log(busy_page, 500).size(); });
    const double pages = median_ms(51, [&] { found += db::get_all_pages().size(); });
    // What start-up spends on the database once it exists.
    const double init = median_ms(51, [] { db::init_db(); });
    int n = 0;
    // What a run writes for an item that the service accepts: the row before, its answer after.
    const double writes = median_ms(3, [&] {
        for (int i = 0; i < 1000; ++i, ++n) {
            const auto row = db::log_attempt(busy_page, "new_" + std::to_string(n) + ".jpg", "caption",
                                             "2024-02-01T11:45:00+01:00");
            db::mark_scheduled(*row, "post");
        }
    });

    std::printf("database: 200 pages, 100000 post_log rows for one page (%zu rows read)\n", found);
    std::printf("get_posted_filenames      median %8.2f ms  (goal < 50 ms)\n", posted);
    std::printf("  (bare SQLite scan       median %8.2f ms)\n", scan);
    std::printf("get_post_log(limit 500)   median %8.2f ms\n", log);
    std::printf("get_all_pages             median %8.2f ms  (goal < 5 ms)\n", pages);
    std::printf("init_db (tables exist)    median %8.2f ms\n", init);
    std::printf("1000 x log_attempt + mark_scheduled  median %8.2f ms  (%.3f ms each)\n", writes,
                writes / 1000);
    return 0;
}

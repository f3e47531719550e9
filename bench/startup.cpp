// Start-up of the program by the number of stored pages: time from launch to the main window
// first shown, and its resident memory at that moment. It launches the tests' build of the
// program, whose start-up is the same and which reports its windows. The page counts take
// turns, round after round, so that a slow spell of the machine falls on all of them alike.
// Goals: 50 pages under 300 ms and 120 MiB; 1,000 pages within 1.5x of 0 pages; the cost of
// a page the same from 200 to 2,000 pages; under 5 KiB of memory per page.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/db.h"
#include "core/db_connection.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using larkspire::testsupport::TempDir;

namespace {

long resident_kib(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

// Stores pages up to `count` in all, in one transaction. Names vary in length; one in five is
// longer than 22 characters, so its label is cut.
void add_pages_up_to(int count) {
    SQLite::Database conn = larkspire::db::get_connection();
    const int have = conn.execAndGet("SELECT COUNT(*) FROM pages").getInt();
    SQLite::Transaction tx(conn);
    SQLite::Statement insert(conn, "INSERT INTO pages (name, fb_page_id, page_token, image_folder)"
                                   " VALUES (?, ?, ?, '/tmp')");
    for (int i = have; i < count; ++i) {
        std::string name = "Page " + std::to_string(100000 + i).substr(1);
        if (i % 5 == 0) name += " of the Sunny Side Bakery";
        else if (i % 2 == 0) name += " Memes";
        insert.bind(1, name);
        insert.bind(2, std::to_string(1000000 + i));
        insert.bind(3, "token-" + std::to_string(i));
        insert.exec();
        insert.reset();
    }
    tx.commit();
}

struct Sample {
    double millis;
    long rss_kib;
};

// One launch with the given HOME: time to the main window shown and resident memory then.
Sample launch(const QString& exe, QProcessEnvironment env, const fs::path& home) {
    env.insert("HOME", QString::fromStdString(home.string()));
    QProcess process;
    process.setProcessEnvironment(env);
    const auto start = std::chrono::steady_clock::now();
    process.start(exe, QStringList{});
    std::string out;
    while (out.find("[window] shown: main_window") == std::string::npos) {
        if (!process.waitForReadyRead(10000)) {
            std::fprintf(stderr, "no main window: %s\n", out.c_str());
            std::exit(1);
        }
        out += process.readAllStandardOutput().toStdString();
    }
    const auto shown = std::chrono::steady_clock::now();
    const Sample sample{std::chrono::duration<double, std::milli>(shown - start).count(),
                        resident_kib(process.processId())};
    process.write("close\n");
    process.closeWriteChannel();
    process.waitForFinished(5000);
    return sample;
}

template <class T>
T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication qt(argc, argv);
    larkspire::testsupport::TempHome own_home;
    larkspire::db::init_db();

    // One HOME per page count, each with its own copy of the database.
    const std::vector<int> counts = {0, 50, 200, 500, 1000, 2000};
    const fs::path data_dir = fs::relative(larkspire::db::_get_data_dir(), own_home.path());
    std::map<int, std::unique_ptr<TempDir>> homes;
    for (int count : counts) {
        add_pages_up_to(count);
        auto home = std::make_unique<TempDir>();
        fs::create_directories(home->path() / data_dir);
        fs::permissions(home->path() / data_dir, fs::perms::owner_all);
        fs::copy_file(larkspire::db::DB_PATH(), home->path() / data_dir / "larkspire.db");
        homes[count] = std::move(home);
    }

    const QString exe = QCoreApplication::applicationDirPath() + "/../larkspire_test_app";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A real display when there is one (e.g. under xvfb-run), else the offscreen platform.
    if (!env.contains("QT_QPA_PLATFORM")) {
        env.insert("QT_QPA_PLATFORM", env.contains("DISPLAY") ? "xcb" : "offscreen");
    }

    constexpr int rounds = 15;
    std::map<int, std::vector<double>> millis;
    std::map<int, std::vector<long>> rss;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < counts.size(); ++k) {
            const int count = counts[(k + round) % counts.size()];
            const Sample s = launch(exe, env, homes[count]->path());
            millis[count].push_back(s.millis);
            rss[count].push_back(s.rss_kib);
        }
    }

    std::printf("startup to main window shown, by stored pages, median of %d rotated rounds (%s)\n",
                rounds, env.value("QT_QPA_PLATFORM").toStdString().c_str());
    std::map<int, double> ms;
    std::map<int, double> mem;
    for (int count : counts) {
        ms[count] = median(millis[count]);
        mem[count] = median(rss[count]);
        std::printf("  %4d pages: %6.1f ms (min %6.1f), resident %6.1f MiB\n", count, ms[count],
                    *std::min_element(millis[count].begin(), millis[count].end()),
                    mem[count] / 1024.0);
    }
    std::printf("  50 pages: %.1f ms (goal < 300 ms), max resident %.1f MiB (goal < 120 MiB)\n",
                ms[50], *std::max_element(rss[50].begin(), rss[50].end()) / 1024.0);
    std::printf("  1000 pages / 0 pages: %.2fx (goal <= 1.5x)\n", ms[1000] / ms[0]);
    // Linear: each step adds the same time per page, and a straight line through 200 to 2000
    // pages misses none of them by more than the runs' own spread.
    std::printf("  time per page added: 200->500 %.1f us, 500->1000 %.1f us, 1000->2000 %.1f us\n",
                (ms[500] - ms[200]) * 1000 / 300, (ms[1000] - ms[500]) * 1000 / 500,
                (ms[2000] - ms[1000]) * 1000 / 1000);
    const std::vector<int> span = {200, 500, 1000, 2000};
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int n : span) {
        sx += n;
        sy += ms[n];
        sxx += double(n) * n;
        sxy += n * ms[n];
    }
    const double slope = (span.size() * sxy - sx * sy) / (span.size() * sxx - sx * sx);
    const double base = (sy - slope * sx) / span.size();
    double worst = 0;
    for (int n : span) worst = std::max(worst, std::abs(ms[n] - (base + slope * n)));
    std::printf("  line through 200..2000 pages: %.1f ms + %.1f us per page, farthest point %.1f ms off"
                " (goal: linear)\n", base, slope * 1000, worst);
    std::printf("  memory per page, 0->2000: %.2f KiB (goal < 5 KiB)\n", (mem[2000] - mem[0]) / 2000);
    return 0;
}

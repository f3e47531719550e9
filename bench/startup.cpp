// Start-up of the real executable with 50 stored pages: time from launch to the main window
// first shown, and its resident memory at that moment. Goals: under 300 ms and 120 MiB.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/db.h"
#include "tests/support/test_env.h"

namespace {

long resident_kib(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication qt(argc, argv);
    larkspire::testsupport::TempHome home;
    larkspire::db::init_db();
    for (int i = 0; i < 50; ++i) {
        larkspire::db::add_page("Page " + std::to_string(i + 1), std::to_string(1000000 + i),
                                "token-" + std::to_string(i), "/tmp");
    }

    const std::string exe = QCoreApplication::applicationDirPath().toStdString() + "/../larkspire";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home.path().string()));
    // A real display when there is one (e.g. under xvfb-run), else the offscreen platform.
    if (!env.contains("QT_QPA_PLATFORM")) {
        env.insert("QT_QPA_PLATFORM", env.contains("DISPLAY") ? "xcb" : "offscreen");
    }

    constexpr int runs = 10;
    std::vector<double> millis;
    std::vector<long> rss;
    for (int run = 0; run < runs; ++run) {
        QProcess process;
        process.setProcessEnvironment(env);
        const auto start = std::chrono::steady_clock::now();
        process.start(QString::fromStdString(exe), {"--test-report-windows"});
        std::string out;
        while (out.find("[window] shown: main_window") == std::string::npos) {
            if (!process.waitForReadyRead(10000)) {
                std::fprintf(stderr, "no main window: %s\n", out.c_str());
                return 1;
            }
            out += process.readAllStandardOutput().toStdString();
        }
        const auto shown = std::chrono::steady_clock::now();
        millis.push_back(std::chrono::duration<double, std::milli>(shown - start).count());
        rss.push_back(resident_kib(process.processId()));
        process.write("close\n");
        process.closeWriteChannel();
        process.waitForFinished(5000);
    }
    std::sort(millis.begin(), millis.end());
    std::printf("startup to main window shown, 50 pages, %d runs (%s)\n", runs,
                env.value("QT_QPA_PLATFORM").toStdString().c_str());
    std::printf("  time: median %.1f ms, min %.1f ms, max %.1f ms (goal < 300 ms)\n",
                millis[runs / 2], millis.front(), millis.back());
    std::printf("  resident memory once shown: max %.1f MiB (goal < 120 MiB)\n",
                *std::max_element(rss.begin(), rss.end()) / 1024.0);
    return 0;
}

// Building a page's settings panel again within the token cache's 300 seconds, for a media
// folder of 5,000 files whose post log holds 2,500 of them, with a 5,000-line captions.txt.
// This is all local work on the event loop: the figure is the pause the user sees per build.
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

int main(int argc, char** argv) {
    testsupport::use_platform_or_offscreen();
    QApplication qt(argc, argv);
    testsupport::FakeWindowEnv env;
    const testsupport::TempDir& media = env.media;

    constexpr int files = 5000;
    std::string captions;
    const std::int64_t id = db::add_page("Bench", "PAGE1", "TOKEN", media.path().string());
    for (int i = 0; i < files; ++i) {
        const std::string name = "img" + std::to_string(i) + (i % 4 ? ".jpg" : ".mp4");
        testsupport::write_file(media.path() / name, "");
        captions += name + "|Caption " + std::to_string(i) + "\n";
        if (i % 2 == 0) db::log_attempt(id, name, std::nullopt, "2025-03-10T20:30:00-04:00");
    }
    testsupport::write_file(media.path() / "captions.txt", captions);

    seams::set_version_check(false);
    App app;
    app.selected_page = db::get_page(id);
    app._build_page_panel(*app.selected_page);  // the one token check

    constexpr int runs = 20;
    std::vector<double> millis;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        app._build_page_panel(*app.selected_page);
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::sort(millis.begin(), millis.end());
    std::printf("settings panel rebuild, %d files, %d logged, captions.txt %d lines: median %.1f ms, max %.1f ms"
                " (%zu token checks)\n",
                files, files / 2, files, millis[runs / 2], millis.back(), env.graph.request_count());
    return 0;
}

// Widget test helpers: waiting on the event loop, and a database ready before the window.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <SQLiteCpp/SQLiteCpp.h>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/config.h"
#include "core/db.h"
#include "core/db_connection.h"
#include "core/seams.h"
#include "tests/support/fake_server.h"
#include "tests/support/test_env.h"
#include "ui/app.h"
#include "ui/worker.h"

namespace larkspire::testsupport {

// Runs the event loop until `done` holds or the time is up; returns its last value.
inline bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Holds threads (a fake server's handlers, a paused run) until the test lets them through: the
// n-th caller (from 1) waits until n is allowed. A held thread goes on by itself after ten
// seconds, so a failed test cannot hang.
class Gate {
public:
    static constexpr int all = 1 << 30;

    explicit Gate(int allowed = 0) : allowed_(allowed) {}

    void allow(int n) {
        {
            std::lock_guard lock(mutex_);
            allowed_ = n;
        }
        cv_.notify_all();
    }
    void open() { allow(all); }
    // As the next caller.
    void pass() {
        int n;
        {
            std::lock_guard lock(mutex_);
            n = ++entered_;
        }
        pass(n);
    }
    // As the n-th caller, counted by the test.
    void pass(int n) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::seconds(10), [&] { return n <= allowed_; });
    }
    // Whether pass() has been called.
    bool entered() {
        std::lock_guard lock(mutex_);
        return entered_ > 0;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int allowed_;
    int entered_ = 0;
};

// For a program of its own (a benchmark), before its QApplication: the platform the environment
// names, else the display it gives, else offscreen.
inline void use_platform_or_offscreen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

// How a child run of this test executable ended (run_child_tests).
struct ChildRun {
    bool finished = false;  // within the time allowed; killed otherwise
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exit_code = -1;
    std::string output;  // standard output and error, merged
};

// Runs the tests of this executable that `filter` names, disabled ones included, in a child
// process with this environment (HOME too), offscreen, plus `extra_env`.
inline ChildRun run_child_tests(const QString& filter, const std::vector<std::pair<QString, QString>>& extra_env = {},
                                int timeout_ms = 30000) {
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    for (const auto& [name, value] : extra_env) env.insert(name, value);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=" + filter});
    ChildRun run;
    run.finished = child.waitForStarted(5000) && child.waitForFinished(timeout_ms);
    if (!run.finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    run.status = child.exitStatus();
    run.exit_code = child.exitCode();
    run.output = child.readAll().toStdString();
    return run;
}

// What the program writes to std::cerr while it lives.
class ErrorOutput {
public:
    ErrorOutput() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
    ~ErrorOutput() { std::cerr.rdbuf(old_); }
    ErrorOutput(const ErrorOutput&) = delete;
    ErrorOutput& operator=(const ErrorOutput&) = delete;
    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* old_;
};

// Runs the event loop for a while, deferred deletions included.
inline void pump(int ms = 50) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
}

// Creates the tables under the (already temporary) HOME and sets whether windows start the
// version check; a fixture member placed before the window. The Graph API points at a local
// port where nothing listens, so the settings panel's token check never leaves the machine
// (it fails at once: "Token Expired"); a test with a fake Graph API sets its own host after.
struct ReadyDatabase {
    explicit ReadyDatabase(bool version_check = false) {
        seams::set_version_check(version_check);
        endpoints().graph_host = "127.0.0.1:" + std::to_string(unused_port());
        db::init_db();
    }
};

// Answers the settings panel's token check on a fake Graph API: every token is valid.
inline void answer_token_checks(FakeServer& server) {
    server.on("GET", "/v21.0/debug_token", [](const RecordedRequest&, httplib::Response& res) {
        res.set_content(R"({"data": {"is_valid": true}})", "application/json");
    });
}

// What a window needs to run against local fakes: a temporary HOME with the tables, a media
// folder, and a fake Graph API that answers token checks.
struct FakeWindowEnv {
    TempHome home;
    TempDir media;
    FakeServer graph;

    FakeWindowEnv() {
        trust_test_ca();
        answer_token_checks(graph);
        endpoints().graph_host = graph.host();
        db::init_db();
    }
};

// One post log row to store.
struct LoggedRow {
    std::string file;
    std::optional<std::string> caption;
    std::string slot;
    std::optional<std::string> post_id;
    std::string status;
};

// Stores the rows in one transaction, in the order given, each logged one second after the one
// before (from `first_second` after 2030-01-01), so the newest is the last.
inline void log_rows(std::int64_t page_id, const std::vector<LoggedRow>& rows, int first_second = 0) {
    SQLite::Database conn = db::get_connection();
    SQLite::Transaction tx(conn);
    SQLite::Statement insert(conn,
                             "INSERT INTO post_log (page_id, image_filename, caption, scheduled_time,"
                             " fb_post_id, status, created_at) VALUES (?, ?, ?, ?, ?, ?,"
                             " datetime('2030-01-01', '+' || ? || ' seconds'))");
    int second = first_second;
    for (const LoggedRow& row : rows) {
        insert.bind(1, static_cast<int64_t>(page_id));
        insert.bind(2, row.file);
        row.caption ? insert.bind(3, *row.caption) : insert.bind(3);
        insert.bind(4, row.slot);
        row.post_id ? insert.bind(5, *row.post_id) : insert.bind(5);
        insert.bind(6, row.status);
        insert.bind(7, second++);
        insert.exec();
        insert.reset();
    }
    tx.commit();
}

}  // namespace larkspire::testsupport

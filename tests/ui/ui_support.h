// Widget test helpers: waiting on the event loop, and a database ready before the window.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

#include "core/db.h"
#include "ui/app.h"

namespace larkspire::testsupport {

inline bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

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
// version check; a fixture member placed before the window.
struct ReadyDatabase {
    explicit ReadyDatabase(bool version_check = false) {
        App::set_version_check_enabled(version_check);
        db::init_db();
    }
};

}  // namespace larkspire::testsupport

// The worker helper: detached workers under the callback guard, counted while they run, and
// hand-back to a context object on the event loop.
#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

#include "tests/ui/ui_support.h"
#include "ui/worker.h"

using namespace larkspire;
using namespace larkspire::testsupport;

TEST(Worker, QueuedCallablesRunInOrderAndSurviveExceptions) {
    QObject context;
    std::vector<int> ran;
    bool on_main_thread = true;
    testing::internal::CaptureStderr();
    std::thread thread([&, target = QPointer<QObject>(&context)] {
        worker::hand_back(target, [&](QObject&) { ran.push_back(1); });
        worker::hand_back(target, [](QObject&) { throw std::runtime_error("queued failure"); });
        worker::hand_back(target, [&](QObject& c) {
            ran.push_back(3);
            on_main_thread = QThread::currentThread() == c.thread();
        });
    });
    thread.join();
    EXPECT_TRUE(ran.empty());  // they wait for the event loop
    QTest::qWait(0);
    QApplication::processEvents();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
    EXPECT_TRUE(on_main_thread);
    EXPECT_NE(err.find("queued failure"), std::string::npos) << err;
}

TEST(Worker, ACallableWhoseContextIsGoneIsDropped) {
    auto context = std::make_unique<QObject>();
    int ran = 0;
    std::thread thread([&, target = QPointer<QObject>(context.get())] {
        worker::hand_back(target, [&](QObject&) { ++ran; });
    });
    thread.join();
    context.reset();
    pump(20);
    EXPECT_EQ(ran, 0);
}

TEST(Worker, RunsDetachedUnderTheGuardAndIsCountedUntilItEnds) {
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    testing::internal::CaptureStderr();
    worker::start([&] {
        started = true;
        while (!release) std::this_thread::yield();
        throw std::runtime_error("worker failure");
    });
    EXPECT_TRUE(wait_until([&] { return started.load(); }));
    EXPECT_EQ(worker::running(), 1);
    release = true;
    EXPECT_TRUE(wait_until([] { return worker::running() == 0; }));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Exception in callback: worker failure"), std::string::npos) << err;
}

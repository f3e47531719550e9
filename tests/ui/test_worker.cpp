// The worker helper: detached workers under the callback guard, counted while they run, and
// hand-back to a context object on the event loop.
#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <atomic>
#include <chrono>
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

TEST(Worker, WhatTheBodyHoldsGoesBeforeTheWorkerCountsAsEnded) {
    // Written by the held object's destructor, which may run after the test in a broken build.
    static std::atomic<int> running_when_released{-1};
    struct Held {
        ~Held() { running_when_released = worker::running(); }
    };
    std::atomic<bool> release{false};
    auto held = std::make_shared<Held>();
    worker::start([held, &release] {
        while (!release) std::this_thread::yield();
    });
    held.reset();
    release = true;
    EXPECT_TRUE(wait_until([] { return worker::running() == 0; }));
    EXPECT_EQ(running_when_released, 1);
}

namespace {

// Run as a child process by the test below (never on its own): ends while its worker still
// runs, which the runner must count as a failure.
TEST(WorkerChild, DISABLED_EndsWhileAWorkerRuns) {
    worker::start([] { std::this_thread::sleep_for(std::chrono::hours(1)); });
}

}  // namespace

TEST(WorkerProcess, ATestThatLeavesAWorkerRunningFails) {
    const ChildRun child = run_child_tests("WorkerChild.DISABLED_EndsWhileAWorkerRuns");
    const std::string& out = child.output;
    ASSERT_TRUE(child.finished) << out;
    EXPECT_NE(child.exit_code, 0) << out;
    EXPECT_NE(out.find("a worker outlived the test"), std::string::npos) << out;
    EXPECT_NE(out.find("[  FAILED  ] WorkerChild.DISABLED_EndsWhileAWorkerRuns"), std::string::npos) << out;
}

// gtest entry for widget tests: one QApplication for the process (offscreen by default), and a
// check after every test that no worker is still running.
#include <cstdlib>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include "tests/support/test_env.h"
#include "ui/worker.h"

namespace {

// At the end of every test (after its fixture is gone): waits a few seconds, running the event
// loop, for every worker to end, and fails the test when one is still running.
class WorkersEnded : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        QElapsedTimer timer;
        timer.start();
        while (larkspire::worker::running() != 0 && timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        EXPECT_EQ(larkspire::worker::running(), 0) << "a worker outlived the test";
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    larkspire::testsupport::reset_seams_around_every_test();
    // Appended last: its end runs first, while the test's seams are still set.
    ::testing::UnitTest::GetInstance()->listeners().Append(new WorkersEnded);
    return RUN_ALL_TESTS();
}

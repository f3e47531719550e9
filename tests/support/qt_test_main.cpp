// gtest entry for widget tests: one QApplication for the process (offscreen by default).
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

#include "tests/support/test_env.h"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    larkspire::testsupport::reset_seams_around_every_test();
    return RUN_ALL_TESTS();
}

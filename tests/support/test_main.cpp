// gtest entry for the tests without widgets.
#include <gtest/gtest.h>

#include "tests/support/test_env.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    larkspire::testsupport::reset_seams_around_every_test();
    return RUN_ALL_TESTS();
}

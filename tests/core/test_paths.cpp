#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "core/errors.h"
#include "core/paths.h"
#include "tests/support/test_env.h"

using namespace larkspire;
namespace fs = std::filesystem;

TEST(Paths, HomeFolderFromHomeElseTheUserDatabase) {
    const std::string saved = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", "/srv/someone", 1);
    EXPECT_EQ(paths::home_folder(), "/srv/someone");
    ::setenv("HOME", "", 1);
    EXPECT_EQ(paths::home_folder(), ::getpwuid(::getuid())->pw_dir);
    ::unsetenv("HOME");
    EXPECT_EQ(paths::home_folder(), ::getpwuid(::getuid())->pw_dir);
    ::setenv("HOME", saved.c_str(), 1);
}

TEST(Paths, AssetsBesideTheExecutableLinksResolved) {
    EXPECT_EQ(paths::executable_folder(), fs::canonical("/proc/self/exe").parent_path());
    EXPECT_EQ(paths::assets_folder(), paths::executable_folder() / "assets");
}

TEST(Errors, FileErrorFromErrno) {
    const auto caught = [](auto&& raise) -> fs::filesystem_error {
        try {
            raise();
        } catch (const fs::filesystem_error& e) {
            return e;
        }
        ADD_FAILURE() << "nothing thrown";
        return fs::filesystem_error("", std::error_code());
    };
    const auto given = caught([] { throw_errno("cannot list folder", "/srv/media", ENOTDIR); });
    EXPECT_EQ(given.code(), std::errc::not_a_directory);
    EXPECT_EQ(given.path1(), "/srv/media");
    EXPECT_NE(std::string(given.what()).find("cannot list folder"), std::string::npos);
    // Caught as thrown, it says what failed, where and why, in the program's words.
    try {
        throw_errno("Cannot list the folder", "/srv/media", ENOTDIR);
    } catch (const fs::filesystem_error& e) {
        EXPECT_STREQ(e.what(), "Cannot list the folder /srv/media: not a folder");
    }

    const auto from_errno = caught([] {
        errno = EACCES;
        throw_errno("cannot open file", "/srv/media/a.jpg");
    });
    EXPECT_EQ(from_errno.code(), std::errc::permission_denied);
}

/*
 * Checks where the program finds its folders and how it words file errors. home_folder prefers a
 * non-empty HOME and otherwise asks the user database. The error helpers put a capitalised reason
 * before the failing step and keep the code and path on the thrown exception.
 */
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "core/errors.h"
#include "core/paths.h"
#include "tests/support/test_env.h"

using namespace larkspire;
namespace fs = std::filesystem;

// HOME wins only when it is set and not empty; an empty or unset HOME falls back to the passwd
// entry of the current user.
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
    // Compared against the canonical target of /proc/self/exe, so a link to the binary leads to
    // the folder of the real file.
    EXPECT_EQ(paths::executable_folder(), fs::canonical("/proc/self/exe").parent_path());
    EXPECT_EQ(paths::assets_folder(), paths::executable_folder() / "assets");
}

TEST(Errors, FileErrorFromErrno) {
    // Returns the FileError that raise throws; if nothing is thrown, the failure is recorded and
    // an empty error is returned so the checks below still run.
    const auto caught = [](auto&& raise) -> FileError {
        try {
            raise();
        } catch (const FileError& e) {
            return e;
        }
        ADD_FAILURE() << "nothing thrown";
        return FileError("", "", std::error_code());
    };
    // It says why, then what failed and where, in the program's words.
    const auto given =
        caught([] { throw_reason_first("cannot list the folder /srv/media", "/srv/media", ENOTDIR); });
    EXPECT_EQ(given.code(), std::errc::not_a_directory);
    EXPECT_EQ(given.path1(), "/srv/media");
    EXPECT_STREQ(given.what(), "Not a folder: cannot list the folder /srv/media");

    // Without an explicit code the helper reads errno, so errno is set just before the call.
    const auto from_errno = caught([] {
        errno = EACCES;
        throw_reason_first("cannot open the file /srv/media/a.jpg", "/srv/media/a.jpg");
    });
    EXPECT_EQ(from_errno.code(), std::errc::permission_denied);
    EXPECT_STREQ(from_errno.what(), "Permission denied: cannot open the file /srv/media/a.jpg");
}

TEST(Errors, ReasonTextOfEveryCodeItNames) {
    const std::vector<std::pair<int, std::string>> cases{
        {EACCES, "permission denied"},
        {EPERM, "permission denied"},
        {ENOENT, "no such file or folder"},
        {ENOTDIR, "not a folder"},
        {EISDIR, "it is a folder"},
        {ENOSPC, "the disk is full"},
        {EROFS, "the disk is read-only"},
        // any other: the system's text, starting in lower case
        {ENAMETOOLONG, "file name too long"},
    };
    // The generic and system categories give the same text for each code, and EPERM reads the same
    // as EACCES.
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(reason_text(std::error_code(code, std::generic_category())), text) << code;
        EXPECT_EQ(reason_text(std::error_code(code, std::system_category())), text) << code;
    }
}

// The reason comes first, so that a text cut for the screen still says why.
TEST(Errors, ReasonFirstFileError) {
    const std::vector<std::tuple<int, std::string, std::string>> cases{
        {ENOSPC, "cannot write the image photo.jpg in /m",
         "The disk is full: cannot write the image photo.jpg in /m"},
        {EACCES, "cannot create the folder /m/pics", "Permission denied: cannot create the folder /m/pics"},
        {ENAMETOOLONG, "cannot write the image n.jpg in /m",
         "File name too long: cannot write the image n.jpg in /m"},
    };
    for (const auto& [code, step, text] : cases) {
        const std::error_code error(code, std::generic_category());
        // The reason is capitalised at the front, so "file name too long" becomes "File name too
        // long".
        EXPECT_EQ(reason_first_text(error, step), text);
        try {
            throw_reason_first(step, "/m/x", error);
        } catch (const fs::filesystem_error& e) {
            // what() is exactly the text with no path appended, while the code and path are still
            // kept on the exception.
            EXPECT_EQ(e.what(), text);
            EXPECT_EQ(e.code(), error);
            EXPECT_EQ(e.path1(), "/m/x");
        }
    }
}

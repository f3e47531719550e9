// Files that are not regular files (a named pipe, a device, a link to /dev/zero). A step that
// could wait on one for good or read one without end runs under run_bounded (bounded_run.h).
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace larkspire::testsupport {

// One kind of file that is not a regular file, made at a path that does not exist yet.
struct SpecialFile {
    std::string name;
    std::function<void(const std::filesystem::path&)> make;
};

// A named pipe that nothing writes to; a character device (/dev/null's, or a link to /dev/null
// where devices cannot be made); a link to /dev/zero, which reads without end.
inline const std::vector<SpecialFile>& special_files() {
    static const std::vector<SpecialFile> files = {
        {"named pipe",
         [](const std::filesystem::path& path) {
             if (::mkfifo(path.c_str(), 0644) != 0)
                 throw std::system_error(errno, std::generic_category(), "cannot make a named pipe " + path.string());
         }},
        {"device",
         [](const std::filesystem::path& path) {
             if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
                 std::filesystem::create_symlink("/dev/null", path);
         }},
        {"link to /dev/zero",
         [](const std::filesystem::path& path) { std::filesystem::create_symlink("/dev/zero", path); }},
    };
    return files;
}

}  // namespace larkspire::testsupport

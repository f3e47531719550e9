#pragma once

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace larkspire {

// Input that names nothing usable; what() is the message meant for the user.
class ValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failed file-system step, told as the application's own sentence: the reason first, then the
// step and its path ("Permission denied: cannot read the captions file /m/captions.txt"), as
// throw_reason_first words it. code() and path1() are the system's, as for any filesystem_error.
class FileError : public std::filesystem::filesystem_error {
public:
    FileError(std::string text, const std::filesystem::path& path, std::error_code error);
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// What the program's own checks of a file find wrong, beside the system's errno values; as
// std::error_code values (make_error_code) they read as their reason ("not a regular file").
enum class FileCheck { not_regular = 1 };
std::error_code make_error_code(FileCheck check);

// The reason of a failed system call in plain words, in lower case ("permission denied").
std::string reason_text(std::error_code error);

// The reason and then the step that failed, so that a shortened text still says why:
// "Permission denied: cannot create the folder /m/pics".
std::string reason_first_text(std::error_code error, const std::string& step);

// Throws the FileError of a failed step on `path` with the reason_first_text of `step`, which
// names the path or what it holds as the user knows it.
[[noreturn]] void throw_reason_first(const std::string& step, const std::filesystem::path& path,
                                     std::error_code error);
// The same from an errno value.
[[noreturn]] void throw_reason_first(const std::string& step, const std::filesystem::path& path,
                                     int error = errno);

}  // namespace larkspire

template <>
struct std::is_error_code_enum<larkspire::FileCheck> : std::true_type {};

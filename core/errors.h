#pragma once

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace larkspire {

// Input that names nothing usable; what() is the message meant for the user.
class ValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws the file-system error of a failed system call on `path`, from its errno value.
[[noreturn]] void throw_errno(const char* what, const std::filesystem::path& path, int error = errno);

}  // namespace larkspire

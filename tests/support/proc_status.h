// A process's memory as /proc tells it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <fstream>
#include <string>

namespace larkspire::testsupport {

// A field of a process's status in /proc that counts kB ("VmRSS"), in bytes; 0 when the process
// is gone or the field is missing.
inline std::size_t status_bytes(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1)) * 1024;
    }
    return 0;
}

}  // namespace larkspire::testsupport

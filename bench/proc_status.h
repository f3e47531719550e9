// Reading the benchmarks' own memory figures.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace larkspire::bench {

// A field of /proc/self/status in KiB (VmHWM, VmRSS, ...); -1 when missing.
inline long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return -1;
}

}  // namespace larkspire::bench

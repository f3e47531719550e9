// Files that are not regular files (a named pipe, a device, a link to /dev/zero), and a bounded
// run for a step that would wait on one for good or read one without end.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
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
        {"named pipe", [](const std::filesystem::path& path) { ::mkfifo(path.c_str(), 0644); }},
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

// How a bounded run ended.
enum class Bounded { passed, failed, hung };

inline const char* to_string(Bounded b) {
    return b == Bounded::passed ? "passed" : b == Bounded::failed ? "failed" : "hung";
}

// Runs check() in a child process (a fork of this one). A child that is still running after
// `limit`, or whose memory grows by more than 512 MiB, is stopped and counts as hung, so a step
// that waits for good or reads without end fails its test instead of holding the suite.
inline Bounded run_bounded(const std::function<bool()>& check,
                           std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    constexpr int HUNG = 3;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const auto resident_bytes = [] {
            long pages = 0, resident = 0;
            if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
                std::fclose(statm);
            }
            return resident * ::sysconf(_SC_PAGESIZE);
        };
        std::thread([limit, resident_bytes, start = resident_bytes()] {
            const auto deadline = std::chrono::steady_clock::now() + limit;
            while (std::chrono::steady_clock::now() < deadline && resident_bytes() - start < (512L << 20))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::_Exit(HUNG);
        }).detach();
        bool ok = false;
        try {
            ok = check();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bounded run: %s\n", e.what());
        }
        std::fflush(nullptr);
        std::_Exit(ok ? 0 : 1);
    }
    // The child's own watch ends it; this one is for a child that cannot run it.
    const auto deadline = std::chrono::steady_clock::now() + limit + std::chrono::seconds(10);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return Bounded::hung;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == HUNG) return Bounded::hung;
    return WEXITSTATUS(status) == 0 ? Bounded::passed : Bounded::failed;
}

}  // namespace larkspire::testsupport

// Files that are not regular files (a named pipe, a device, a link to /dev/zero), and a bounded
// run for a step that would wait on one for good or read one without end.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/proc_status.h"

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

// Runs check() on this thread and returns what it returned (false for an exception, whose text
// goes to standard error). A watch on another thread ends the test process, saying why, when
// check() is still running after `limit` or the process has grown by 512 MiB meanwhile: a step
// that waits for good or reads without end fails its test instead of holding the suite. (A
// forked child would be safer to stop, but a fork of a process whose servers run on threads can
// deadlock on a lock one of them held.)
inline bool run_bounded(const std::function<bool()>& check,
                        std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto resident_bytes = [] { return status_bytes(::getpid(), "VmRSS"); };
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watch([&, start = resident_bytes()] {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::unique_lock lock(mutex);
        while (!ended.wait_for(lock, std::chrono::milliseconds(5), [&] { return done; })) {
            const bool late = std::chrono::steady_clock::now() >= deadline;
            if (late || resident_bytes() >= start + (std::size_t(512) << 20)) {
                std::fprintf(stderr, "bounded run: %s; the test fails\n",
                             late ? "still running at its time limit" : "grew by 512 MiB");
                std::fflush(nullptr);
                std::_Exit(3);
            }
        }
    });
    bool ok = false;
    try {
        ok = check();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bounded run: %s\n", e.what());
    }
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_one();
    watch.join();
    return ok;
}

}  // namespace larkspire::testsupport

// A run of a test step that fails its test, instead of holding the suite, when the step waits
// for good or grows without end.
#pragma once

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "tests/support/proc_status.h"

namespace larkspire::testsupport {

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

/*
 * Holds the test replacements that the program reads in place of the clock, sleeping, the browser
 * opener, several paths and the version check. They live in one function-local Replacements object
 * guarded by a single mutex. Each getter copies a member out under the lock, so the copy can be
 * called after the lock is released. The two scales are atomics outside the struct and are read
 * without locking. reset_all restores the replacements, both scales and the endpoints together.
 */
#include "core/seams.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "core/config.h"

namespace larkspire::seams {

namespace {

struct Replacements {
    Clock clock;
    Pause pause;
    Opener browser_opener;
    std::optional<std::filesystem::path> assets_dir;
    std::optional<std::filesystem::path> ytdlp_path;
    std::optional<std::filesystem::path> page_reader_path;
    bool no_version_check = false;
};

// How often a pause that may be stopped asks whether to stop.
constexpr std::chrono::milliseconds STOP_CHECK{50};

std::mutex g_mutex;
std::atomic<double> g_timeout_scale{1.0};
std::atomic<double> g_memory_scale{1.0};

Replacements& replacements() {
    static Replacements value;
    return value;
}

// A copy of one replacement, taken under the lock: it may be called without it.
template <class T>
T read(T Replacements::*member) {
    std::lock_guard lock(g_mutex);
    return replacements().*member;
}

template <class T>
void write(T Replacements::*member, T value) {
    std::lock_guard lock(g_mutex);
    replacements().*member = std::move(value);
}

}  // namespace

TimePoint now() {
    const Clock clock = read(&Replacements::clock);
    // An empty clock function means no replacement, so the system clock is used.
    return clock ? clock() : std::chrono::system_clock::now();
}

void pause(Seconds duration) {
    const Pause replaced = read(&Replacements::pause);
    if (replaced) {
        replaced(duration);
    } else {
        std::this_thread::sleep_for(duration);
    }
}

bool pause(Seconds duration, const std::function<bool()>& stop) {
    if (!stop) {
        pause(duration);
        return false;
    }
    // stop is asked once before any waiting, so a stop that is already set returns at once, even
    // for a zero duration.
    if (stop()) return true;
    if (const Pause replaced = read(&Replacements::pause)) {
        replaced(duration);
        return stop();
    }
    // The steady clock, not the replaceable system time, bounds the wait, so changes to the clock
    // cannot stretch or cut it.
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(duration);
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        if (stop()) return true;
        // Sleeps at most STOP_CHECK per round: a 0.12 s pause sleeps about 50, 50 and 20 ms,
        // asking stop before each.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, STOP_CHECK));
    }
    // A final ask after the deadline still reports a stop that arrived during the last sleep.
    return stop();
}

double timeout_scale() { return g_timeout_scale.load(); }
double memory_scale() { return g_memory_scale.load(); }
bool version_check() { return !read(&Replacements::no_version_check); }

Opener browser_opener() { return read(&Replacements::browser_opener); }
std::optional<std::filesystem::path> assets_dir() { return read(&Replacements::assets_dir); }
std::optional<std::filesystem::path> ytdlp_path() { return read(&Replacements::ytdlp_path); }
std::optional<std::filesystem::path> page_reader_path() { return read(&Replacements::page_reader_path); }

void set_clock(Clock clock) { write(&Replacements::clock, std::move(clock)); }
void set_pause(Pause pause) { write(&Replacements::pause, std::move(pause)); }
void set_timeout_scale(double scale) { g_timeout_scale = scale; }
void set_memory_scale(double scale) { g_memory_scale = scale; }
void set_browser_opener(Opener opener) { write(&Replacements::browser_opener, std::move(opener)); }
void set_assets_dir(std::optional<std::filesystem::path> dir) {
    write(&Replacements::assets_dir, std::move(dir));
}
void set_ytdlp_path(std::optional<std::filesystem::path> path) {
    write(&Replacements::ytdlp_path, std::move(path));
}
void set_page_reader_path(std::optional<std::filesystem::path> path) {
    write(&Replacements::page_reader_path, std::move(path));
}

// The flag is stored negated, so a default-constructed Replacements means the check is on.
void set_version_check(bool on) { write(&Replacements::no_version_check, !on); }

void reset_all() {
    {
        std::lock_guard lock(g_mutex);
        replacements() = Replacements{};
    }
    g_timeout_scale = 1.0;
    g_memory_scale = 1.0;
    // Assigned outside g_mutex; a fresh Endpoints puts the build settings back.
    endpoints() = Endpoints{};
}

}  // namespace larkspire::seams

// Test seams: the points at which tests replace how the program meets the world outside it (the
// clock, waiting, time-outs, the browser, the files beside the executable). The program reads
// them through the first group of functions; tests replace them with the set_ functions, and
// reset_all(), which the test runner calls around every test, puts the real ones back.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace larkspire::seams {

using Seconds = std::chrono::duration<double>;
using TimePoint = std::chrono::system_clock::time_point;
using Clock = std::function<TimePoint()>;
using Pause = std::function<void(Seconds)>;
using Opener = std::function<bool(const std::string& url)>;

// ---- Read by the program; any thread.

// The current time (the system clock).
TimePoint now();
// Blocks the calling thread for the given time.
void pause(Seconds duration);
// The same, ended early once stop (when given) returns true, which is asked every 50 ms or so;
// true when stop did. A replaced pause is taken whole, and stop is asked before and after it.
bool pause(Seconds duration, const std::function<bool()>& stop);
// The factor by which every time-out is multiplied (HTTP requests, the downloader's runs, the
// database's wait for a lock, the page reader's limits on time): 1.
double timeout_scale();
// The factor by which the page reader's memory cap is multiplied: 1.
double memory_scale();

// Whether a new main window starts its version check: true.
bool version_check();

// What a test put in place of the program's own; empty or nothing when it set none.
Opener browser_opener();                            // instead of the platform's opener
std::optional<std::filesystem::path> assets_dir();  // instead of "assets" beside the executable
std::optional<std::filesystem::path> ytdlp_path();  // instead of the downloader in the assets
std::optional<std::filesystem::path> page_reader_path();  // instead of the page reader in the assets

// ---- Set by tests; an empty function or nothing restores the real one.

void set_clock(Clock clock);
void set_pause(Pause pause);
void set_timeout_scale(double scale);
void set_memory_scale(double scale);
void set_browser_opener(Opener opener);
void set_assets_dir(std::optional<std::filesystem::path> dir);
void set_ytdlp_path(std::optional<std::filesystem::path> path);
void set_page_reader_path(std::optional<std::filesystem::path> path);
// Windows built without a fake backend turn it off.
void set_version_check(bool on);

// Every seam back to the real one, the endpoints back to the build settings.
void reset_all();

}  // namespace larkspire::seams

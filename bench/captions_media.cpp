// Lists a folder of 100,000 files with each media mode and reads a 100,000-line captions.txt;
// prints the median times (warm cache).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/captions.h"
#include "core/media.h"
#include "tests/support/test_env.h"

namespace {

constexpr int ENTRIES = 100000;
constexpr int RUNS = 15;

// Makes one untimed call, then RUNS timed calls. result keeps what the last call returned.
double median_ms(const std::function<std::size_t()>& run, std::size_t& result) {
    std::vector<double> times;
    result = run();  // warms the caches
    for (int i = 0; i < RUNS; ++i) {
        const auto start = std::chrono::steady_clock::now();
        result = run();
        times.push_back(std::chrono::duration<double, std::milli>(
                            std::chrono::steady_clock::now() - start).count());
    }
    // nth_element puts the eighth smallest of the 15 times at index 7 (RUNS / 2) without sorting
    // the rest, which is enough for the median.
    std::nth_element(times.begin(), times.begin() + RUNS / 2, times.end());
    return times[RUNS / 2];
}

}  // namespace

int main() {
    using namespace larkspire;
    testsupport::TempDir dir;
    const auto folder = dir.path() / "media";
    std::filesystem::create_directory(folder);
    // Twelve suffixes mixing letter case, non-media types, a bare name and .part, so each mode has
    // files to keep and files to skip.
    const char* suffixes[] = {".jpg", ".JPEG", ".png", ".webp", ".mp4", ".MOV", ".mkv",
                              ".txt", ".gif", ".heic", "",      ".part"};
    std::string captions;
    char name[128];
    for (int i = 0; i < ENTRIES; ++i) {
        // 7919 shares no factor with 100,000, so i * 7919 % 100000 visits every number from 0 to
        // 99,999 exactly once. The names are unique but come in scattered order: i = 1 gives 07919
        // and i = 13 gives 02947. Each name also holds spaces and non-ASCII bytes.
        std::snprintf(name, sizeof name, "post_%06d caf\xC3\xA9 shot%s", (i * 7919) % ENTRIES,
                      suffixes[i % std::size(suffixes)]);
        // O_EXCL makes open fail if the name already exists, and a failure stops the benchmark
        // with status 1. The files are left empty.
        const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            std::perror(name);
            return 1;
        }
        ::close(fd);
        // Each captions.txt line starts with the file's exact name. The title after it holds a
        // second bar and non-ASCII bytes.
        captions += name;
        captions += " | A title for picture number " + std::to_string(i) + " \xE2\x80\x94 with | a bar\n";
    }
    testsupport::write_file(folder / "captions.txt", captions);

    std::printf("folder of %d entries, %d timed runs each, median:\n", ENTRIES + 1, RUNS);
    // The three named modes, plus a call with no mode at all.
    const std::optional<std::string> modes[] = {"photos", "reels", "both", std::nullopt};
    for (const auto& mode : modes) {
        std::size_t listed = 0;
        const double ms = median_ms([&] { return get_media_in_folder(folder.string(), mode).size(); },
                                    listed);
        std::printf("  get_media_in_folder(%-9s) %8.2f ms  (%zu files listed)\n",
                    mode ? ("\"" + *mode + "\"").c_str() : "nothing", ms, listed);
    }
    std::size_t entries = 0;
    const double ms = median_ms([&] { return captions::load_captions_from_file(folder).size(); },
                                entries);
    // The line count printed is ENTRIES, because one line was written for each file.
    std::printf("  load_captions_from_file     %8.2f ms  (%zu lines, %zu bytes, %zu entries)\n", ms,
                static_cast<std::size_t>(ENTRIES), captions.size(), entries);
    return 0;
}

// Former names that the window tests and benchmarks still use: the seams as they were before
// they moved to core/seams.h, and the database connection that moved to core/db_connection.h.
// Remove once nothing uses them.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include "core/db_connection.h"
#include "core/seams.h"

namespace larkspire::oauth::testing {
inline void set_sleep(std::function<void(int seconds)> sleep) {
    seams::set_pause(sleep ? seams::Pause([sleep](seams::Seconds s) { sleep(static_cast<int>(s.count())); })
                           : seams::Pause());
}
}  // namespace larkspire::oauth::testing

namespace larkspire::scraping::testing {
inline void set_pause(std::function<void(double seconds)> pause) {
    seams::set_pause(pause ? seams::Pause([pause](seams::Seconds s) { pause(s.count()); }) : seams::Pause());
}
}  // namespace larkspire::scraping::testing

namespace larkspire::browser::testing {
inline void set_opener(seams::Opener opener) { seams::set_browser_opener(std::move(opener)); }
}  // namespace larkspire::browser::testing

namespace larkspire::yt_scraper::testing {
inline void set_ytdlp_path(std::optional<std::filesystem::path> path) {
    seams::set_ytdlp_path(std::move(path));
}
}  // namespace larkspire::yt_scraper::testing

/*
 * Finds the system's time zone name and reads the zone database's lists of names.
 * detect_timezone_from tries TZ, then the /etc/localtime link, then a byte match of that file
 * against every listed zone file, then the standard-time abbreviation, then a fixed fallback.
 * Every candidate must be in the set built from zone_names_in_order. That list comes from
 * tzdata.zi, or else from common_zone_names, which reads zone.tab or zone1970.tab.
 * _detect_timezone gathers the live inputs and turns any exception into the fallback.
 */
#include "core/time_zone.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace larkspire::time_zone {

namespace fs = std::filesystem;

namespace {

// Returned when no step yields a listed name, and whenever detection throws.
constexpr const char* FALLBACK_ZONE = "America/New_York";

// The names of the zone database's list (tzdata.zi), zones before links, each part sorted; the
// common zone names when the list cannot be read. "Factory" (the placeholder for an unset zone)
// is left out.
std::vector<std::string> zone_names_in_order(const fs::path& zoneinfo_dir) {
    std::ifstream in(zoneinfo_dir / "tzdata.zi");
    // Without tzdata.zi the accepted names shrink to the common names, which hold at least "UTC".
    if (!in) return common_zone_names(zoneinfo_dir);
    std::vector<std::string> zones, links;
    std::string line;
    while (std::getline(in, line)) {
        // "Z name ..." lists a zone, "L target name" a link.
        std::istringstream fields(line);
        std::string kind, first, second;
        // Missing fields stay empty, so short lines are skipped. Other record kinds match neither
        // branch. For "L America/New_York US/Eastern", the link name US/Eastern is the third
        // field.
        fields >> kind >> first >> second;
        if (kind == "Z" && !first.empty() && first != "Factory")
            zones.push_back(first);
        else if (kind == "L" && !second.empty() && second != "Factory")
            links.push_back(second);
    }
    // Zones come before links so that the byte search picks a zone's own name over a link that
    // holds the same bytes.
    std::sort(zones.begin(), zones.end());
    std::sort(links.begin(), links.end());
    zones.insert(zones.end(), links.begin(), links.end());
    return zones;
}

// Nothing when the size cannot be read, when the size exceeds max_size, or when the file cannot be
// opened; otherwise the whole file as raw bytes.
std::optional<std::string> read_small_file(const fs::path& path, std::uintmax_t max_size) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size > max_size) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

// The listed zone whose file in the zone folder holds the same bytes as `file`.
std::optional<std::string> zone_with_same_file(const fs::path& file, const fs::path& zoneinfo_dir,
                                               const std::vector<std::string>& names) {
    // 1 << 20 = 1,048,576 bytes.
    constexpr std::uintmax_t MAX_ZONE_FILE = 1 << 20;
    const auto bytes = read_small_file(file, MAX_ZONE_FILE);
    // An empty local file would match any empty zone file, so it matches nothing.
    if (!bytes || bytes->empty()) return std::nullopt;
    for (const auto& name : names) {
        std::error_code ec;
        // The cheap size check means only candidates of equal size are read in full.
        if (fs::file_size(zoneinfo_dir / name, ec) != bytes->size() || ec) continue;
        // An unreadable candidate gives nullopt, which never equals the engaged bytes.
        if (read_small_file(zoneinfo_dir / name, MAX_ZONE_FILE) == bytes) return name;
    }
    return std::nullopt;
}

}  // namespace

std::string detect_timezone_from(const std::optional<std::string>& tz, const fs::path& localtime,
                                 const fs::path& zoneinfo_dir,
                                 const std::optional<std::string>& std_abbreviation) {
    const std::vector<std::string> names = zone_names_in_order(zoneinfo_dir);
    // The vector keeps the order for the byte search; the set answers membership.
    const std::unordered_set<std::string> listed(names.begin(), names.end());
    // A zone name as the system writes it, without the "posix/" or "right/" folder; nullopt
    // unless the zone database lists it.
    const auto listed_zone = [&](std::string_view name) -> std::optional<std::string> {
        // Both prefixes are six characters long: "right/Europe/Paris" becomes "Europe/Paris".
        if (name.starts_with("posix/") || name.starts_with("right/")) name.remove_prefix(6);
        if (listed.contains(std::string(name))) return std::string(name);
        return std::nullopt;
    };

    if (tz) {
        std::string_view value = *tz;
        // TZ=":Europe/Paris" is looked up as "Europe/Paris". An unlisted value falls through to
        // the file checks.
        if (value.starts_with(':')) value.remove_prefix(1);
        if (auto zone = listed_zone(value)) return *zone;
    }

    std::error_code ec;
    // This fails when localtime is a plain copy or is missing; the byte comparison below still
    // runs.
    const fs::path target = fs::read_symlink(localtime, ec);
    if (!ec) {
        static constexpr std::string_view marker = "/zoneinfo/";
        const std::string link = target.string();
        const auto first = link.find(marker);
        // The marker must occur exactly once. "../usr/share/zoneinfo/posix/Asia/Tokyo" yields
        // "posix/Asia/Tokyo", then "Asia/Tokyo". A link with two markers is skipped.
        if (first != std::string::npos && link.find(marker, first + marker.size()) == std::string::npos) {
            if (auto zone = listed_zone(std::string_view(link).substr(first + marker.size()))) return *zone;
        }
    }
    // Also reached when the link's name was not listed.
    if (auto zone = zone_with_same_file(localtime, zoneinfo_dir, names)) return *zone;

    if (std_abbreviation) {
        // The names come sorted, so the alphabetically first match wins.
        for (const auto& name : common_zone_names(zoneinfo_dir)) {
            if (name.find(*std_abbreviation) != std::string::npos && listed.contains(name)) return name;
        }
    }
    return FALLBACK_ZONE;
}

// An empty TZDIR counts as unset.
fs::path zoneinfo_dir() {
    const char* tzdir = std::getenv("TZDIR");
    return (tzdir && *tzdir) ? fs::path(tzdir) : fs::path("/usr/share/zoneinfo");
}

std::vector<std::string> common_zone_names(const fs::path& zoneinfo_dir) {
    // "UTC" is seeded, so the result is never empty.
    std::vector<std::string> names{"UTC"};
    for (const char* file : {"zone.tab", "zone1970.tab"}) {
        std::ifstream in(zoneinfo_dir / file);
        if (!in) continue;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            std::string code, coordinates, zone;
            // The zone is the third tab-separated field; lines with fewer fields are dropped.
            if (std::getline(fields, code, '\t') && std::getline(fields, coordinates, '\t') &&
                std::getline(fields, zone, '\t') && !zone.empty()) {
                names.push_back(zone);
            }
        }
        // Only the first file that opens is read, so zone1970.tab is used only when zone.tab
        // cannot be opened.
        break;
    }
    std::sort(names.begin(), names.end());
    // Removes duplicates, such as a listed "UTC".
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::unordered_set<std::string> listed_zone_names(const fs::path& zoneinfo_dir) {
    const std::vector<std::string> names = zone_names_in_order(zoneinfo_dir);
    return {names.begin(), names.end()};
}

std::string _detect_timezone() {
    try {
        const char* tz = std::getenv("TZ");
        ::tzset();
        std::optional<std::string> abbreviation;
        if (::tzname[0]) abbreviation = ::tzname[0];
        // An unset TZ becomes nullopt.
        return detect_timezone_from(tz ? std::optional<std::string>(tz) : std::nullopt, "/etc/localtime",
                                    zoneinfo_dir(), abbreviation);
    } catch (...) {
        return FALLBACK_ZONE;
    }
}

}  // namespace larkspire::time_zone

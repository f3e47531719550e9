// The system's time zone and the zone database's names: which zone a new page gets, and which
// names the planner accepts. Reads the system's zone files only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace larkspire::time_zone {

// The system's local zone name, one that the zone database lists; never fails (falls back to
// "America/New_York").
std::string _detect_timezone();

// The detection itself, from its inputs: the value of TZ (nullopt when unset), the local zone
// file (/etc/localtime), the zone database folder and the local standard-time abbreviation
// (nullopt when unknown). In this order: TZ when it names a zone (a leading ":" dropped); the
// part of the file's link after "/zoneinfo/"; the zone whose file in the folder holds the same
// bytes (zones before links); the first common zone name containing the abbreviation
// (case-sensitive); "America/New_York". A "posix/" or "right/" folder is dropped from a name,
// and only names that listed_zone_names gives for the folder count.
std::string detect_timezone_from(const std::optional<std::string>& tz, const std::filesystem::path& localtime,
                                 const std::filesystem::path& zoneinfo_dir,
                                 const std::optional<std::string>& std_abbreviation);

// The system's zone database folder: $TZDIR, else /usr/share/zoneinfo.
std::filesystem::path zoneinfo_dir();

// The zone names of the zone.tab (else zone1970.tab) in the given zoneinfo folder, with "UTC",
// sorted; just "UTC" when neither file can be read.
std::vector<std::string> common_zone_names(const std::filesystem::path& zoneinfo_dir);

// Every zone and link name of the tzdata.zi in the given zoneinfo folder, without "Factory"
// (the placeholder for an unset zone); the common zone names when tzdata.zi cannot be read.
std::unordered_set<std::string> listed_zone_names(const std::filesystem::path& zoneinfo_dir);

}  // namespace larkspire::time_zone

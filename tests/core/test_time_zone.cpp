// The system's zone: detection from TZ, the local zone file and the zone database's names.
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/batch_plan.h"
#include "core/time_zone.h"
#include "tests/support/test_env.h"

using namespace larkspire;
using namespace larkspire::time_zone;
using namespace larkspire::testsupport;
namespace fs = std::filesystem;

TEST(DetectTimezone, Branches) {
    const fs::path system_zones = zoneinfo_dir();
    TempDir tmp;
    // A small zone folder: the system's zone list, four common names and real zone files, Berlin
    // also under the name of one of its links.
    const fs::path zones = tmp.path() / "zoneinfo";
    fs::create_directories(zones / "Europe");
    fs::create_directories(zones / "Arctic");
    fs::copy_file(system_zones / "tzdata.zi", zones / "tzdata.zi");
    fs::copy_file(system_zones / "Europe/Berlin", zones / "Europe/Berlin");
    fs::copy_file(system_zones / "Europe/Berlin", zones / "Arctic/Longyearbyen");
    write_file(zones / "zone.tab",
               "CI\t+0519-00402\tAfrica/Abidjan\nGB\t+513030-0000731\tEurope/London\n"
               "RU\t+554521+0373704\tEurope/Moscow\n");
    const fs::path berlin_copy = tmp.path() / "berlin";
    fs::copy_file(system_zones / "Europe/Berlin", berlin_copy);

    struct Case {
        std::optional<std::string> tz;
        std::string link;     // text of a link as the local zone file
        std::string copy_of;  // or a copy of this zone's file
        std::optional<std::string> abbreviation;
        std::string expected;
    };
    const std::string utc_link = "/usr/share/zoneinfo/Etc/UTC";
    const std::vector<Case> cases = {
        // TZ first, when it names a zone.
        {"Asia/Tokyo", utc_link, "", "UTC", "Asia/Tokyo"},
        {":Asia/Tokyo", utc_link, "", "UTC", "Asia/Tokyo"},
        {"right/Asia/Tokyo", "", "", std::nullopt, "Asia/Tokyo"},
        {"JST-9", utc_link, "", "JST", "Etc/UTC"},
        {":/etc/localtime", "/usr/share/zoneinfo/Europe/Berlin", "", "CET", "Europe/Berlin"},
        {"", "", "", "Mos", "Europe/Moscow"},
        // The link's zone name: a British "GMT" machine keeps its summer time.
        {std::nullopt, "/usr/share/zoneinfo/Europe/London", "", "GMT", "Europe/London"},
        {std::nullopt, "../usr/share/zoneinfo/America/Chicago", "", "XYZ", "America/Chicago"},
        {std::nullopt, "/var/db/timezone/zoneinfo/Asia/Tokyo", "", std::nullopt, "Asia/Tokyo"},
        {std::nullopt, "/usr/share/zoneinfo/posix/Europe/Berlin", "", "CET", "Europe/Berlin"},
        {std::nullopt, "/usr/share/zoneinfo/right/Asia/Tokyo", "", "JST", "Asia/Tokyo"},
        // A regular file, or a link that names no zone: the zone whose file has the same bytes.
        {std::nullopt, "", "Europe/Berlin", "CET", "Europe/Berlin"},
        {std::nullopt, berlin_copy.string(), "", "CET", "Europe/Berlin"},
        {std::nullopt, "", "Asia/Tokyo", "Mos", "Europe/Moscow"},
        {std::nullopt, "/usr/share/zoneinfo/Not/A_Zone", "", "Mos", "Europe/Moscow"},
        // The abbreviation over the common names, case-sensitive.
        {std::nullopt, "", "", "UTC", "UTC"},
        {std::nullopt, "/etc/mytz", "", "Mos", "Europe/Moscow"},
        {std::nullopt, "/a/zoneinfo/b/zoneinfo/c", "", "London", "Europe/London"},
        {std::nullopt, "/usr/share/zoneinfo/", "", "UTC", "UTC"},
        {std::nullopt, "", "", "", "Africa/Abidjan"},
        // Nothing fits.
        {std::nullopt, "", "", "utc", "America/New_York"},
        {std::nullopt, "/etc/mytz", "", "XYZ", "America/New_York"},
        {std::nullopt, "/a/zoneinfo/b/zoneinfo/c", "", std::nullopt, "America/New_York"},
        {std::nullopt, "", "", std::nullopt, "America/New_York"},
    };
    const auto noon = date::local_days{date::year{2030} / 3 / 1} + std::chrono::hours{12};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const fs::path localtime = tmp.path() / "localtime" / std::to_string(i);
        fs::create_directories(localtime.parent_path());
        if (!c.link.empty()) fs::create_symlink(c.link, localtime);
        if (!c.copy_of.empty()) fs::copy_file(system_zones / c.copy_of, localtime);
        const std::string zone = detect_timezone_from(c.tz, localtime, zones, c.abbreviation);
        const std::string label =
            c.tz.value_or("<no TZ>") + " / " + c.link + c.copy_of + " / " + c.abbreviation.value_or("<none>");
        EXPECT_EQ(zone, c.expected) << label;
        EXPECT_NO_THROW(batch_plan::localize(zone, noon)) << label;  // the planner takes it
    }
    // The system's zone folder: the zone itself, not one of the links to the same file.
    EXPECT_EQ(detect_timezone_from(std::nullopt, berlin_copy, system_zones, std::nullopt), "Europe/Berlin");
}

TEST(DetectTimezone, TheSystemsZoneFollowsTz) {
    const char* before = std::getenv("TZ");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("TZ", "Asia/Tokyo", 1);
    EXPECT_EQ(_detect_timezone(), "Asia/Tokyo");
    ::setenv("TZ", ":Europe/Berlin", 1);
    EXPECT_EQ(_detect_timezone(), "Europe/Berlin");
    if (saved) {
        ::setenv("TZ", saved->c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
    EXPECT_NO_THROW(batch_plan::localize(_detect_timezone(), date::local_days{date::year{2030} / 3 / 1}));
}

TEST(DetectTimezone, CommonNamesFromZoneTab) {
    TempDir dir;
    write_file(dir.path() / "zone.tab",
               "# comment\nGB\t+513030-0000731\tEurope/London\n"
               "AR\t-3436-05827\tAmerica/Argentina/Buenos_Aires\tmost locations\n\n");
    EXPECT_EQ(common_zone_names(dir.path()),
              (std::vector<std::string>{"America/Argentina/Buenos_Aires", "Europe/London", "UTC"}));
    EXPECT_EQ(common_zone_names(dir.path() / "missing"), (std::vector<std::string>{"UTC"}));
}

TEST(DetectTimezone, ListedNamesFromTzdataZi) {
    TempDir dir;
    write_file(dir.path() / "tzdata.zi",
               "# version 2025b\nR d 1916 o - Jun 14 23s 1 S\nZ Europe/Dublin -0:25:21 - LMT 1880 Au 2\n"
               "-0:25:21 - DMT 1916 May 21 2s\nZ Etc/UTC 0 - UTC\nZ Factory 0 - -00\n"
               "L Europe/Dublin Eire\nL Etc/UTC UTC\n");
    write_file(dir.path() / "zone.tab", "IE\t+5320-00615\tEurope/Dublin\n");
    EXPECT_EQ(listed_zone_names(dir.path()),
              (std::unordered_set<std::string>{"Europe/Dublin", "Etc/UTC", "Eire", "UTC"}));
    // Without tzdata.zi: the zone table's names.
    std::filesystem::remove(dir.path() / "tzdata.zi");
    EXPECT_EQ(listed_zone_names(dir.path()), (std::unordered_set<std::string>{"Europe/Dublin", "UTC"}));
}

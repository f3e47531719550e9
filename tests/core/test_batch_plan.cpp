/*
 * Tests the batch planner: building posting slots day by day in a named zone, including skipped
 * and repeated clock readings; the ISO, Unix-second and display text of a slot; start-date
 * parsing; pairing unposted files with slots and captions; and the progress and summary texts of a
 * run. The helpers `ny`, `iso_texts`, `record` and `names` build inputs and reduce results to
 * strings, so each case compares as readable text. Every `build_slots` and `plan_batch` call gets
 * `now` and `today` from the test, so no result depends on the machine clock.
 */
#include "core/batch_plan.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace larkspire::batch_plan {
namespace {

using namespace date::literals;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// Zone of most cases. On 2025-03-10 it reads -04:00, while 2025-03-09 02:30 is still -05:00, so
// March cases sit right after a change.
const std::string NY = "America/New_York";

// The instant of a wall-clock reading in New York.
std::chrono::system_clock::time_point ny(date::year_month_day day, int h, int m, int s = 0) {
    // `localize` turns a wall-clock reading into a `Slot`, and `instant()` gives its point in
    // time. For example, `ny(mar10, 12, 0)` is noon at -04:00, which is 16:00 UTC.
    return localize(NY, date::local_days{day} + hours{h} + minutes{m} + seconds{s}).instant();
}

// Maps slots to their ISO text so whole vectors compare and a failure prints readable times.
std::vector<std::string> iso_texts(const std::vector<Slot>& slots) {
    std::vector<std::string> out;
    for (const auto& slot : slots) out.push_back(slot_iso(slot));
    return out;
}

// One `build_slots` call and its expected ISO texts. `today` is separate from `now` so a case can
// make them disagree, as the missing-start-date case does with Mar 11 against a Mar 10 clock.
struct SlotCase {
    const char* name;
    db::PostingTimes times;
    std::optional<std::string> start_date;
    std::int64_t days_out;
    std::chrono::system_clock::time_point now;
    date::year_month_day today;
    std::vector<std::string> expected;
};

// Slots run day by day in the stored order of times, and a slot is kept only when it lies more
// than 11 minutes after `now`. At 12:11 against noon the gap is exactly 11 minutes and the slot is
// dropped; at 11:59:59 the gap is 11 min 1 s and it is kept.
TEST(BatchPlanSlots, DayByDayInStoredOrderStrictlyAfterElevenMinutes) {
    const auto mar10 = 2025_y / 3 / 10;
    const db::PostingTimes standard{{11, 45}, {20, 30}};
    // In the first case, 11:45 on Mar 10 is already past at noon, so 3 days of 2 times give 5
    // slots. A start of Mar 8 over 3 days covers Mar 8 to 10 and leaves only 20:30 on the 10th. A
    // missing start date, or one written with slashes, falls back to `today`.
    const std::vector<SlotCase> cases = {
        {"today from noon over 3 days", standard, "2025-03-10", 3, ny(mar10, 12, 0), mar10,
         {"2025-03-10T20:30:00-04:00", "2025-03-11T11:45:00-04:00", "2025-03-11T20:30:00-04:00",
          "2025-03-12T11:45:00-04:00", "2025-03-12T20:30:00-04:00"}},
        {"exactly 11 minutes ahead is dropped", {{12, 11}}, "2025-03-10", 1, ny(mar10, 12, 0, 0),
         mar10, {}},
        {"one second earlier it is kept", {{12, 11}}, "2025-03-10", 1, ny(mar10, 11, 59, 59), mar10,
         {"2025-03-10T12:11:00-04:00"}},
        {"start date in the past keeps its remaining days", standard, "2025-03-08", 3,
         ny(mar10, 12, 0), mar10, {"2025-03-10T20:30:00-04:00"}},
        {"start date wholly in the past", standard, "2025-03-01", 5, ny(mar10, 12, 0), mar10, {}},
        {"start date far ahead", standard, "2031-01-15", 1, ny(mar10, 12, 0), mar10,
         {"2031-01-15T11:45:00-05:00", "2031-01-15T20:30:00-05:00"}},
        {"summer past the zone file's listed changes", standard, "2038-07-01", 1,
         ny(mar10, 12, 0), mar10, {"2038-07-01T11:45:00-04:00", "2038-07-01T20:30:00-04:00"}},
        {"missing start date is the local today", standard, std::nullopt, 1, ny(mar10, 12, 0),
         2025_y / 3 / 11, {"2025-03-11T11:45:00-04:00", "2025-03-11T20:30:00-04:00"}},
        {"start date with slashes is the local today", standard, "2025/03/01", 1, ny(mar10, 12, 0),
         2025_y / 3 / 11, {"2025-03-11T11:45:00-04:00", "2025-03-11T20:30:00-04:00"}},
        {"days_out 0", standard, "2025-03-10", 0, ny(mar10, 12, 0), mar10, {}},
        {"negative days_out", standard, "2025-03-10", -3, ny(mar10, 12, 0), mar10, {}},
        {"no posting times", {}, "2025-03-10", 30, ny(mar10, 12, 0), mar10, {}},
        {"stored order, not sorted, duplicates kept", {{20, 30}, {9, 0}, {20, 30}}, "2025-03-11", 1,
         ny(mar10, 12, 0), mar10,
         {"2025-03-11T20:30:00-04:00", "2025-03-11T09:00:00-04:00", "2025-03-11T20:30:00-04:00"}},
        {"skipped hour of spring forward reads as standard time", {{2, 30}}, "2025-03-09", 1,
         ny(2025_y / 3 / 1, 0, 0), mar10, {"2025-03-09T02:30:00-05:00"}},
        {"repeated hour of fall back is its second occurrence", {{1, 30}}, "2025-11-02", 1,
         ny(2025_y / 3 / 1, 0, 0), mar10, {"2025-11-02T01:30:00-05:00"}},
    };
    // Every case uses the New York zone; the case name is streamed so a failing case can be
    // identified.
    for (const auto& c : cases) {
        const auto slots = build_slots(c.times, NY, c.start_date, c.days_out, c.now, c.today);
        EXPECT_EQ(iso_texts(slots), c.expected) << c.name;
    }
}

// Checks the instant itself, since ISO text alone cannot show which offset was picked for a
// skipped or repeated reading.
TEST(BatchPlanSlots, DaylightSavingInstants) {
    const auto now = ny(2025_y / 1 / 1, 0, 0);
    // 02:30 on 2025-03-09 does not exist: taken with -05:00, one hour after the -04:00 reading.
    const auto skipped = build_slots({{2, 30}}, NY, "2025-03-09", 1, now, 2025_y / 1 / 1);
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(slot_unix_seconds(skipped[0]), 1741505400);  // 07:30 UTC
    // The display keeps the requested 02:30 even though the instant was taken with the pre-change
    // offset.
    EXPECT_EQ(format_slot(skipped[0]), "Mar 09 at 02:30 AM");
    // 01:30 on 2025-11-02 happens twice: the standard-time one, 06:30 UTC.
    const auto repeated = build_slots({{1, 30}}, NY, "2025-11-02", 1, now, 2025_y / 1 / 1);
    ASSERT_EQ(repeated.size(), 1u);
    EXPECT_EQ(slot_unix_seconds(repeated[0]), 1762065000);
}

// Where the zone calls summer time standard (Dublin) or goes back an hour for Ramadan
// (Casablanca), a skipped reading still takes the offset before the change and a repeated one
// is still its second occurrence.
TEST(BatchPlanSlots, SkippedAndRepeatedReadingsFollowTheChangeNotTheStandardOffset) {
    // A zone and wall reading with the ISO text and Unix seconds expected from `localize`.
    struct Case {
        const char* zone;
        date::local_seconds wall;
        const char* iso;
        std::int64_t unix_seconds;
    };
    const std::vector<Case> cases = {
        {"Europe/Dublin", date::local_days{2024_y / 3 / 31} + hours{1} + minutes{30},
         "2024-03-31T01:30:00+00:00", 1711848600},  // skipped
        {"Europe/Dublin", date::local_days{2024_y / 10 / 27} + hours{1} + minutes{30},
         "2024-10-27T01:30:00+00:00", 1729992600},  // repeated
        {"Africa/Casablanca", date::local_days{2024_y / 4 / 14} + hours{2} + minutes{30},
         "2024-04-14T02:30:00+00:00", 1713061800},  // skipped
        {"Africa/Casablanca", date::local_days{2024_y / 3 / 10} + hours{2} + minutes{30},
         "2024-03-10T02:30:00+00:00", 1710037800},  // repeated
    };
    for (const auto& c : cases) {
        // Calls `localize` directly, so the 11-minute filter and the start date play no part.
        const Slot slot = localize(c.zone, c.wall);
        EXPECT_EQ(slot_iso(slot), c.iso) << c.zone;
        EXPECT_EQ(slot_unix_seconds(slot), c.unix_seconds) << c.iso;
    }
}

// Readings around every change of ten zones in 2024 to 2099, expected values from an
// independent source (support/fixtures/zone_offsets.py).
TEST(BatchPlanSlots, ZoneReadingsMatchTheFixture) {
    // The fixture folder comes from `LARKSPIRE_TEST_FIXTURES`; ASSERT stops the test when the file
    // cannot be opened, instead of passing on zero lines.
    std::ifstream in(std::filesystem::path(LARKSPIRE_TEST_FIXTURES) / "zone_offsets.txt");
    ASSERT_TRUE(in);
    std::set<std::string> kinds;
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with '#' are skipped.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string zone, iso, kind;
        std::int64_t unix_seconds = 0;
        // Each line holds four whitespace-separated fields: zone, ISO text, Unix seconds and kind.
        // A short or malformed line fails and is printed.
        ASSERT_TRUE(fields >> zone >> iso >> unix_seconds >> kind) << line;
        // The first 10 characters are the date; the hour is at offsets 11-12 and the minute at
        // 14-15, and seconds are taken as 00.
        const auto day = parse_start_date(iso.substr(0, 10));  // then "Thh:mm:00"
        ASSERT_TRUE(day) << line;
        const Slot slot = localize(zone, date::local_days{*day} + hours{std::stoi(iso.substr(11, 2))} +
                                             minutes{std::stoi(iso.substr(14, 2))});
        EXPECT_EQ(slot_iso(slot), iso) << zone << " " << kind;
        EXPECT_EQ(slot_unix_seconds(slot), unix_seconds) << zone << " " << iso << " " << kind;
        kinds.insert(kind);
    }
    // Requires all three kinds to appear, so a fixture holding only plain readings cannot pass.
    EXPECT_EQ(kinds, (std::set<std::string>{"plain", "repeated", "skipped"}));
}

// The trailing 3 caps the slots: 30 days of 2 times would give 60, but only the first three come
// back. Starting on Mar 11 means none are filtered by `now`.
TEST(BatchPlanSlots, StopsAtTheSlotsThatCanBeUsed) {
    const auto slots = build_slots({{11, 45}, {20, 30}}, NY, "2025-03-11", 30,
                                   ny(2025_y / 3 / 10, 12, 0), 2025_y / 3 / 10, 3);
    EXPECT_EQ(iso_texts(slots), (std::vector<std::string>{"2025-03-11T11:45:00-04:00",
                                                          "2025-03-11T20:30:00-04:00",
                                                          "2025-03-12T11:45:00-04:00"}));
}

// Unknown zones throw `std::runtime_error`. Names that are paths, walk out of the zone folder, or
// name zone-folder files that are not listed zones are rejected the same way.
TEST(BatchPlanSlots, UnknownZoneAndInvalidTimesThrow) {
    const auto now = ny(2025_y / 3 / 10, 12, 0);
    // Only names that the zone database lists: no POSIX rule, UTC offset, empty name, folder,
    // path, nor a file of the zone folder that is no listed zone.
    for (const char* unknown : {"Mars/Olympus_Mons", "XYZ5", "UTC+05:00", "", "America", "/etc/passwd",
                                "../../../etc/passwd", "America/../UTC", "../zoneinfo/UTC", "localtime",
                                "posixrules", "Factory", "right/UTC", "posix/UTC"})
        EXPECT_THROW(build_slots({{11, 45}}, unknown, "2025-03-10", 1, now, 2025_y / 3 / 10),
                     std::runtime_error)
            << unknown;
    // Aliases and links from the zone database are accepted, and each gives the single 11:45 slot
    // on Mar 11.
    for (const char* known : {"UTC", "Etc/UTC", "US/Eastern", "Asia/Calcutta", "America/New_York",
                              "America/Argentina/Buenos_Aires", "GMT", "Eire"})
        EXPECT_EQ(build_slots({{11, 45}}, known, "2025-03-11", 1, now, 2025_y / 3 / 10).size(), 1u)
            << known;
    // An hour outside 0-23 or a minute outside 0-59 throws `std::invalid_argument`.
    for (const db::PostingTimes& bad : {db::PostingTimes{{24, 0}}, db::PostingTimes{{-1, 0}},
                                        db::PostingTimes{{10, 60}}, db::PostingTimes{{10, -5}}})
        EXPECT_THROW(build_slots(bad, NY, "2025-03-10", 1, now, 2025_y / 3 / 10),
                     std::invalid_argument);
}

// Covers negative, half-hour and zero offsets. The display uses a 12-hour clock, so 00:05 shows as
// 12:05 AM.
TEST(BatchPlanText, IsoTextUnixSecondsAndFormat) {
    struct Case {
        std::string zone;
        date::local_seconds wall;
        const char* iso;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {NY, date::local_days{2025_y / 3 / 10} + hours{20} + minutes{30},
         "2025-03-10T20:30:00-04:00", "Mar 10 at 08:30 PM"},
        {NY, date::local_days{2025_y / 1 / 5} + hours{0} + minutes{5}, "2025-01-05T00:05:00-05:00",
         "Jan 05 at 12:05 AM"},
        {"Asia/Kolkata", date::local_days{2025_y / 7 / 1} + hours{12}, "2025-07-01T12:00:00+05:30",
         "Jul 01 at 12:00 PM"},
        {"America/St_Johns", date::local_days{2025_y / 12 / 24} + hours{9} + minutes{15},
         "2025-12-24T09:15:00-03:30", "Dec 24 at 09:15 AM"},
        {"UTC", date::local_days{2025_y / 2 / 28} + hours{23} + minutes{59},
         "2025-02-28T23:59:00+00:00", "Feb 28 at 11:59 PM"},
    };
    for (const auto& c : cases) {
        const Slot slot = localize(c.zone, c.wall);
        EXPECT_EQ(slot_iso(slot), c.iso);
        EXPECT_EQ(format_slot(slot), c.shown);
    }
    // 20:30 at -04:00 on Mar 10 is 00:30 UTC on Mar 11.
    EXPECT_EQ(slot_unix_seconds(localize(NY, cases[0].wall)), 1741653000);
}

// Only a four-digit year of at least 0001, then dash-separated month and day of one or two digits,
// forming a real calendar date. Signs, padding, spaces, other separators and trailing time all
// give `nullopt`.
TEST(BatchPlanText, StartDateParsing) {
    const std::vector<std::pair<std::string, std::optional<date::year_month_day>>> cases = {
        {"2025-03-07", 2025_y / 3 / 7},
        {"2025-3-7", 2025_y / 3 / 7},
        {"2024-02-29", 2024_y / 2 / 29},
        {"2025-02-30", std::nullopt},
        {"2025-13-01", std::nullopt},
        {"07/03/2025", std::nullopt},
        {"2025/03/01", std::nullopt},
        {"2025-03-07 10:00", std::nullopt},
        {" 2025-03-07", std::nullopt},
        {"25-03-07", std::nullopt},
        {"02025-03-07", std::nullopt},
        {"2025-003-07", std::nullopt},
        {"2025-+3-07", std::nullopt},
        {"0000-01-01", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_start_date(text), expected) << text;
}

// A page whose posting times are text that `plan_batch` parses, as "not json" below shows by
// throwing. The id and the caption and media modes are fixed.
db::PageRecord record(const std::string& post_times, std::optional<std::string> start_date,
                      std::int64_t days_out) {
    db::PageRecord page;
    page.id = 7;
    page.post_times = post_times;
    page.timezone = NY;
    page.start_date = std::move(start_date);
    page.days_out = days_out;
    page.caption_mode = "auto";
    page.media_mode = "photos";
    return page;
}

// File names of a batch in order.
std::vector<std::string> names(const std::vector<BatchItem>& batch) {
    std::vector<std::string> out;
    for (const auto& item : batch) out.push_back(item.file_name);
    return out;
}

TEST(BatchPlanning, PairsUnpostedFilesWithSlotsAndCaptions) {
    const auto now = ny(2025_y / 3 / 10, 12, 0);
    const auto today = 2025_y / 3 / 10;
    std::vector<std::string> asked;
    // Records each file a caption is asked for, to check that the chooser runs only for batched
    // files, in batch order.
    const CaptionChooser caption = [&](const std::string& file) {
        asked.push_back(file);
        return "caption of " + file;
    };

    // 5 unposted files and 3 slots: the first three by name.
    {
        // The slots are 20:30 on Mar 10 and both times on Mar 11, so only three of the five files
        // fit.
        const auto result = plan_batch(record("[[11, 45], [20, 30]]", "2025-03-10", 2),
                                       {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}, {}, now,
                                       today, caption);
        // `std::get` throws `bad_variant_access` when `plan_batch` returned a message instead,
        // which fails the test.
        const auto& plan = std::get<BatchPlan>(result);
        EXPECT_EQ(names(plan.batch), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
        EXPECT_EQ(asked, names(plan.batch));
        EXPECT_EQ(plan.batch[1].caption, "caption of b.jpg");
        EXPECT_EQ(slot_iso(plan.batch[0].slot), "2025-03-10T20:30:00-04:00");
        EXPECT_EQ(slot_iso(plan.batch[2].slot), "2025-03-11T20:30:00-04:00");
        // 24 hours from first to last gives 2 days. Together with 8 h 45 min giving 1 below, the
        // expected counts fit whole days of the span rounded down, plus one.
        EXPECT_EQ(plan.days, 2);
        EXPECT_EQ(plan.question,
                  "Schedule 3 posts over 2 days?\n\nFirst post: Mar 10 at 08:30 PM\n"
                  "Last post: Mar 11 at 08:30 PM");
    }
    // 2 unposted files (posted ones dropped, whatever their status) and 60 slots.
    {
        // zz.jpg is posted but not listed; it is ignored rather than counted or reported.
        asked.clear();
        const auto result =
            plan_batch(record("[[11,45],[20,30]]", "2025-03-11", 30),
                       {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}, {"a.jpg", "c.jpg", "zz.jpg"}, now,
                       today, caption);
        const auto& plan = std::get<BatchPlan>(result);
        EXPECT_EQ(names(plan.batch), (std::vector<std::string>{"b.jpg", "d.jpg"}));
        EXPECT_EQ(asked, names(plan.batch));
        // b.jpg and d.jpg take 11:45 and 20:30 on Mar 11, a span of 8 h 45 min.
        EXPECT_EQ(plan.days, 1);
    }
}

TEST(BatchPlanning, DayCountAndQuestion) {
    const auto today = 2025_y / 3 / 10;
    // First slot 20:30 on day 1, last 11:45 on day 3: 1 day 15 h 15 min -> 2.
    const auto three_days = std::get<BatchPlan>(
        plan_batch(record("[[11, 45], [20, 30]]", "2025-03-10", 3),
                   {"1.jpg", "2.jpg", "3.jpg", "4.jpg"}, {}, ny(today, 12, 0), today,
                   [](const std::string&) { return std::string(); }));
    EXPECT_EQ(three_days.days, 2);
    EXPECT_EQ(slot_iso(three_days.batch.back().slot), "2025-03-12T11:45:00-04:00");

    // Times stored as 20:30 then 11:45, two items on the first day: the last is earlier -> 0.
    const auto reversed = std::get<BatchPlan>(
        plan_batch(record("[[20, 30], [11, 45]]", "2025-03-10", 3), {"1.jpg", "2.jpg"}, {},
                   ny(today, 8, 0), today, [](const std::string&) { return std::string(); }));
    EXPECT_EQ(reversed.days, 0);
    EXPECT_EQ(reversed.question,
              "Schedule 2 posts over 0 days?\n\nFirst post: Mar 10 at 08:30 PM\n"
              "Last post: Mar 10 at 11:45 AM");

    // 12 items over 6 days.
    std::vector<std::string> files;
    // Files 10.png through 21.png make 12 items, at two a day from Mar 11 to Mar 16.
    for (int i = 10; i < 22; ++i) files.push_back(std::to_string(i) + ".png");
    const auto twelve = std::get<BatchPlan>(
        plan_batch(record("[[11, 45], [20, 30]]", "2025-03-11", 30), files, {}, ny(today, 12, 0),
                   today, [](const std::string&) { return std::string(); }));
    // Only the first line of the question is compared.
    EXPECT_EQ(twelve.question.substr(0, twelve.question.find('\n')), "Schedule 12 posts over 6 days?");
}

TEST(BatchPlanning, MessagesAndErrors) {
    const auto today = 2025_y / 3 / 10;
    const auto now = ny(today, 12, 0);
    int calls = 0;
    const CaptionChooser caption = [&](const std::string&) {
        ++calls;
        return std::string("x");
    };
    // Returns the message text, or "<plan>" when a plan came back, so a wrong branch shows as a
    // plain mismatch.
    const auto message = [&](const db::PageRecord& page, std::vector<std::string> listed,
                             std::unordered_set<std::string> posted) {
        const auto result = plan_batch(page, listed, posted, now, today, caption);
        return std::holds_alternative<std::string>(result) ? std::get<std::string>(result)
                                                           : std::string("<plan>");
    };
    const auto page = record("[[11, 45], [20, 30]]", "2025-03-10", 3);
    // An empty listing and a listing where every file is posted give the same message.
    EXPECT_EQ(message(page, {}, {}), "No new files to post!");
    EXPECT_EQ(message(page, {"a.jpg"}, {"a.jpg"}), "No new files to post!");
    EXPECT_EQ(message(record("[[11, 45], [20, 30]]", "2025-03-10", 0), {"a.jpg"}, {}),
              "No future time slots available. Check start date.");
    EXPECT_EQ(message(record("[]", "2025-03-10", 3), {"a.jpg"}, {}),
              "No future time slots available. Check start date.");
    EXPECT_EQ(message(record("[[11, 45]]", "2025-02-01", 5), {"a.jpg"}, {}),
              "No future time slots available. Check start date.");
    // No message case asks for a caption.
    EXPECT_EQ(calls, 0);

    auto unknown_zone = page;
    unknown_zone.timezone = "Nowhere/Special";
    // Any exception is accepted here; an unknown zone also has to throw through `plan_batch`.
    EXPECT_ANY_THROW(plan_batch(unknown_zone, {"a.jpg"}, {}, now, today, caption));
    for (const char* bad : {"not json", "[[25, 0]]", "[[10, 61]]"})
        EXPECT_ANY_THROW(plan_batch(record(bad, "2025-03-10", 3), {"a.jpg"}, {}, now, today, caption))
            << bad;
    // Errors in the zone or posting times come before any caption is chosen.
    EXPECT_EQ(calls, 0);
}

// `progress_status_text` and `progress_fraction` take a zero-based index: index 2 shows as "3/12",
// and 1 of 5 gives (1+1)/5 = 0.4. `counter_text` prints its first value as given.
TEST(BatchRunText, ProgressTexts) {
    EXPECT_EQ(progress_status_text(2, 12, "beach.jpg"), "Scheduling 3/12: beach.jpg...");
    EXPECT_EQ(counter_text(1, 3), "1 / 3");
    EXPECT_DOUBLE_EQ(progress_fraction(1, 5), 0.4);
    // `percent_text` uses (index+1)/total with halves going to the even number: 1/8 = 12.5 gives
    // "12%", 3/8 = 37.5 gives "38%", 1/200 = 0.5 gives "0%".
    const std::vector<std::tuple<std::size_t, std::size_t, const char*>> percents = {
        {0, 8, "12%"}, {2, 8, "38%"}, {4, 8, "62%"}, {0, 3, "33%"},  {1, 3, "67%"},
        {2, 3, "100%"}, {1, 5, "40%"}, {0, 1, "100%"}, {0, 200, "0%"}, {2, 200, "2%"},
    };
    for (const auto& [index, total, text] : percents)
        EXPECT_EQ(percent_text(index, total), text) << index << " of " << total;
}

// Cancelling wins over failures and an error text. Otherwise any failure makes the run
// PartlyFailed, with the error cut to 100 characters.
TEST(BatchRunText, Summaries) {
    const std::string long_error(150, 'e');
    // 99 ASCII characters then multi-byte ones: the cut counts characters, not bytes.
    const std::string wide_error = std::string(99, 'a') + "\xC3\xA9\xC3\xA9\xC3\xA9";
    struct Case {
        bool cancelled;
        std::size_t successes, failures;
        std::string error;
        SummaryKind kind;
        std::string text;
    };
    // The 150-character error keeps its first 100 characters; the wide one keeps its 99 ASCII
    // characters and the first two-byte character whole.
    const std::vector<Case> cases = {
        {true, 2, 0, "", SummaryKind::Cancelled, "Cancelled. 2 scheduled before stopping."},
        {true, 1, 3, "boom", SummaryKind::Cancelled, "Cancelled. 1 scheduled before stopping."},
        {false, 1, 0, "", SummaryKind::Done, "Done! 1 scheduled."},
        {false, 2, 1, "Photo upload failed: bad", SummaryKind::PartlyFailed,
         "2 scheduled, 1 failed: Photo upload failed: bad"},
        {false, 0, 4, long_error, SummaryKind::PartlyFailed,
         "0 scheduled, 4 failed: " + std::string(100, 'e')},
        {false, 0, 1, wide_error, SummaryKind::PartlyFailed,
         "0 scheduled, 1 failed: " + std::string(99, 'a') + "\xC3\xA9"},
        {false, 12345, 0, "", SummaryKind::Done, "Done! 12345 scheduled."},
    };
    for (const auto& c : cases) {
        const auto summary = run_summary(c.cancelled, c.successes, c.failures, c.error);
        EXPECT_EQ(summary.kind, c.kind);
        EXPECT_EQ(summary.text, c.text);
    }
}

}  // namespace
}  // namespace larkspire::batch_plan

/*
 * Turns a page's posting times, time zone, start date and day count into future posting slots,
 * pairs its not-yet-posted files with them in order, gives each a caption and phrases the
 * confirmation question; it also formats slots and the texts shown while a batch runs. plan_batch
 * runs the chain: unposted_files, then build_slots capped at the file count, then pair_items,
 * day_count and confirm_message. Zone names are checked against a list read once per process. Each
 * caption chooser reads captions.txt at most once, on its first call in file mode.
 */
#include "core/batch_plan.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <unordered_set>

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>
#undef slots  // Qt's keyword; the slot lists here are named `slots`.

#include "core/captions.h"
#include "core/seams.h"
#include "core/text.h"
#include "core/time_zone.h"

namespace larkspire::batch_plan {

using namespace std::chrono_literals;

namespace {

// build_slots keeps only slots later than now plus this lead: at 08:50 a 09:00 slot is dropped and
// a 09:30 one is kept.
constexpr auto SLOT_LEAD = std::chrono::minutes{11};
// Longest stretch of the last error that the partly-failed summary quotes.
constexpr std::size_t SUMMARY_ERROR_CHARS = 100;

// The zone database's list is read once per process.
bool is_listed_zone(const std::string& zone_name) {
    // A function-local static, built on the first call; later calls only look names up.
    static const std::unordered_set<std::string> listed =
        time_zone::listed_zone_names(time_zone::zoneinfo_dir());
    return listed.contains(zone_name);
}

// QTimeZone applies the rule at the end of a zone file, so readings past its last listed change
// get their summer time too. It also takes POSIX rules, UTC offsets, the empty name (the
// system's zone) and any file of the zone folder by its path (localtime, right/UTC,
// America/../UTC); only the names that the zone database lists count here.
QTimeZone find_zone(const std::string& zone_name) {
    // Both checks must pass, or the runtime_error reaches the callers of localize and build_slots.
    if (is_listed_zone(zone_name)) {
        const QTimeZone zone(QByteArray::fromStdString(zone_name));
        if (zone.isValid()) return zone;
    }
    throw std::runtime_error("Unknown time zone: " + zone_name);
}

QDateTime utc_instant(std::int64_t unix_seconds) {
    return QDateTime::fromSecsSinceEpoch(unix_seconds, Qt::UTC);
}

// A reading that a change skips takes the offset in force before the change; one that a change
// repeats is its second occurrence, with the offset after the change. Worked out from the two
// offsets alone: in some zones (Europe/Dublin, Africa/Casablanca) the "standard" offset is the
// summer one. Assumes at most one change within a day of the reading.
Slot read_wall_clock(const QTimeZone& zone, date::local_seconds wall_clock) {
    // The offsets a day either side of the reading stand for before and after a nearby change.
    // Each offset is tried by turning the reading into UTC with it and checking that the zone
    // reports that same offset there. New York, spring, 02:30: -5 h gives 07:30 UTC, where the
    // zone says -4 h, and -4 h gives 06:30 UTC, where it says -5 h; neither fits, so -5 h is kept.
    // Autumn, 01:30: both fit, so the later -5 h is used. With no change near, the offsets are
    // equal and offset_before is used.
    constexpr std::int64_t day = 24 * 60 * 60;
    const std::int64_t local = wall_clock.time_since_epoch().count();
    const QDateTime before = utc_instant(local - day);
    const QDateTime after = utc_instant(local + day);
    const int offset_before = zone.offsetFromUtc(before);
    const int offset_after = zone.offsetFromUtc(after);
    const auto reads_as = [&](int offset) {
        return zone.offsetFromUtc(utc_instant(local - offset)) == offset;
    };
    const bool first = reads_as(offset_before);
    const bool second = reads_as(offset_after);
    int offset = 0;
    if (first && second && offset_before != offset_after)
        offset = offset_after;  // repeated
    else if (first)
        offset = offset_before;
    else if (second)
        offset = offset_after;
    else
        offset = offset_before;  // skipped
    return {wall_clock, std::chrono::seconds{offset}};
}

}  // namespace

Slot localize(const std::string& zone_name, date::local_seconds wall_clock) {
    return read_wall_clock(find_zone(zone_name), wall_clock);
}

// Splits at the first two hyphens, so a third hyphen ends up in the day part. A part that
// parse_digits refuses, a year below 1 or an impossible date such as 2025-02-30 gives nullopt.
std::optional<date::year_month_day> parse_start_date(std::string_view text) {
    const auto first = text.find('-');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = text.find('-', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const std::optional<int> y = text::parse_digits(text.substr(0, first), 4, 4);
    const std::optional<int> m = text::parse_digits(text.substr(first + 1, second - first - 1), 1, 2);
    const std::optional<int> d = text::parse_digits(text.substr(second + 1), 1, 2);
    if (!y || !m || !d || *y < 1) return std::nullopt;
    const date::year_month_day ymd{date::year{*y}, date::month(static_cast<unsigned>(*m)),
                                   date::day(static_cast<unsigned>(*d))};
    if (!ymd.ok()) return std::nullopt;
    return ymd;
}

std::string start_date_text(date::year_month_day day) { return date::format("%F", day); }

date::year_month_day local_today() { return local_date(seams::now()); }

// Uses the process's local zone, not a page's; tm_year counts from 1900 and tm_mon from 0.
date::year_month_day local_date(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    return date::year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday;
}

std::vector<Slot> build_slots(const db::PostingTimes& post_times, const std::string& zone_name,
                              const std::optional<std::string>& start_date, std::int64_t days_out,
                              std::chrono::system_clock::time_point now,
                              date::year_month_day today, std::size_t max_slots) {
    // Every time is checked before any slot is built, so one bad entry throws and no partial
    // result is returned.
    for (const auto& [hour, minute] : post_times) {
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
            throw std::invalid_argument("Invalid posting time: " + std::to_string(hour) + ":" +
                                        std::to_string(minute));
    }
    const QTimeZone zone = find_zone(zone_name);
    std::optional<date::year_month_day> parsed;
    if (start_date) parsed = parse_start_date(*start_date);
    // A missing or unparseable start date falls back to today.
    const date::local_days start{parsed ? *parsed : today};
    const auto limit = now + SLOT_LEAD;

    std::vector<Slot> slots;
    // Walks the days in order and, within a day, the times in the order post_times gives them. The
    // inner break and the outer size test together end both loops at max_slots, and a max_slots of
    // 0 yields no slots.
    for (std::int64_t d = 0; d < days_out && slots.size() < max_slots; ++d) {
        const date::local_days day = start + date::days{d};
        for (const auto& [hour, minute] : post_times) {
            const date::local_seconds wall = day + std::chrono::hours{hour} + std::chrono::minutes{minute};
            const Slot slot = read_wall_clock(zone, wall);
            if (slot.instant() > limit) {
                slots.push_back(slot);
                if (slots.size() == max_slots) break;
            }
        }
    }
    return slots;
}

// Keeps the listing's order; a name listed twice and not posted appears twice.
std::vector<std::string> unposted_files(const std::vector<std::string>& listed,
                                        const std::unordered_set<std::string>& posted) {
    std::vector<std::string> out;
    out.reserve(listed.size());
    for (const auto& name : listed)
        if (!posted.contains(name)) out.push_back(name);
    return out;
}

CaptionChooser caption_chooser(const std::string& caption_mode, const std::string& folder) {
    struct Loaded {
        captions::FileCaptions lines;
        captions::CaptionLookup lookup{lines};
    };
    // Shared by every copy of the returned function, so copying the chooser never causes a second
    // read.
    auto loaded = std::make_shared<std::unique_ptr<Loaded>>();
    return [caption_mode, folder, loaded](const std::string& file_name) {
        if (caption_mode != "file") return captions::get_caption(file_name, caption_mode, nullptr);
        // Only file mode reads captions.txt, on the first call. Loaded is built once on the heap
        // and never moved, so its lookup stays with the lines it was built from.
        if (!*loaded) loaded->reset(new Loaded{captions::load_captions_from_file(folder)});
        return captions::get_caption(file_name, caption_mode, (*loaded)->lookup);
    };
}

std::vector<BatchItem> pair_items(const std::vector<std::string>& files,
                                  const std::vector<Slot>& slots, const CaptionChooser& caption) {
    std::vector<BatchItem> batch;
    // Surplus files or slots are dropped: 5,000 files and 300 slots give 300 items, and only those
    // 300 files get a caption.
    const std::size_t n = std::min(files.size(), slots.size());
    batch.reserve(n);
    for (std::size_t i = 0; i < n; ++i) batch.push_back({files[i], caption(files[i]), slots[i]});
    return batch;
}

std::int64_t day_count(const std::vector<BatchItem>& batch) {
    if (batch.empty()) return 0;
    // Floors the span from the first to the last instant to whole days, then adds one: 08:00 on
    // the 10th to 21:30 on the 12th is 61.5 h, so 2 + 1 = 3.
    const auto span = batch.back().slot.instant() - batch.front().slot.instant();
    return date::floor<date::days>(span).count() + 1;
}

// The local wall-clock reading on a 12-hour clock, e.g. "Mar 10 at 08:30 PM".
std::string format_slot(const Slot& slot) { return date::format("%b %d at %I:%M %p", slot.local); }

std::string slot_iso(const Slot& slot) {
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(slot.offset).count();
    // Sign and size are kept apart so that a negative offset that is not whole hours prints right:
    // -210 minutes gives "-03:30", and 20:30 at -240 gives "2025-03-10T20:30:00-04:00".
    const auto magnitude = minutes < 0 ? -minutes : minutes;
    char offset[8];
    std::snprintf(offset, sizeof offset, "%c%02d:%02d", minutes < 0 ? '-' : '+',
                  static_cast<int>(magnitude / 60), static_cast<int>(magnitude % 60));
    return date::format("%Y-%m-%dT%H:%M:%S", slot.local) + offset;
}

std::int64_t slot_unix_seconds(const Slot& slot) { return slot.instant().time_since_epoch().count(); }

std::string confirm_message(const std::vector<BatchItem>& batch) {
    // The message quotes the first and the last slot, so an empty batch is refused.
    if (batch.empty()) throw std::invalid_argument("confirm_message needs a non-empty batch");
    return "Schedule " + std::to_string(batch.size()) + " posts over " +
           std::to_string(day_count(batch)) + " days?\n\nFirst post: " +
           format_slot(batch.front().slot) + "\nLast post: " + format_slot(batch.back().slot);
}

std::variant<BatchPlan, std::string> plan_batch(const db::PageRecord& record,
                                                const std::vector<std::string>& listed,
                                                const std::unordered_set<std::string>& posted,
                                                std::chrono::system_clock::time_point now,
                                                date::year_month_day today,
                                                const CaptionChooser& caption) {
    const auto files = unposted_files(listed, posted);
    // Returns the NO_NEW_FILES message, not a plan, when every listed file is already posted;
    // errors thrown by build_slots pass through to the caller.
    if (files.empty()) return std::string(NO_NEW_FILES);
    const auto post_times = db::parse_post_times(record.post_times);
    // Only as many slots as there are files can be used.
    const auto slots = build_slots(post_times, record.timezone, record.start_date, record.days_out,
                                   now, today, files.size());
    // Returns the NO_FUTURE_SLOTS message when no slot within days_out lies beyond the lead.
    if (slots.empty()) return std::string(NO_FUTURE_SLOTS);
    BatchPlan plan;
    plan.batch = pair_items(files, slots, caption);
    plan.days = day_count(plan.batch);
    plan.question = confirm_message(plan.batch);
    return plan;
}

// index counts from 0 but is shown from 1: index 0 of 5 for a.jpg gives "Scheduling 1/5:
// a.jpg...".
std::string progress_status_text(std::size_t index, std::size_t total, const std::string& file_name) {
    return "Scheduling " + std::to_string(index + 1) + "/" + std::to_string(total) + ": " +
           file_name + "...";
}

std::string counter_text(std::size_t successes, std::size_t total) {
    return std::to_string(successes) + " / " + std::to_string(total);
}

// The share done once item index is finished: index 4 of 5 gives 1.0.
double progress_fraction(std::size_t index, std::size_t total) {
    return static_cast<double>(index + 1) / static_cast<double>(total);
}

std::string percent_text(std::size_t index, std::size_t total) {
    return text::percent_text(progress_fraction(index, total));
}

RunSummary run_summary(bool cancelled, std::size_t successes, std::size_t failures,
                       const std::string& last_error) {
    // Cancellation wins over failures. With no failures the result is Done; otherwise the last
    // error is quoted, cut to SUMMARY_ERROR_CHARS.
    if (cancelled)
        return {SummaryKind::Cancelled,
                "Cancelled. " + std::to_string(successes) + " scheduled before stopping."};
    if (failures == 0) return {SummaryKind::Done, "Done! " + std::to_string(successes) + " scheduled."};
    return {SummaryKind::PartlyFailed, std::to_string(successes) + " scheduled, " +
                                           std::to_string(failures) + " failed: " +
                                           text::first_chars(last_error, SUMMARY_ERROR_CHARS)};
}

}  // namespace larkspire::batch_plan

// Planning a scheduling batch: posting slots, pairing with files and captions, and the texts
// that the confirmation and the scheduling run show. Pure functions, no widgets.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include <date/date.h>

#include "core/db.h"

namespace larkspire::batch_plan {

// A posting slot: a wall-clock reading in the page's zone with the UTC offset it is read with.
// A reading skipped by a daylight-saving change keeps its wall-clock time and gets the offset in
// force before the change, so `local` is exactly what the user entered.
struct Slot {
    date::local_seconds local;
    std::chrono::seconds offset{0};

    date::sys_seconds instant() const { return date::sys_seconds{local.time_since_epoch() - offset}; }
    bool operator==(const Slot&) const = default;
};

struct BatchItem {
    std::string file_name;
    std::string caption;
    Slot slot;
};

// Reads a wall-clock time in the named zone, also past the zone file's last listed change. A
// time that a change skips takes the offset in force before the change; a repeated one is its
// second occurrence. Names that the system's zone database does not list throw
// std::runtime_error.
Slot localize(const std::string& zone_name, date::local_seconds wall_clock);

// "YYYY-MM-DD": four-digit year, month and day of one or two digits, a real calendar date,
// nothing else in the text.
std::optional<date::year_month_day> parse_start_date(std::string_view text);
// "YYYY-MM-DD" with two-digit month and day, as a new panel shows its start date.
std::string start_date_text(date::year_month_day day);

// The computer's local date at seams::now().
date::year_month_day local_today();
// The computer's local date at a given time.
date::year_month_day local_date(std::chrono::system_clock::time_point when);

// Slots day by day from the start date (or `today` when it is missing or does not parse), in
// stored time order within a day, each kept only when strictly later than now + 11 minutes.
// Stops once `max_slots` are kept. Throws for an unknown zone and for an hour outside 0-23 or
// a minute outside 0-59 (std::invalid_argument).
std::vector<Slot> build_slots(const db::PostingTimes& post_times, const std::string& zone_name,
                              const std::optional<std::string>& start_date, std::int64_t days_out,
                              std::chrono::system_clock::time_point now,
                              date::year_month_day today,
                              std::size_t max_slots = static_cast<std::size_t>(-1));

// The listed names that `posted` does not hold, in listing order.
std::vector<std::string> unposted_files(const std::vector<std::string>& listed,
                                        const std::unordered_set<std::string>& posted);

// Caption for one file name (called once per item, in item order).
using CaptionChooser = std::function<std::string(const std::string& file_name)>;

// The chooser that scheduling uses: get_caption under `caption_mode`; for mode "file" the
// folder's captions.txt is read once, at the first call.
CaptionChooser caption_chooser(const std::string& caption_mode, const std::string& folder);

// The i-th file with the i-th slot, as many items as the shorter list holds.
std::vector<BatchItem> pair_items(const std::vector<std::string>& files,
                                  const std::vector<Slot>& slots, const CaptionChooser& caption);

// Whole days between the last and the first item's instants, rounded down, plus 1.
std::int64_t day_count(const std::vector<BatchItem>& batch);

// "Mar 10 at 08:30 PM": the slot's wall-clock reading, English month and AM/PM.
std::string format_slot(const Slot& slot);
// "2025-03-10T20:30:00-04:00".
std::string slot_iso(const Slot& slot);
// Seconds since 1970-01-01 00:00 UTC.
std::int64_t slot_unix_seconds(const Slot& slot);

// Message of the "Confirm Scheduling" question for a non-empty batch.
std::string confirm_message(const std::vector<BatchItem>& batch);

// A planned batch, or the reason why there is none.
struct BatchPlan {
    std::vector<BatchItem> batch;
    std::int64_t days = 0;  // day_count(batch)
    std::string question;   // confirm_message(batch)
};
inline constexpr const char* NO_NEW_FILES = "No new files to post!";
inline constexpr const char* NO_FUTURE_SLOTS = "No future time slots available. Check start date.";

// Steps after the folder test: unposted files, slots and captions for `record`. Returns the
// plan, or the message to show in ACCENT_ORANGE. `caption` is called only when a batch results.
// Malformed post_times and unknown zones throw.
std::variant<BatchPlan, std::string> plan_batch(const db::PageRecord& record,
                                                const std::vector<std::string>& listed,
                                                const std::unordered_set<std::string>& posted,
                                                std::chrono::system_clock::time_point now,
                                                date::year_month_day today,
                                                const CaptionChooser& caption);

// Texts of the scheduling run.
std::string progress_status_text(std::size_t index, std::size_t total, const std::string& file_name);
std::string counter_text(std::size_t successes, std::size_t total);
double progress_fraction(std::size_t index, std::size_t total);
// (index+1)/total as a whole percentage, halves to even, followed by "%".
std::string percent_text(std::size_t index, std::size_t total);

enum class SummaryKind { Cancelled, Done, PartlyFailed };
struct RunSummary {
    SummaryKind kind;
    std::string text;
};
// The end-of-run text: cancelled first, then all accepted, then with failures (the last error
// cut to 100 characters).
RunSummary run_summary(bool cancelled, std::size_t successes, std::size_t failures,
                       const std::string& last_error);

}  // namespace larkspire::batch_plan

// The local database: pages with their settings and the post log, one SQLite file in the
// user's data folder. Every operation opens its own connection and closes it before it returns;
// database errors are SQLite::Exception.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace larkspire::db {

// [hour, minute] pairs on the 24-hour clock, in the order the user entered them.
using PostingTimes = std::vector<std::pair<int, int>>;

// One row of `pages`, fields in column order.
struct PageRecord {
    std::int64_t id = 0;
    std::string name;
    std::string fb_page_id;
    std::string page_token;
    std::string image_folder;
    std::string caption_mode;
    std::string post_times;  // stored JSON text
    std::string timezone;
    std::optional<std::string> start_date;
    std::int64_t days_out = 45;
    std::int64_t batch_size = 30;
    std::string media_mode;
};

// One row of `post_log`, fields in column order.
struct PostLogEntry {
    std::int64_t id = 0;
    std::int64_t page_id = 0;
    std::string image_filename;
    std::optional<std::string> caption;
    std::string scheduled_time;
    std::optional<std::string> fb_post_id;
    std::string status;  // POST_SCHEDULED or POST_FAILED
    std::string created_at;
};

// The states of a post_log row, as stored in `status`.
inline constexpr const char* POST_SCHEDULED = "scheduled";
inline constexpr const char* POST_FAILED = "failed";

// A value for update_page: NULL, text, integer, or posting times (stored as JSON text).
using ColumnValue = std::variant<std::monostate, std::string, std::int64_t, PostingTimes>;
using ColumnValues = std::vector<std::pair<std::string, ColumnValue>>;

// The platform's system name: "Darwin", "Windows", "Linux", ...
std::string system_name();

// The data folder for a system name ("Darwin", "Windows", others), a home folder and the value
// of APPDATA (nullptr when unset). Pure: creates nothing.
std::filesystem::path data_dir_for(std::string_view system, const std::filesystem::path& home,
                                   const char* appdata);

// Fixes the data folder (creating it with its parents, mode 0700, tightened when looser) and
// DB_PATH, once per process; later calls return the same folder. Errors of the file system
// (std::filesystem::filesystem_error) reach the caller.
std::filesystem::path _get_data_dir();
// The data folder followed by "larkspire.db".
const std::filesystem::path& DB_PATH();

// Creates the tables and indexes when missing, runs the column migration and checks the
// columns; then makes a write that it takes back, so that a database that cannot be written
// fails here (SQLite::Exception with the database's message).
void init_db();
std::vector<PageRecord> get_all_pages();
std::optional<PageRecord> get_page(std::int64_t page_id);
std::int64_t add_page(const std::string& name, const std::string& fb_page_id,
                      const std::string& page_token, const std::string& image_folder = "",
                      const std::string& caption_mode = "auto",
                      const std::optional<PostingTimes>& post_times = std::nullopt,
                      const std::optional<std::string>& timezone = std::nullopt,
                      const std::optional<std::string>& start_date = std::nullopt,
                      std::int64_t days_out = 45, std::int64_t batch_size = 30);
// Sets the named columns, in the caller's order; only column names of `pages` are accepted
// (std::invalid_argument otherwise, before any SQL is built). No values: no connection.
void update_page(std::int64_t page_id, const ColumnValues& values);
void delete_page(std::int64_t page_id);
std::unordered_set<std::string> get_posted_filenames(std::int64_t page_id);
// The row of a scheduling attempt, written before the attempt is made: status POST_FAILED
// without a post identifier, so that a row never completed (the process gone, a failed write)
// reads as a failed attempt and keeps the file out of later batches. Refuses, in the same
// statement, a file that the page's log already names, whatever its status: nothing is
// written and the result is nothing. Otherwise the result is the new row's id.
std::optional<std::int64_t> log_attempt(std::int64_t page_id, const std::string& image_filename,
                                        const std::optional<std::string>& caption,
                                        const std::string& scheduled_time);
// Completes the row of an attempt that the service accepted: POST_SCHEDULED with its post
// identifier. A row that is gone (its page removed) is SQLite::Exception (SQLITE_NOTFOUND).
void mark_scheduled(std::int64_t row_id, const std::string& fb_post_id);
std::vector<PostLogEntry> get_post_log(std::int64_t page_id, int limit = 200);
std::int64_t get_post_stats(std::int64_t page_id);

// Parses stored posting-times JSON ("[[11, 45], [20, 30]]"); throws ValueError on malformed
// text.
PostingTimes parse_post_times(const std::string& json_text);
// Writes posting times as stored: "[[11, 45], [20, 30]]".
std::string post_times_json(const PostingTimes& times);

}  // namespace larkspire::db

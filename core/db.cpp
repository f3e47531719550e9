/*
 * Stores pages and their post log in an SQLite file inside a private data folder. Each operation
 * opens its own connection, with foreign keys switched on. Each write runs in an immediate
 * transaction that commits only if the work returns. init_db creates the tables, applies
 * migrations, checks that the expected columns exist and tests that the file is writable. The
 * other operations rely on those tables. Posting times are stored as JSON text of [hour, minute]
 * pairs.
 */
#include "core/db.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <type_traits>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "core/db_connection.h"
#include "core/errors.h"
#include "core/json_text.h"
#include "core/paths.h"
#include "core/seams.h"
#include "core/time_zone.h"

namespace larkspire::db {

namespace fs = std::filesystem;

namespace {

// The base wait, in milliseconds, for a database locked by another connection. It is multiplied by
// seams::timeout_scale(), so a scale of 2 gives 10000.
constexpr int BUSY_TIMEOUT_MS = 5000;

// IF NOT EXISTS makes rerunning this on an existing database a no-op. The post_log cascade works
// only because get_connection enables foreign keys on every connection.
constexpr const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS pages (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    fb_page_id TEXT NOT NULL,
    page_token TEXT NOT NULL,
    image_folder TEXT NOT NULL DEFAULT '',
    caption_mode TEXT NOT NULL DEFAULT 'auto',
    post_times TEXT NOT NULL DEFAULT '[[11,45],[20,30]]',
    timezone TEXT NOT NULL DEFAULT 'America/New_York',
    start_date TEXT,
    days_out INTEGER NOT NULL DEFAULT 45,
    batch_size INTEGER NOT NULL DEFAULT 30
);
CREATE TABLE IF NOT EXISTS post_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    page_id INTEGER NOT NULL REFERENCES pages(id) ON DELETE CASCADE,
    image_filename TEXT NOT NULL,
    caption TEXT,
    scheduled_time TEXT NOT NULL,
    fb_post_id TEXT,
    status TEXT NOT NULL DEFAULT 'scheduled',
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_post_log_page ON post_log(page_id);
CREATE INDEX IF NOT EXISTS idx_post_log_filename ON post_log(page_id, image_filename);
)sql";

// Every init_db runs each statement again. A duplicate-column error means the column is already
// there, so it is ignored. New columns go at the end and must also be added to PAGE_COLUMNS.
constexpr std::array<const char*, 1> MIGRATIONS = {
    "ALTER TABLE pages ADD COLUMN media_mode TEXT NOT NULL DEFAULT 'photos'",
};

// The order here must match the order of PageRecord's fields as read_page fills them. This list is
// also update_page's allow-list of columns and what check_columns requires.
constexpr std::array<std::string_view, 12> PAGE_COLUMNS = {
    "id",         "name",     "fb_page_id", "page_token", "image_folder", "caption_mode",
    "post_times", "timezone", "start_date", "days_out",   "batch_size",   "media_mode",
};

// Removes permission bits beyond `allowed`. Best effort: a path we cannot chmod (owned by
// someone else) is still usable, and the database reports real access problems itself.
void tighten(const fs::path& path, mode_t allowed) {
    // If the path cannot be read with stat, it is left alone. Otherwise, only bits beyond allowed
    // are removed: 0755 with allowed 0700 becomes 0700.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    const mode_t mode = st.st_mode & 07777;
    if (mode & ~allowed) ::chmod(path.c_str(), mode & allowed);
}

fs::path make_private_dir(const fs::path& dir) {
    if (dir.has_parent_path()) fs::create_directories(dir.parent_path());
    // Parent folders get default permissions, while the data folder itself is made 0700. EEXIST is
    // allowed, so an existing folder is reused.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        throw_reason_first("cannot create the data folder " + dir.string(), dir);
    }
    // A file that already sits at the folder's path passes mkdir with EEXIST, and this check
    // reports it as ENOTDIR.
    if (!fs::is_directory(dir)) {
        throw_reason_first("cannot create the data folder " + dir.string(), dir, ENOTDIR);
    }
    // Tightening after creation also narrows a folder that existed with wider permissions.
    tighten(dir, 0700);
    return dir;
}

// Creates the database file 0600 before the database does (it would use 0644).
void prepare_db_file(const fs::path& path) {
    // O_EXCL creates the file only when it is absent, so an existing database is never truncated.
    // Either way, it is then narrowed to 0600.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    tighten(path, 0600);
}

// Column positions of a result set, looked up once by name.
template <std::size_t N>
std::array<int, N> column_indexes(const SQLite::Statement& query,
                                  const std::array<std::string_view, N>& names) {
    std::array<int, N> idx{};
    // Positions are looked up by name, so the column order of SELECT * does not matter.
    for (std::size_t i = 0; i < N; ++i) idx[i] = query.getColumnIndex(std::string(names[i]).c_str());
    return idx;
}

std::optional<std::string> optional_text(const SQLite::Column& c) {
    if (c.isNull()) return std::nullopt;
    return c.getString();
}

PageRecord read_page(const SQLite::Statement& q, const std::array<int, 12>& i) {
    // Fields are filled by position, so this order must follow PageRecord's declaration. Only
    // start_date may be NULL.
    return PageRecord{
        q.getColumn(i[0]).getInt64(),  q.getColumn(i[1]).getString(),
        q.getColumn(i[2]).getString(), q.getColumn(i[3]).getString(),
        q.getColumn(i[4]).getString(), q.getColumn(i[5]).getString(),
        q.getColumn(i[6]).getString(), q.getColumn(i[7]).getString(),
        optional_text(q.getColumn(i[8])), q.getColumn(i[9]).getInt64(),
        q.getColumn(i[10]).getInt64(), q.getColumn(i[11]).getString(),
    };
}

std::vector<PageRecord> read_pages(SQLite::Statement& q) {
    std::vector<PageRecord> pages;
    const auto idx = column_indexes(q, PAGE_COLUMNS);
    while (q.executeStep()) pages.push_back(read_page(q, idx));
    return pages;
}

constexpr std::array<std::string_view, 8> LOG_COLUMNS = {
    "id", "page_id", "image_filename", "caption", "scheduled_time", "fb_post_id", "status", "created_at",
};

void bind_optional(SQLite::Statement& q, int index, const std::optional<std::string>& value) {
    if (value) {
        q.bind(index, *value);
    } else {
        // With no value, SQLiteCpp binds NULL.
        q.bind(index);
    }
}

// Runs `work` on a fresh connection inside one transaction; commits only when it returns.
template <typename Work>
auto write_transaction(Work&& work) {
    SQLite::Database db = get_connection();
    // IMMEDIATE takes the write lock at BEGIN, so waiting for another writer happens before any
    // work is done. If work throws, the uncommitted transaction is rolled back when tx is
    // destroyed.
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    // if constexpr lets one helper serve both work that returns nothing and work whose result must
    // outlive the commit.
    if constexpr (std::is_void_v<decltype(work(db))>) {
        work(db);
        tx.commit();
    } else {
        auto result = work(db);
        tx.commit();
        return result;
    }
}

// Prepares a statement that names every column the records read, so a table that lacks one
// (made by hand or by an older program) fails with the database's own message.
template <std::size_t N>
void check_columns(SQLite::Database& db, std::string_view table,
                   const std::array<std::string_view, N>& columns) {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < N; ++i) {
        if (i) sql += ", ";
        sql += columns[i];
    }
    sql += " FROM ";
    sql += table;
    // The statement is only prepared, never stepped. Preparation alone fails if a named column or
    // the table is missing.
    SQLite::Statement prepared(db, sql);
}

bool is_duplicate_column(const SQLite::Exception& e) {
    // SQLITE_ERROR covers many failures, so the message text is what identifies an already-added
    // column.
    return e.getErrorCode() == SQLITE_ERROR &&
           std::string_view(e.what()).find("duplicate column name") != std::string_view::npos;
}

// Writes the database and takes the write back, so that one that can be read but not written
// (a read-only file, or a folder where its journal cannot be made) fails with its own message.
// Creating tables that exist writes nothing, and an immediate transaction alone succeeds on a
// read-only file: only a write to a page finds out. Rolled back, it stores and syncs nothing.
void check_writable() {
    SQLite::Database db = get_connection();
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    const int version = db.execAndGet("PRAGMA user_version").getInt();
    // Writing back the same version is a real write, so it needs write access. tx is never
    // committed.
    db.exec("PRAGMA user_version = " + std::to_string(version));
}  // rolled back here

// The local calendar date at seams::now(). add_page stores it when no start date is given.
std::string today_local() {
    const std::time_t now = std::chrono::system_clock::to_time_t(seams::now());
    std::tm local{};
    ::localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}

}  // namespace

// ---- data folder ----------------------------------------------------------------------------

std::string system_name() {
#ifdef _WIN32
    return "Windows";
#else
    // sysname is "Darwin" on macOS. If uname fails, the empty name falls through to the default
    // folder in data_dir_for.
    utsname u{};
    if (::uname(&u) != 0) return "";
    return u.sysname;
#endif
}

// For example, system "Linux" with home /home/u gives /home/u/.larkspire. Windows without APPDATA
// uses the home folder.
fs::path data_dir_for(std::string_view system, const fs::path& home, const char* appdata) {
    if (system == "Darwin") return home / "Library" / "Application Support" / "Larkspire";
    if (system == "Windows") return (appdata ? fs::path(appdata) : home) / "Larkspire";
    return home / ".larkspire";
}

// The folder is created and tightened at the first call only. If that call throws, the static
// stays uninitialised and the next call tries again.
fs::path _get_data_dir() {
    static const fs::path dir =
        make_private_dir(data_dir_for(system_name(), paths::home_folder(), std::getenv("APPDATA")));
    return dir;
}

const fs::path& DB_PATH() {
    static const fs::path path = _get_data_dir() / "larkspire.db";
    return path;
}

SQLite::Database get_connection() {
    const fs::path& path = DB_PATH();
    // This runs on every connection, so a database file deleted while the program runs is
    // recreated as 0600 and not left to SQLite's default mode.
    prepare_db_file(path);
    // One connection per operation and thread, so it needs no mutex of its own.
    SQLite::Database db(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX,
                        static_cast<int>(BUSY_TIMEOUT_MS * seams::timeout_scale()));
    db.exec("PRAGMA foreign_keys = ON");
    return db;
}

// ---- operations -----------------------------------------------------------------------------

void init_db() {
    // Schema, migrations and column checks share one transaction, so if any of them fails, none of
    // its changes stay.
    write_transaction([](SQLite::Database& db) {
        db.exec(SCHEMA);
        for (const char* statement : MIGRATIONS) {
            try {
                db.exec(statement);
            } catch (const SQLite::Exception& e) {
                if (!is_duplicate_column(e)) throw;
            }
        }
        check_columns(db, "pages", PAGE_COLUMNS);
        check_columns(db, "post_log", LOG_COLUMNS);
    });
    // This runs after the commit, on its own connection, because its test write is always rolled
    // back.
    check_writable();
}

std::vector<PageRecord> get_all_pages() {
    SQLite::Database db = get_connection();
    // The result is in name order, as the list shows it.
    SQLite::Statement q(db, "SELECT * FROM pages ORDER BY name");
    return read_pages(q);
}

std::optional<PageRecord> get_page(std::int64_t page_id) {
    SQLite::Database db = get_connection();
    SQLite::Statement q(db, "SELECT * FROM pages WHERE id = ?");
    q.bind(1, page_id);
    auto pages = read_pages(q);
    if (pages.empty()) return std::nullopt;
    return std::move(pages.front());
}

std::int64_t add_page(const std::string& name, const std::string& fb_page_id,
                      const std::string& page_token, const std::string& image_folder,
                      const std::string& caption_mode,
                      const std::optional<PostingTimes>& post_times,
                      const std::optional<std::string>& timezone,
                      const std::optional<std::string>& start_date, std::int64_t days_out,
                      std::int64_t batch_size) {
    // Defaults are worked out before the transaction opens, so zone detection and reading the
    // clock do not hold the write lock. The default times match the schema's column default.
    const std::string zone = timezone ? *timezone : time_zone::_detect_timezone();
    const std::string times = post_times_json(post_times ? *post_times : PostingTimes{{11, 45}, {20, 30}});
    const std::string start = start_date ? *start_date : today_local();
    return write_transaction([&](SQLite::Database& db) {
        SQLite::Statement q(db,
                            "INSERT INTO pages (name, fb_page_id, page_token, image_folder, "
                            "caption_mode, post_times, timezone, start_date, days_out, batch_size) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        q.bind(1, name);
        q.bind(2, fb_page_id);
        q.bind(3, page_token);
        q.bind(4, image_folder);
        q.bind(5, caption_mode);
        q.bind(6, times);
        q.bind(7, zone);
        q.bind(8, start);
        q.bind(9, days_out);
        q.bind(10, batch_size);
        q.exec();
        // Read on the same connection, inside the transaction, so it is this insert's id.
        return db.getLastInsertRowid();
    });
}

void update_page(std::int64_t page_id, const ColumnValues& values) {
    // Every name is checked against the fixed column list before any SQL text exists.
    for (const auto& [column, value] : values) {
        // Column names are pasted into the SQL text, so each one must be one of the fixed columns.
        // Every pair is checked before anything is written.
        if (std::find(PAGE_COLUMNS.begin(), PAGE_COLUMNS.end(), column) == PAGE_COLUMNS.end()) {
            throw std::invalid_argument("update_page: '" + column + "' is not a column of pages");
        }
        if (std::holds_alternative<PostingTimes>(value) && column != "post_times") {
            throw std::invalid_argument("update_page: a list of posting times cannot be stored in '" +
                                        column + "'");
        }
    }
    // An empty list is still validated, but it opens no connection.
    if (values.empty()) return;

    std::string sql = "UPDATE pages SET ";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) sql += ", ";
        // Placeholders follow the order of values, and binding follows the same order, with the id
        // bound last. For example, name and days_out give "UPDATE pages SET name = ?, days_out = ?
        // WHERE id = ?", with the id at index 3.
        sql += values[i].first + " = ?";
    }
    sql += " WHERE id = ?";

    write_transaction([&](SQLite::Database& db) {
        SQLite::Statement q(db, sql);
        int index = 1;
        for (const auto& [column, value] : values) {
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    // An empty alternative stores NULL, as start_date allows.
                    if constexpr (std::is_same_v<T, std::monostate>) {
                        q.bind(index);
                    } else if constexpr (std::is_same_v<T, PostingTimes>) {
                        // Posting times are stored as their JSON text, the form that
                        // parse_post_times reads back.
                        q.bind(index, post_times_json(v));
                    } else {
                        q.bind(index, v);
                    }
                },
                value);
            ++index;
        }
        q.bind(index, page_id);
        q.exec();
    });
}

void delete_page(std::int64_t page_id) {
    write_transaction([&](SQLite::Database& db) {
        // The page's post_log rows go with it through ON DELETE CASCADE.
        SQLite::Statement q(db, "DELETE FROM pages WHERE id = ?");
        q.bind(1, page_id);
        q.exec();
    });
}

std::unordered_set<std::string> get_posted_filenames(std::int64_t page_id) {
    SQLite::Database db = get_connection();
    SQLite::Statement q(db, "SELECT DISTINCT image_filename FROM post_log WHERE page_id = ?");
    q.bind(1, page_id);
    // Rows first, then one sized table: a large log would otherwise rehash many times.
    std::vector<std::string> rows;
    while (q.executeStep()) rows.push_back(q.getColumn(0).getString());
    std::unordered_set<std::string> names;
    names.reserve(rows.size());
    for (auto& name : rows) names.insert(std::move(name));
    return names;
}

std::optional<std::int64_t> log_attempt(std::int64_t page_id, const std::string& image_filename,
                                        const std::optional<std::string>& caption,
                                        const std::string& scheduled_time) {
    // The row starts as POST_FAILED, and only mark_scheduled turns it into POST_SCHEDULED. If a
    // run stops between the two calls, the row stays failed and still blocks that file.
    return write_transaction([&](SQLite::Database& db) -> std::optional<std::int64_t> {
        // One statement: two runs of one page cannot both write a row for the same file.
        SQLite::Statement q(db,
                            "INSERT INTO post_log (page_id, image_filename, caption, "
                            "scheduled_time, fb_post_id, status) "
                            "SELECT ?1, ?2, ?3, ?4, NULL, ?5 WHERE NOT EXISTS "
                            "(SELECT 1 FROM post_log WHERE page_id = ?1 AND image_filename = ?2)");
        q.bind(1, page_id);
        q.bind(2, image_filename);
        bind_optional(q, 3, caption);
        q.bind(4, scheduled_time);
        q.bind(5, POST_FAILED);
        // Zero changed rows means a row for this file already exists, whatever its status, so
        // nothing is added.
        if (q.exec() == 0) return std::nullopt;
        return db.getLastInsertRowid();
    });
}

void mark_scheduled(std::int64_t row_id, const std::string& fb_post_id) {
    write_transaction([&](SQLite::Database& db) {
        SQLite::Statement q(db, "UPDATE post_log SET fb_post_id = ?, status = ? WHERE id = ?");
        q.bind(1, fb_post_id);
        q.bind(2, POST_SCHEDULED);
        q.bind(3, row_id);
        // A missing row throws inside the transaction, which rolls it back.
        if (q.exec() == 0) throw SQLite::Exception("its post log row is gone", SQLITE_NOTFOUND);
    });
}

std::vector<PostLogEntry> get_post_log(std::int64_t page_id, int limit) {
    SQLite::Database db = get_connection();
    SQLite::Statement q(db,
                        "SELECT * FROM post_log WHERE page_id = ? ORDER BY created_at DESC LIMIT ?");
    q.bind(1, page_id);
    q.bind(2, limit);
    const auto i = column_indexes(q, LOG_COLUMNS);
    std::vector<PostLogEntry> entries;
    while (q.executeStep()) {
        entries.push_back(PostLogEntry{
            q.getColumn(i[0]).getInt64(),     q.getColumn(i[1]).getInt64(),
            q.getColumn(i[2]).getString(),    optional_text(q.getColumn(i[3])),
            q.getColumn(i[4]).getString(),    optional_text(q.getColumn(i[5])),
            q.getColumn(i[6]).getString(),    q.getColumn(i[7]).getString(),
        });
    }
    return entries;
}

std::int64_t get_post_stats(std::int64_t page_id) {
    SQLite::Database db = get_connection();
    // Each file counts once, whether its attempt failed or succeeded.
    SQLite::Statement q(
        db, "SELECT COUNT(DISTINCT image_filename) as count FROM post_log WHERE page_id = ?");
    q.bind(1, page_id);
    q.executeStep();
    return q.getColumn("count").getInt64();
}

// ---- posting times --------------------------------------------------------------------------

PostingTimes parse_post_times(const std::string& json_text) {
    // Makes the exception only when a check fails.
    const auto invalid = [&] { return ValueError("Invalid posting times: " + json_text); };
    // Only whole numbers that an int holds; larger ones would wrap into other times.
    const auto as_int = [&](const nlohmann::json& number) {
        // nlohmann keeps non-negative integers as unsigned, so both kinds are checked against
        // int's range. Fractions like 11.5 and non-numbers fail both tests. Hours and minutes are
        // not range-checked here.
        if (number.is_number_unsigned()) {
            const auto value = number.get<std::uint64_t>();
            if (value <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
                return static_cast<int>(value);
        } else if (number.is_number_integer()) {
            const auto value = number.get<std::int64_t>();
            if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
                return static_cast<int>(value);
        }
        throw invalid();
    };
    // If exceptions are off, malformed JSON parses to a discarded value. That value is not an
    // array, so it ends in the same ValueError.
    const auto value = nlohmann::json::parse(json_text, nullptr, false);
    if (!value.is_array()) throw invalid();
    PostingTimes times;
    for (const auto& pair : value) {
        if (!pair.is_array() || pair.size() != 2) throw invalid();
        times.emplace_back(as_int(pair[0]), as_int(pair[1]));
    }
    return times;
}

std::string post_times_json(const PostingTimes& times) {
    nlohmann::json value = nlohmann::json::array();
    // Each pair becomes a two-element array, such as [20,30].
    for (const auto& [hour, minute] : times) value.push_back({hour, minute});
    return json_dumps(value);
}

}  // namespace larkspire::db

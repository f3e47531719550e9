// The database on real SQLite files under a temporary HOME (every test runs in its own process,
// so each one gets its own data folder).
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include "core/db.h"
#include "core/errors.h"
#include "core/time_zone.h"
#include "tests/support/test_env.h"

using namespace larkspire;
using namespace larkspire::db;
using namespace larkspire::testsupport;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh TempHome with the data folder expected beneath it. The first test checks
// that DB_PATH() resolves to data_dir()/larkspire.db, which is what lets raw() look at the same
// file the functions under test write.
class DbTest : public ::testing::Test {
protected:
    // Holds the temporary home folder for the test's lifetime; its path() is where the data
    // folder, and so the database file, must appear.
    TempHome home;

    // The Linux location from the DataDirFor cases, worked out here without asking the component.
    fs::path data_dir() const { return home.path() / ".larkspire"; }

    // A connection of our own for looking behind the component.
    static SQLite::Database raw() {
        // OPEN_CREATE lets a test build a database file by hand before init_db runs, as the
        // old-schema and missing-column tests do; after init_db it simply opens the existing file.
        return SQLite::Database(DB_PATH().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    }

    static std::vector<std::string> rows(const std::string& sql) {
        // A new connection per call is closed on return, so no test holds a connection open across
        // the component's own calls.
        auto db = raw();
        SQLite::Statement q(db, sql);
        std::vector<std::string> out;
        while (q.executeStep()) {
            std::string row;
            for (int i = 0; i < q.getColumnCount(); ++i) {
                if (i) row += '|';
                row += q.getColumn(i).getString();
            }
            out.push_back(row);
        }
        return out;
    }

    // Lists every table and index with its CREATE statement in name order; two snapshots compare
    // equal only when nothing in the schema was added, dropped or altered.
    static std::string schema_text() {
        std::string all;
        for (const auto& r : rows("SELECT type, name, sql FROM sqlite_master ORDER BY name")) all += r + "\n";
        return all;
    }
};

// Returns only the permission bits, so folders and files compare with plain 0700 or 0600; if stat
// fails, the failure is recorded and the zeroed struct gives 0.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

// A post log row as a scheduling run leaves it: "failed" without a post identifier, or
// "scheduled" with the one given.
void logged(std::int64_t page_id, const std::string& file, const std::optional<std::string>& caption,
            const std::string& slot, const std::optional<std::string>& post_id = std::nullopt) {
    // An empty result means no row was written, which log_attempt returns for a file the page's
    // log already names. ASSERT_TRUE then leaves only this helper, while the failure still counts
    // against the test.
    const std::optional<std::int64_t> row = log_attempt(page_id, file, caption, slot);
    ASSERT_TRUE(row) << file;
    // Without a post identifier the row is left as written, which reads back as status "failed".
    if (post_id) mark_scheduled(*row, *post_id);
}

// The local date as YYYY-MM-DD, the form add_page stores as its default start_date.
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::ostringstream text;
    text << std::put_time(std::localtime(&now), "%F");
    return text.str();
}

}  // namespace

// ---- start-up and schema ---------------------------------------------------------------------

TEST_F(DbTest, FirstStartCreatesFolderAndSchemaExactly) {
    // The folder must not exist yet, so the checks below see what init_db created rather than what
    // was already there.
    ASSERT_FALSE(fs::exists(data_dir()));
    init_db();
    EXPECT_EQ(DB_PATH(), data_dir() / "larkspire.db");
    // init_db sets these modes itself; LooseFolderAndFileAreTightened shows that it also narrows
    // an existing folder and file.
    EXPECT_EQ(mode_of(data_dir()), 0700u);
    EXPECT_EQ(mode_of(DB_PATH()), 0600u);

    // cid|name|type|notnull|dflt_value|pk
    EXPECT_EQ(rows("PRAGMA table_info(pages)"), (std::vector<std::string>{
        "0|id|INTEGER|0||1",
        "1|name|TEXT|1||0",
        "2|fb_page_id|TEXT|1||0",
        "3|page_token|TEXT|1||0",
        "4|image_folder|TEXT|1|''|0",
        "5|caption_mode|TEXT|1|'auto'|0",
        "6|post_times|TEXT|1|'[[11,45],[20,30]]'|0",
        "7|timezone|TEXT|1|'America/New_York'|0",
        "8|start_date|TEXT|0||0",
        "9|days_out|INTEGER|1|45|0",
        "10|batch_size|INTEGER|1|30|0",
        "11|media_mode|TEXT|1|'photos'|0",
    }));
    // The created_at default is the SQL expression datetime('now'), so each row takes its time
    // from the database clock, in UTC, when it is inserted.
    EXPECT_EQ(rows("PRAGMA table_info(post_log)"), (std::vector<std::string>{
        "0|id|INTEGER|0||1",
        "1|page_id|INTEGER|1||0",
        "2|image_filename|TEXT|1||0",
        "3|caption|TEXT|0||0",
        "4|scheduled_time|TEXT|1||0",
        "5|fb_post_id|TEXT|0||0",
        "6|status|TEXT|1|'scheduled'|0",
        "7|created_at|TEXT|1|datetime('now')|0",
    }));
    // id|seq|table|from|to|on_update|on_delete|match
    EXPECT_EQ(rows("PRAGMA foreign_key_list(post_log)"),
              (std::vector<std::string>{"0|0|pages|page_id|id|NO ACTION|CASCADE|NONE"}));
    // Both indexes, neither unique, with their columns in order.
    EXPECT_EQ(rows("SELECT il.name, il.\"unique\", group_concat(ii.name) FROM pragma_index_list('post_log') il, "
                   "pragma_index_info(il.name) ii GROUP BY il.name ORDER BY il.name"),
              (std::vector<std::string>{"idx_post_log_filename|0|page_id,image_filename",
                                        "idx_post_log_page|0|page_id"}));
    // AUTOINCREMENT on both keys: ids are never reused.
    EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE '%AUTOINCREMENT%' "
                   "ORDER BY name"),
              (std::vector<std::string>{"pages", "post_log"}));
}

// A second init_db on a database that already holds a page and the media_mode column must leave
// the schema, the data and user_version exactly as they were.
TEST_F(DbTest, SecondStartChangesNothing) {
    init_db();
    const auto id = add_page("Page", "111", "tok");
    // A user_version that init_db did not write; it must still read 7 afterwards.
    raw().exec("PRAGMA user_version = 7");
    const auto schema = schema_text();
    const auto before = get_page(id);
    EXPECT_NO_THROW(init_db());  // meets the existing media_mode column
    EXPECT_EQ(schema_text(), schema);
    EXPECT_EQ(rows("PRAGMA user_version"), (std::vector<std::string>{"7"}));  // written back as it was
    ASSERT_TRUE(get_page(id));
    // Compared with the copy read before the second init_db, so the stored row must come through
    // untouched.
    EXPECT_EQ(get_page(id)->page_token, before->page_token);
    EXPECT_EQ(get_all_pages().size(), 1u);
}

// Builds a pages table that lacks media_mode, plus one row, before init_db has ever run on the
// file.
TEST_F(DbTest, OldDatabaseWithoutMediaModeReadsPhotos) {
    {
        auto db = raw();
        db.exec(R"(CREATE TABLE pages (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,
                   fb_page_id TEXT NOT NULL, page_token TEXT NOT NULL, image_folder TEXT NOT NULL DEFAULT '',
                   caption_mode TEXT NOT NULL DEFAULT 'auto',
                   post_times TEXT NOT NULL DEFAULT '[[11,45],[20,30]]',
                   timezone TEXT NOT NULL DEFAULT 'America/New_York', start_date TEXT,
                   days_out INTEGER NOT NULL DEFAULT 45, batch_size INTEGER NOT NULL DEFAULT 30))");
        // Only the three NOT NULL columns without defaults are given; the rest come from the
        // hand-written defaults.
        db.exec("INSERT INTO pages (name, fb_page_id, page_token) VALUES ('Old', '9', 't')");
    }
    init_db();
    const auto cols = rows("SELECT name FROM pragma_table_info('pages')");
    // The added column goes at the end, after the eleven columns that were there.
    EXPECT_EQ(cols.back(), "media_mode");
    const auto pages = get_all_pages();
    ASSERT_EQ(pages.size(), 1u);
    // The row that predates the column reads "photos", the new column's default.
    EXPECT_EQ(pages[0].media_mode, "photos");
    // The default keeps its compact JSON form, and parse_post_times reads it the same as the
    // spaced form that add_page writes.
    EXPECT_EQ(pages[0].post_times, "[[11,45],[20,30]]");
    EXPECT_EQ(parse_post_times(pages[0].post_times), (PostingTimes{{11, 45}, {20, 30}}));
    EXPECT_FALSE(pages[0].start_date);
    EXPECT_EQ(mode_of(DB_PATH()), 0600u);  // created 0644 by the old program, tightened
}

// Each case pre-creates one table without a column that init_db's statements name, so init_db must
// throw SQLite's own message.
TEST_F(DbTest, TableThatLacksAColumnFailsWithTheDatabasesMessageAndWritesNothing) {
    struct Case {
        const char* tables;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"CREATE TABLE pages (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
         "fb_page_id TEXT NOT NULL)",
         "no such column: page_token"},
        {"CREATE TABLE post_log (id INTEGER PRIMARY KEY AUTOINCREMENT, page_id INTEGER NOT NULL, "
         "image_filename TEXT NOT NULL, caption TEXT, scheduled_time TEXT NOT NULL, fb_post_id TEXT, "
         "status TEXT NOT NULL DEFAULT 'scheduled')",
         "no such column: created_at"},
    };
    for (const auto& c : cases) {
        // Each case starts with no file; on the first pass the file does not exist yet, and remove
        // just returns false.
        fs::remove(DB_PATH());
        // raw() creates the file again with only this case's table.
        raw().exec(c.tables);
        const auto schema = schema_text();
        try {
            init_db();
            // Reached only if init_db returned instead of throwing.
            ADD_FAILURE() << c.tables;
        } catch (const SQLite::Exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // A schema equal to the snapshot shows that init_db left no table, index or column behind,
        // including the table the case did not create.
        EXPECT_EQ(schema_text(), schema) << c.tables;
    }
}

// A folder and a file created with group- and world-readable modes before init_db runs.
TEST_F(DbTest, LooseFolderAndFileAreTightened) {
    fs::create_directories(data_dir());
    // SQLite opens a zero-length file as an empty database, so init_db can create the schema in
    // it.
    write_file(data_dir() / "larkspire.db", "");
    fs::permissions(data_dir(), fs::perms(0755));
    fs::permissions(data_dir() / "larkspire.db", fs::perms(0644));
    init_db();
    EXPECT_EQ(mode_of(data_dir()), 0700u);
    EXPECT_EQ(mode_of(DB_PATH()), 0600u);
}

// 4096 bytes of 'x' do not begin with the SQLite file header, so the database cannot be read.
TEST_F(DbTest, CorruptFileRaisesTheDatabaseErrorAndWritesNothing) {
    const std::string junk(4096, 'x');
    write_file(data_dir() / "larkspire.db", junk);
    EXPECT_THROW(init_db(), SQLite::Exception);
    // The file's bytes are unchanged, and no rollback journal is left beside it.
    EXPECT_EQ(read_file(DB_PATH()), junk);
    EXPECT_FALSE(fs::exists(data_dir() / "larkspire.db-journal"));
}

TEST_F(DbTest, DataFolderThatCannotBeCreatedReachesTheCaller) {
    // HOME then names a regular file, so no folder can be created beneath it, and _get_data_dir
    // lets the filesystem_error reach its caller.
    write_file(home.path() / "not-a-folder", "x");
    ::setenv("HOME", (home.path() / "not-a-folder").c_str(), 1);
    EXPECT_THROW(_get_data_dir(), fs::filesystem_error);

    // A file where the data folder goes: the reason first, then the step.
    ::setenv("HOME", home.path().c_str(), 1);
    // Now the data folder's own path is a regular file; the text must name the cause and then the
    // path.
    write_file(home.path() / ".larkspire", "x");
    try {
        _get_data_dir();
        ADD_FAILURE() << "nothing thrown";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Not a folder: cannot create the data folder " + (home.path() / ".larkspire").string());
    }
}

// ---- pages -----------------------------------------------------------------------------------

TEST_F(DbTest, AddPageStoresDefaultsAndNeverReusesIds) {
    init_db();
    const auto first = add_page("A", "1", "t1");
    const auto second = add_page("B", "2", "t2");
    // Deleting the newest page and adding another must still give a larger id: with ids 1 and 2,
    // the new page gets 3, not 2 again, because AUTOINCREMENT keeps the highest id ever used.
    delete_page(second);
    const auto id = add_page("Page", "123", "tok");
    EXPECT_GT(id, second);
    EXPECT_GT(second, first);

    const auto page = get_page(id);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->id, id);
    EXPECT_EQ(page->name, "Page");
    EXPECT_EQ(page->fb_page_id, "123");
    EXPECT_EQ(page->page_token, "tok");
    EXPECT_EQ(page->image_folder, "");
    EXPECT_EQ(page->caption_mode, "auto");
    // Written in post_times_json's spaced form, not the column's compact default, so add_page
    // supplies this value itself.
    EXPECT_EQ(page->post_times, "[[11, 45], [20, 30]]");
    // The time zone comes from detection at run time, not from the column default.
    EXPECT_EQ(page->timezone, time_zone::_detect_timezone());
    EXPECT_EQ(page->start_date, today());
    EXPECT_EQ(page->days_out, 45);
    EXPECT_EQ(page->batch_size, 30);
    EXPECT_EQ(page->media_mode, "photos");

    // With every optional argument given, the PostingTimes value is stored through post_times_json
    // and the others as passed.
    const auto custom = get_page(add_page("C", "3", "t", "/media", "file", PostingTimes{{9, 5}},
                                          "Europe/Berlin", "2024-02-29", 10, 5));
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->post_times, "[[9, 5]]");
    EXPECT_EQ(custom->timezone, "Europe/Berlin");
    EXPECT_EQ(custom->start_date, "2024-02-29");
    EXPECT_EQ(custom->days_out, 10);
    // An id with no row gives an empty optional, not an exception.
    EXPECT_FALSE(get_page(9999));
}

TEST_F(DbTest, UpdatePageSetsColumnsInCallersOrderOnThatPageOnly) {
    init_db();
    const auto other = add_page("Other", "1", "t");
    const auto id = add_page("Page", "2", "t");
    struct Case {
        // An ordered list of column and value pairs. A value may be a PostingTimes (stored in its
        // JSON form), a string (stored as given), a std::int64_t, or std::monostate for SQL NULL.
        ColumnValues values;
        std::string image_folder, post_times, media_mode;
        std::optional<std::string> start_date;
    };
    // The cases run in turn on the same page, so each expectation carries what earlier cases set:
    // "[[7,30]]" from the second case stays through the last three, and "reels" from the third
    // stays to the end.
    const std::vector<Case> cases = {
        {{{"post_times", PostingTimes{{8, 0}, {21, 15}}}}, "", "[[8, 0], [21, 15]]", "photos", today()},
        {{{"post_times", std::string("[[7,30]]")}}, "", "[[7,30]]", "photos", today()},
        {{{"image_folder", "/a"}, {"media_mode", "reels"}, {"start_date", std::monostate{}}},
         "/a", "[[7,30]]", "reels", std::nullopt},
        // The same column twice: the later assignment wins, so the caller's order is kept.
        {{{"image_folder", "/first"}, {"image_folder", "/second"}}, "/second", "[[7,30]]", "reels",
         std::nullopt},
        {{{"image_folder", "/second"}, {"image_folder", "/first"}}, "/first", "[[7,30]]", "reels",
         std::nullopt},
    };
    for (const auto& c : cases) {
        update_page(id, c.values);
        const auto page = get_page(id);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->image_folder, c.image_folder);
        EXPECT_EQ(page->post_times, c.post_times);
        EXPECT_EQ(page->media_mode, c.media_mode);
        EXPECT_EQ(page->start_date, c.start_date);
    }
    // An integer column takes std::int64_t, and two columns can change in one call.
    update_page(id, {{"days_out", std::int64_t{7}}, {"page_token", "new"}});
    EXPECT_EQ(get_page(id)->days_out, 7);
    EXPECT_EQ(get_page(id)->page_token, "new");
    const auto untouched = get_page(other);
    EXPECT_EQ(untouched->image_folder, "");
    EXPECT_EQ(untouched->page_token, "t");
    // An id with no row updates nothing and raises nothing.
    EXPECT_NO_THROW(update_page(4242, {{"image_folder", "/x"}}));
}

TEST_F(DbTest, UpdatePageRefusesUnknownColumnsBeforeTouchingTheRow) {
    init_db();
    const auto id = add_page("Page", "2", "t");
    // Each set is refused whole: an unknown name next to a known one, a name holding SQL text, a
    // name that differs only in case, and a PostingTimes for a column other than post_times.
    const std::vector<ColumnValues> refused = {
        {{"image_folder", "/ok"}, {"nope", "x"}},
        {{"image_folder = 'x', name", "y"}},
        {{"Image_Folder", "x"}},
        {{"caption_mode", PostingTimes{{1, 2}}}},
    };
    for (const auto& values : refused) {
        EXPECT_THROW(update_page(id, values), std::invalid_argument);
    }
    // The message quotes the refused name.
    try {
        update_page(id, {{"nope", "x"}});
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("'nope' is not a column of pages"), std::string::npos);
    }
    // "/ok" from the first refused set was never written, so every name is checked before the row
    // is touched.
    EXPECT_EQ(get_page(id)->image_folder, "");
    EXPECT_EQ(get_page(id)->name, "Page");
}

TEST_F(DbTest, UpdatePageWithoutValuesOpensNoConnection) {
    // With no values, update_page returns before opening the database: init_db was never called
    // here, and no file appears.
    update_page(1, {});
    EXPECT_FALSE(fs::exists(data_dir() / "larkspire.db"));
}

TEST_F(DbTest, PagesComeInNameOrderUpperCaseFirst) {
    init_db();
    EXPECT_TRUE(get_all_pages().empty());
    for (const char* name : {"beta", "Alpha", "alpha", "Zed"}) add_page(name, "1", "t");
    std::vector<std::string> names;
    for (const auto& p : get_all_pages()) names.push_back(p.name);
    // Names sort by byte value, so every upper-case initial comes before every lower-case one: 'Z'
    // (0x5A) precedes 'a' (0x61).
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Zed", "alpha", "beta"}));
}

TEST_F(DbTest, DeletePageTakesItsLogWithIt) {
    init_db();
    const auto gone = add_page("Gone", "1", "t");
    const auto kept = add_page("Kept", "2", "t");
    logged(gone, "a.jpg", "c", "2024-01-01T11:45:00-05:00", "p1");
    logged(gone, "b.jpg", std::nullopt, "2024-01-01T20:30:00-05:00");
    logged(kept, "k.jpg", "c", "2024-01-01T11:45:00-05:00", "p2");
    // Both of this page's rows, the scheduled one and the failed one, go with it, while Kept's row
    // stays.
    delete_page(gone);
    EXPECT_FALSE(get_page(gone));
    // Counted straight from the table through raw(), not through the component's reads.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM post_log WHERE page_id = " + std::to_string(gone)),
              (std::vector<std::string>{"0"}));
    EXPECT_EQ(get_post_log(kept).size(), 1u);
    // Deleting an id that no longer exists raises nothing.
    EXPECT_NO_THROW(delete_page(gone));
}

// ---- post log --------------------------------------------------------------------------------

TEST_F(DbTest, PostedFilenamesIncludeFailedAttemptsOnce) {
    init_db();
    const auto id = add_page("Page", "1", "t");
    const auto other = add_page("Other", "2", "t");
    logged(id, "a.jpg", "c", "2024-01-01T11:45:00+00:00", "p1");
    // A second row for a file, as the log of an older program may hold it.
    raw().exec(
        "INSERT INTO post_log (page_id, image_filename, caption, scheduled_time, fb_post_id, status) "
        "VALUES (" +
        std::to_string(id) + ", 'a.jpg', 'c', '2024-01-02T11:45:00+00:00', 'p2', 'scheduled')");
    // A failed attempt still names its file.
    logged(id, "b.mp4", "", "2024-01-02T20:30:00+00:00");
    logged(other, "c.jpg", "c", "2024-01-02T20:30:00+00:00", "p3");
    // The set holds a.jpg once despite its two rows, and b.mp4 although its attempt failed;
    // Other's c.jpg is left out.
    EXPECT_EQ(get_posted_filenames(id), (std::unordered_set<std::string>{"a.jpg", "b.mp4"}));
    EXPECT_EQ(get_post_stats(id), 2);
    // An id with no page gives an empty set and 0, not an error.
    EXPECT_TRUE(get_posted_filenames(999).empty());
    EXPECT_EQ(get_post_stats(999), 0);
}

TEST_F(DbTest, PostLogComesNewestFirstUpToTheLimit) {
    init_db();
    const auto id = add_page("Page", "1", "t");
    // Five failed attempts on the fresh database: files 0.jpg to 4.jpg get post_log ids 1 to 5.
    for (int i = 0; i < 5; ++i) logged(id, std::to_string(i) + ".jpg", std::nullopt, "slot");
    // Rows written within one second have no order of their own: give each its own second.
    raw().exec("UPDATE post_log SET created_at = '2024-03-0' || (1 + (id * 3) % 5) || ' 10:00:00'");
    // The day is 1 + (id × 3) mod 5, so ids 1 to 5 get days 4, 2, 5, 3 and 1. The newest three are
    // therefore id 3 (2.jpg), id 1 (0.jpg) and id 4 (3.jpg).
    const auto log = get_post_log(id, 3);
    std::vector<std::string> order;
    for (const auto& e : log) order.push_back(e.created_at.substr(0, 10) + " " + e.image_filename);
    EXPECT_EQ(order, (std::vector<std::string>{"2024-03-05 2.jpg", "2024-03-04 0.jpg", "2024-03-03 3.jpg"}));

    // With limit 1 the result is the newest row, 2.jpg, written without a caption or a post
    // identifier.
    const auto entry = get_post_log(id, 1).front();
    EXPECT_EQ(entry.page_id, id);
    EXPECT_FALSE(entry.caption);
    EXPECT_FALSE(entry.fb_post_id);
    EXPECT_EQ(entry.status, "failed");
    EXPECT_EQ(entry.scheduled_time, "slot");
    // Without a limit, all five rows come back.
    EXPECT_EQ(get_post_log(id).size(), 5u);
    EXPECT_TRUE(get_post_log(999).empty());
}

TEST_F(DbTest, NewLogRowGetsDatabaseTimestamp) {
    init_db();
    const auto id = add_page("Page", "1", "t");
    logged(id, "a.jpg", "cap", "2024-01-01T11:45:00+01:00", "123_456");
    const auto entry = get_post_log(id).front();
    EXPECT_EQ(entry.caption, "cap");
    EXPECT_EQ(entry.fb_post_id, "123_456");
    EXPECT_EQ(entry.status, "scheduled");
    EXPECT_EQ(entry.created_at.size(), 19u);  // "YYYY-MM-DD HH:MM:SS", UTC
    EXPECT_EQ(entry.created_at[10], ' ');
}

TEST_F(DbTest, AnAttemptForAnUnknownPageFailsAndCommitsNothing) {
    init_db();
    // Page 777 does not exist: log_attempt throws the database's error and leaves no row.
    EXPECT_THROW(log_attempt(777, "a.jpg", "c", "slot"), SQLite::Exception);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM post_log"), (std::vector<std::string>{"0"}));
}

TEST_F(DbTest, AnAttemptReadsAsFailedUntilMarkedAndAPageLogsAFileOnce) {
    init_db();
    const auto id = add_page("Page", "1", "t");
    const auto other = add_page("Other", "2", "t");
    // The returned row id is what mark_scheduled needs later.
    const auto row = log_attempt(id, "a.jpg", "cap", "2024-01-01T11:45:00+01:00");
    ASSERT_TRUE(row);
    auto entry = get_post_log(id).at(0);
    // Until it is marked, the row reads "failed" with no post identifier, yet the file already
    // counts as posted.
    EXPECT_EQ(entry.status, "failed");
    EXPECT_EQ(entry.fb_post_id, std::nullopt);
    EXPECT_EQ(entry.caption, "cap");
    EXPECT_EQ(entry.scheduled_time, "2024-01-01T11:45:00+01:00");
    EXPECT_EQ(get_posted_filenames(id), (std::unordered_set<std::string>{"a.jpg"}));

    mark_scheduled(*row, "123_456");
    entry = get_post_log(id).at(0);
    EXPECT_EQ(entry.status, "scheduled");
    EXPECT_EQ(entry.fb_post_id, "123_456");

    // A file that the page's log names, whatever its status, gets no second row; another page's
    // log is its own.
    ASSERT_TRUE(log_attempt(id, "b.jpg", std::nullopt, "slot"));
    EXPECT_FALSE(log_attempt(id, "a.jpg", "cap", "slot"));
    EXPECT_FALSE(log_attempt(id, "b.jpg", "cap", "slot"));
    EXPECT_TRUE(log_attempt(other, "a.jpg", "cap", "slot"));
    EXPECT_EQ(get_post_log(id).size(), 2u);

    // Writers racing for one file: one row.
    std::atomic<int> written{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i) {
        writers.emplace_back([&] {
            if (log_attempt(id, "c.jpg", std::nullopt, "slot")) ++written;
        });
    }
    for (auto& w : writers) w.join();
    EXPECT_EQ(written.load(), 1);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM post_log WHERE image_filename = 'c.jpg'"),
              (std::vector<std::string>{"1"}));

    EXPECT_THROW(log_attempt(777, "a.jpg", "c", "slot"), SQLite::Exception);
    // Deleting the page also takes the row that row still names.
    delete_page(id);
    try {
        // Marking a row that no longer exists throws, with SQLITE_NOTFOUND and this text, instead
        // of quietly updating nothing.
        mark_scheduled(*row, "123_456");
        ADD_FAILURE() << "a gone row was marked";
    } catch (const SQLite::Exception& e) {
        EXPECT_EQ(e.getErrorCode(), SQLITE_NOTFOUND);
        EXPECT_STREQ(e.what(), "its post log row is gone");
    }
}

// For two seconds a writer logs and marks new files while a reader runs the read calls; neither
// thread may meet an error.
TEST_F(DbTest, WriterAndReaderThreadsShareTheFile) {
    init_db();
    const auto id = add_page("Page", "1", "t");
    std::atomic<bool> stop{false};
    std::atomic<int> written{0}, reads{0};
    std::string writer_error, reader_error;
    std::thread writer([&] {
        try {
            while (!stop) {
                // Each file name uses the running count, so no attempt repeats a file and value()
                // always has a row id. Any exception ends the loop and is kept for the checks
                // below.
                mark_scheduled(
                    log_attempt(id, "f" + std::to_string(written.load()) + ".jpg", "c", "slot").value(), "p");
                ++written;
            }
        } catch (const std::exception& e) {
            // Read only after join(), so the thread's write needs no further synchronisation.
            writer_error = e.what();
        }
    });
    std::thread reader([&] {
        try {
            while (!stop) {
                get_posted_filenames(id);
                get_post_log(id, 500);
                get_all_pages();
                ++reads;
            }
        } catch (const std::exception& e) {
            reader_error = e.what();
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    stop = true;
    writer.join();
    reader.join();
    EXPECT_EQ(writer_error, "");
    EXPECT_EQ(reader_error, "");
    EXPECT_GT(written.load(), 0);
    EXPECT_GT(reads.load(), 0);
    // Every written file was marked scheduled and is counted once.
    EXPECT_EQ(get_post_stats(id), written.load());
}

// ---- pure helpers ----------------------------------------------------------------------------

TEST(DataDirFor, EachSystem) {
    const fs::path home = "/home/u";
    struct Case {
        const char* system;
        const char* appdata;
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {"Darwin", nullptr, "/home/u/Library/Application Support/Larkspire"},
        {"Darwin", "/ignored", "/home/u/Library/Application Support/Larkspire"},
        {"Windows", "C:/Users/u/AppData/Roaming", "C:/Users/u/AppData/Roaming/Larkspire"},
        {"Windows", nullptr, "/home/u/Larkspire"},
        {"Windows", "", "Larkspire"},  // relative: the current folder
        {"Linux", "/ignored", "/home/u/.larkspire"},
        {"FreeBSD", nullptr, "/home/u/.larkspire"},
    };
    // Windows without appdata falls back to the home folder, and an empty appdata gives the
    // relative path "Larkspire"; other systems ignore appdata.
    for (const auto& c : cases) {
        EXPECT_EQ(data_dir_for(c.system, home, c.appdata), c.expected) << c.system;
    }
    // The suite expects to run on Linux, where system_name() reports "Linux".
    EXPECT_EQ(system_name(), "Linux");
}

TEST(PostTimes, StoredFormAndParsing) {
    // The stored form puts ", " between numbers and between pairs; an empty list is "[]".
    EXPECT_EQ(post_times_json({{11, 45}, {20, 30}}), "[[11, 45], [20, 30]]");
    EXPECT_EQ(post_times_json({}), "[]");
    // Both spacing styles parse alike.
    for (const char* text : {"[[11, 45], [20, 30]]", "[[11,45],[20,30]]"}) {
        EXPECT_EQ(parse_post_times(text), (PostingTimes{{11, 45}, {20, 30}})) << text;
    }
    // Whole numbers that an int holds are read as they are; larger ones are refused, not wrapped.
    EXPECT_EQ(parse_post_times("[[2147483647, -2147483648]]"), (PostingTimes{{2147483647, -2147483647 - 1}}));
    // Each oversized number is a valid value plus 2^32 or 2^64: 4294967307 is 2^32 + 11,
    // 4294967341 is 2^32 + 45, -4294967285 is 11 − 2^32, and 18446744073709551627 is 2^64 + 11.
    // Wrapping them would yield 11 or 45 and pass.
    for (const char* bad : {"", "nope", "{}", "[[11]]", "[[1, \"2\"]]", "[[1, 2, 3]]", "[5]",
                            "[[4294967307, 45]]", "[[11, 4294967341]]", "[[-4294967285, 45]]",
                            "[[2147483648, 0]]", "[[0, -2147483649]]", "[[18446744073709551627, 45]]"}) {
        EXPECT_THROW(parse_post_times(bad), ValueError) << bad;
    }
}

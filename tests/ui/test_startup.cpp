// Start-up as a real process: the tests' build of the program (larkspire_test_app, the same
// start-up with a report of its windows) under a temporary HOME.
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include <SQLiteCpp/SQLiteCpp.h>

#include "tests/core/unprivileged.h"
#include "tests/support/test_env.h"

using namespace larkspire::testsupport;

namespace {

std::filesystem::path build_dir() {
    const char* build = std::getenv("LARKSPIRE_BUILD_DIR");
    return build ? build : ".";
}

class Launch {
public:
    // As root, an unprivileged launch runs as an ordinary user, so that permission bits apply.
    explicit Launch(const std::filesystem::path& home, bool unprivileged = false) {
        const std::filesystem::path exe = build_dir() / "larkspire_test_app";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home.string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        if (unprivileged) {
            process.setChildProcessModifier([] {
                if (!become_unprivileged()) std::_Exit(126);
            });
        }
        process.start(QString::fromStdString(exe.string()), QStringList{});
        EXPECT_TRUE(process.waitForStarted(5000));
    }
    ~Launch() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(2000);
        }
    }

    // Reads standard output until it holds `text` or the process ends; false after 5 s.
    bool wait_for(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (out.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (!process.waitForReadyRead(100) && process.state() == QProcess::NotRunning) {
                out += process.readAllStandardOutput().toStdString();
                return out.find(text) != std::string::npos;
            }
            out += process.readAllStandardOutput().toStdString();
        }
        return true;
    }

    // Closes every window; true when the process then ends by itself with status 0.
    bool close_and_finish() {
        process.write("close\n");
        process.closeWriteChannel();
        if (!process.waitForFinished(5000)) return false;
        out += process.readAllStandardOutput().toStdString();
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QProcess process;
    std::string out;
};

}  // namespace

TEST(Startup, CorruptDatabaseShowsTheErrorWindowAndNoMainWindow) {
    TempDir home;
    write_file(home.path() / ".larkspire" / "larkspire.db",
               std::string(4096, 'x') + "this is not a SQLite database");
    Launch app(home.path());
    ASSERT_TRUE(app.wait_for("[window] shown: error_window")) << app.out;
    EXPECT_NE(app.out.find("[error] Database init failed: file is not a database\n"),
              std::string::npos) << app.out;
    EXPECT_NE(app.out.find("[window] text: Database error: file is not a database"),
              std::string::npos) << app.out;
    EXPECT_TRUE(app.close_and_finish()) << app.out;
    EXPECT_EQ(app.out.find("main_window"), std::string::npos) << app.out;
}

TEST(Startup, PagesTableThatLacksAColumnShowsTheErrorWindowAndNoMainWindow) {
    TempDir home;
    std::filesystem::create_directories(home.path() / ".larkspire");
    {
        SQLite::Database db((home.path() / ".larkspire" / "larkspire.db").string(),
                            SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(
            "CREATE TABLE pages (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
            "fb_page_id TEXT NOT NULL, image_folder TEXT NOT NULL DEFAULT '')");
        db.exec("INSERT INTO pages (name, fb_page_id) VALUES ('Old', '9')");
    }
    Launch app(home.path());
    ASSERT_TRUE(app.wait_for("[window] shown: error_window")) << app.out;
    EXPECT_NE(app.out.find("[error] Database init failed: no such column: page_token\n"), std::string::npos)
        << app.out;
    EXPECT_NE(app.out.find("[window] text: Database error: no such column: page_token"), std::string::npos)
        << app.out;
    EXPECT_TRUE(app.close_and_finish()) << app.out;
    EXPECT_EQ(app.out.find("main_window"), std::string::npos) << app.out;
}

TEST(Startup, FirstStartCreatesTheDatabaseAndOpensTheMainWindow) {
    TempDir home;
    Launch app(home.path());
    ASSERT_TRUE(app.wait_for("[window] shown: main_window")) << app.out;
    EXPECT_EQ(app.out.find("[error]"), std::string::npos) << app.out;
    EXPECT_TRUE(std::filesystem::exists(home.path() / ".larkspire" / "larkspire.db"));
    EXPECT_TRUE(app.close_and_finish()) << app.out;
    EXPECT_EQ(app.out.find("error_window"), std::string::npos) << app.out;
}

TEST(Startup, DataFolderThatCannotBeMadeEndsBeforeAnyWindow) {
    TempDir dir;
    write_file(dir.path() / "home", "a file where the home folder should be");
    Launch app(dir.path() / "home");
    ASSERT_TRUE(app.process.waitForFinished(5000));
    app.out += app.process.readAllStandardOutput().toStdString();
    EXPECT_NE(app.process.exitCode(), 0);
    EXPECT_EQ(app.out.find("[window]"), std::string::npos) << app.out;
    EXPECT_FALSE(app.process.readAllStandardError().isEmpty());
}

TEST(Startup, ADatabaseThatCannotBeWrittenShowsTheErrorWindowAndNoMainWindow) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        const char* path;  // under the data folder; "" for the folder itself
        fs::perms perms;
    };
    const Case cases[] = {
        {"read-only file", "larkspire.db", fs::perms(0400)},
        {"read-only folder", "", fs::perms(0500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        fs::permissions(home.path(), fs::perms(0755));
        const fs::path data = home.path() / ".larkspire";
        {
            Launch first(home.path());  // the first start makes the data folder
            ASSERT_TRUE(first.wait_for("[window] shown: main_window")) << first.out;
            ASSERT_TRUE(first.close_and_finish()) << first.out;
        }
        ASSERT_TRUE(give_to_unprivileged(data) && give_to_unprivileged(data / "larkspire.db"));
        const std::string stored = read_file(data / "larkspire.db");
        fs::permissions(data / c.path, c.perms);

        Launch app(home.path(), true);
        ASSERT_TRUE(app.wait_for("[window] shown: error_window")) << app.out;
        EXPECT_NE(app.out.find("[error] Database init failed: attempt to write a readonly database\n"),
                  std::string::npos)
            << app.out;
        EXPECT_NE(app.out.find("[window] text: Database error: attempt to write a readonly database"),
                  std::string::npos)
            << app.out;
        EXPECT_TRUE(app.close_and_finish()) << app.out;
        EXPECT_EQ(app.out.find("main_window"), std::string::npos) << app.out;
        EXPECT_EQ(read_file(data / "larkspire.db"), stored);
        fs::permissions(data, fs::perms(0700));
    }
}

TEST(Startup, TheShippedProgramCarriesNoWindowReport) {
    const std::string program = read_file(build_dir() / "larkspire");
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.find("[window] shown"), std::string::npos);
    EXPECT_NE(read_file(build_dir() / "larkspire_test_app").find("[window] shown"), std::string::npos);
}

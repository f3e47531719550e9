// Start-up as a real process: the tests' build of the program (larkspire_test_app, the same
// start-up with a report of its windows) under a temporary HOME.
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>

#include "tests/core/unprivileged.h"
#include "tests/support/test_env.h"

using namespace larkspire::testsupport;

namespace {

// Reads the build folder from LARKSPIRE_BUILD_DIR and falls back to the current folder when it is
// unset, so both larkspire_test_app and the shipped larkspire are looked for there.
std::filesystem::path build_dir() {
    const char* build = std::getenv("LARKSPIRE_BUILD_DIR");
    return build ? build : ".";
}

// Owns one child process and the text read so far from its standard output; out only grows,
// through wait_for, close_and_finish or direct appends in a test, so a later search also matches
// text an earlier call already read.
class Launch {
public:
    // As root, an unprivileged launch runs as an ordinary user, so that permission bits apply.
    explicit Launch(const std::filesystem::path& home, bool unprivileged = false) {
        // The environment is set on the QProcess before start, because it only takes effect for
        // the next start.
        prepare(home);
        if (unprivileged) {
            // The modifier runs in the child after fork and before exec; if dropping to the
            // ordinary user fails, _Exit(126) ends the child at once without atexit handlers or
            // destructors, so the app never runs with root's rights and the test's wait for a
            // window fails.
            process.setChildProcessModifier([] {
                if (!become_unprivileged()) std::_Exit(126);
            });
        }
        process.start(QString::fromStdString((build_dir() / "larkspire_test_app").string()), QStringList{});
        // A failed start is only recorded here and the object still exists, so the test's next
        // wait fails on its own.
        EXPECT_TRUE(process.waitForStarted(5000));
    }
    // Runs `program` inside `working_dir` with `argv0` as its first argument.
    Launch(const std::filesystem::path& home, const std::string& program, const std::string& argv0,
           const std::filesystem::path& working_dir) {
        prepare(home);
        process.setWorkingDirectory(QString::fromStdString(working_dir.string()));
        // In bash -c the argument after the script becomes $0 and the next one $1, so exec -a "$0"
        // "$1" replaces bash with the program and gives it argv0 as its first argument; because
        // exec keeps the pid, processId() then names the program itself, which the /proc checks
        // rely on.
        process.start("bash", {"-c", "exec -a \"$0\" \"$1\"", QString::fromStdString(argv0),
                               QString::fromStdString(program)});
        EXPECT_TRUE(process.waitForStarted(5000));
    }
    // Each test declares its temporary folders before its Launch, so this runs first and the child
    // is killed and reaped before those folders are destroyed, even when an ASSERT leaves the test
    // early.
    ~Launch() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(2000);
        }
    }

    // Reads standard output until it holds `text` or the process ends; false after 5 s.
    bool wait_for(const std::string& text) {
        // The deadline is checked once per pass and each wait lasts 100 ms, so the longest wait is
        // about 5 s plus one slice.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (out.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // When nothing arrived and the child has ended, whatever is still buffered is read
            // once and decides the answer, so text printed just before exit still counts; without
            // this the loop would spin until the deadline.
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
        // The close command goes to the child's standard input, and closing the write channel then
        // gives that input an end of file.
        process.write("close\n");
        process.closeWriteChannel();
        // On a timeout out is left as it was and the destructor kills the child.
        if (!process.waitForFinished(5000)) return false;
        out += process.readAllStandardOutput().toStdString();
        // A crash reports CrashExit, so a crash fails even if its exit code reads 0.
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QProcess process;
    std::string out;

private:
    // Starts from the test's own environment, moves HOME to the given folder so the data folder
    // lands under it, and selects Qt's offscreen platform so windows need no display.
    void prepare(const std::filesystem::path& home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home.string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
    }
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
    // Checked only after close_and_finish, so out holds everything the app printed and a main
    // window shown after the error window would still be caught.
    EXPECT_EQ(app.out.find("main_window"), std::string::npos) << app.out;
}

TEST(Startup, PagesTableThatLacksAColumnShowsTheErrorWindowAndNoMainWindow) {
    TempDir home;
    std::filesystem::create_directories(home.path() / ".larkspire");
    {
        // The inner scope closes the connection before the launch; the table has no page_token
        // column, which start-up needs according to the expected message.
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
    // HOME names a regular file, so no data folder can be made beneath it; the app must exit
    // non-zero with no window line and write something to standard error.
    write_file(dir.path() / "home", "a file where the home folder should be");
    Launch app(dir.path() / "home");
    // ASSERT first, so the exit code and the final output are read only from a finished process.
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
    // The file at 0400 cannot be written, and the folder at 0500 lets nothing be created or
    // removed inside it; both must give the same readonly error.
    const Case cases[] = {
        {"read-only file", "larkspire.db", fs::perms(0400)},
        {"read-only folder", "", fs::perms(0500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        // 0755 lets the ordinary user that the second launch runs as enter the temporary home.
        fs::permissions(home.path(), fs::perms(0755));
        const fs::path data = home.path() / ".larkspire";
        {
            // The first launch runs as the test's own user and ends in its scope, before ownership
            // and modes change.
            Launch first(home.path());  // the first start makes the data folder
            ASSERT_TRUE(first.wait_for("[window] shown: main_window")) << first.out;
            ASSERT_TRUE(first.close_and_finish()) << first.out;
        }
        ASSERT_TRUE(give_to_unprivileged(data) && give_to_unprivileged(data / "larkspire.db"));
        // The bytes are read before the refused start and compared at the end, to show that the
        // failed start changed nothing in the database.
        const std::string stored = read_file(data / "larkspire.db");
        // For the folder case, data / "" is data with a trailing separator, which names the folder
        // itself.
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
        // Gives the owner write and search rights again before home goes out of scope, so the 0500
        // case does not leave a folder whose contents cannot be removed.
        fs::permissions(data, fs::perms(0700));
    }
}

TEST(Startup, TheShippedProgramCarriesNoWindowReport) {
    // Both builds are read as raw bytes: the shipped one must lack the report string and the test
    // build must hold it, so the check cannot pass merely because the string is missing from both.
    const std::string program = read_file(build_dir() / "larkspire");
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.find("[window] shown"), std::string::npos);
    EXPECT_NE(read_file(build_dir() / "larkspire_test_app").find("[window] shown"), std::string::npos);
}

// The downloader is looked for in assets/ beside the program itself (links resolved), then in
// assets/ of the folder that the program's first argument names as given: the current folder for
// a bare name. The program runs from a copy with nothing beside it, started through a link; each
// fake downloader logs the name of its folder.
TEST(Startup, ShortsRunFindsTheDownloaderBesideTheProgramOrItsFirstArgument) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        bool bare;                         // by bare name inside link/, else through link/'s path
        std::vector<std::string> holders;  // folders whose assets/ hold a downloader
        std::string ran;                   // the folder of the downloader that runs, or none
    };
    // Worked cases: through a link, program/ has no assets, so link/ from argv0 is used; with both
    // holding one, the resolved program's folder wins; when only cwd/ holds one, argv0 is a full
    // path, so cwd is not searched and nothing runs.
    const Case cases[] = {
        {"through a link", false, {"link"}, "link"},
        {"bare name", true, {"link"}, "link"},
        {"the resolved program's first", false, {"program", "link"}, "program"},
        {"neither; the current folder only for a bare name", false, {"cwd"}, ""},
    };
    // A call with --flat-playlist prints one listing entry and any other call prints a download
    // line; each call first appends its holder to the log, so a successful run logs the holder
    // twice, once for the listing and once for the one download.
    const std::string listing_or_download = R"(if [ "$1" = --flat-playlist ]; then
  echo '{"id": "a1", "title": "Clip", "url": "https://v.example/a1"}'
else
  echo '[download] Destination: Clip.mp4'
fi
)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        TempDir top;
        const fs::path program = top.path() / "program" / "larkspire_test_app";
        const fs::path link = top.path() / "link" / "larkspire_test_app";
        fs::create_directories(program.parent_path());
        fs::create_directories(link.parent_path());
        fs::create_directories(top.path() / "cwd");
        // A copy rather than a link, so program/ holds only the binary and the link leads to it.
        fs::copy_file(build_dir() / "larkspire_test_app", program);
        fs::create_symlink(program, link);
        const fs::path log = top.path() / "ran.log";
        for (const std::string& holder : c.holders) {
            const fs::path fake = top.path() / holder / "assets" / "yt-dlp_linux";
            write_file(fake,
                       "#!/bin/sh\necho " + holder + " >> '" + log.string() + "'\n" + listing_or_download);
            fs::permissions(fake, fs::perms(0755));
        }

        // A bare name runs as ./name from inside link/; otherwise the full link path runs from
        // cwd/.
        const std::string argv0 = c.bare ? link.filename().string() : link.string();
        Launch app(home.path(), c.bare ? "./" + argv0 : argv0, argv0,
                   c.bare ? link.parent_path() : top.path() / "cwd");
        ASSERT_TRUE(app.wait_for("[window] shown: main_window")) << app.out;
        const std::string pid = std::to_string(app.process.processId());
        // cmdline holds the arguments NUL-separated, so exactly argv0 followed by one NUL shows
        // that exec -a set the name and nothing was added; exe resolves to the canonical copied
        // program.
        EXPECT_EQ(read_file("/proc/" + pid + "/cmdline"), argv0 + '\0');
        EXPECT_EQ(fs::read_symlink("/proc/" + pid + "/exe"), fs::canonical(program));

        const fs::path out = top.path() / "out";
        app.process.write(("shorts @demo " + out.string() + "\n").c_str());
        // An empty ran means the not-found error and an empty log; otherwise one clip saved under
        // out/demo.
        const std::string status = c.ran.empty()
                                       ? "Error: yt-dlp binary not found. Expected at assets/yt-dlp_linux"
                                       : "Done! 1 Shorts saved to " + (out / "demo").string();
        EXPECT_TRUE(app.wait_for("[shorts] " + status + "\n")) << app.out;
        EXPECT_EQ(read_file(log), c.ran.empty() ? "" : c.ran + "\n" + c.ran + "\n");
        EXPECT_TRUE(app.close_and_finish()) << app.out;
    }
}

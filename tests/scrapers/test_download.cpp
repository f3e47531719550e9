/*
 * Tests the image download run, the captions merge, link-to-name rules and link scheme parsing.
 * The tests drive them against routes registered on the ScraperTest fixture's fake server, which
 * records each progress report and pause. A run takes items of link and title and saves accepted
 * images into a folder, named from the link. It then merges the titles into that folder's
 * captions.txt and reports progress as message, downloads so far, total and done. Error cases
 * check the thrown text, reason first, then what failed and where, and that no half-written file
 * stays behind.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "core/captions.h"
#include "scrapers/download.h"
#include "tests/core/unprivileged.h"
#include "tests/scrapers/scraper_fixture.h"
#include "tests/support/bounded_run.h"
#include "tests/support/special_files.h"

using namespace larkspire;
using namespace larkspire::testsupport;
using scraping::DownloadResult;
using scraping::ScrapedItem;
namespace fs = std::filesystem;

namespace {

// The first value prefixes names made up for links without a usable file name, so item 2 below
// becomes image_2.jpg. The second is sent as the User-Agent of every request, as the end of
// EachAnswerLandsInOneCount checks.
const scraping::ImageSource SOURCE{"image_", "Larkspire/1.0"};

// Answers with the first half of a declared body, then drops the connection.
void serve_broken(FakeServer& server, const std::string& path, std::atomic<bool>* final_name_seen = nullptr,
                  fs::path final_path = {}) {
    // The handler captures by value, so path and final_path outlive this call; the flag it points
    // to must outlive the server's use of it.
    server.on("GET", path, [=](const RecordedRequest&, httplib::Response& res) {
        // Declaring 100000 bytes but delivering only 50000 makes the client see a short body, not
        // a complete one.
        res.set_content_provider(
            100000, "image/jpeg", [=](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // A second call comes only after the first half went out, while the client holds a
                // partial body. The flag records whether the final name exists at that moment, and
                // returning false drops the connection.
                if (offset > 0) {
                    if (final_name_seen) *final_name_seen = fs::exists(final_path);
                    return false;
                }
                const std::string part(50000, 'x');
                sink.write(part.data(), part.size());
                return true;
            });
    });
}

}  // namespace

class DownloadTest : public ScraperTest {};

TEST_F(DownloadTest, EachAnswerLandsInOneCount) {
    seams::set_timeout_scale(0.02);  // 30 s → 0.6 s
    serve("/i/a.jpg", "JPEG-A", "image/jpeg");
    serve("/i/noext", "PNG", "image/png");
    serve("/i/bytes.bin", "BYTES", "application/octet-stream");
    serve("/i/w.webp", "WEBP", "image/webp");
    serve("/i/page.html", "<html>", "text/html; charset=utf-8");
    serve("/i/untyped.jpg", "X", "");
    serve("/i/caps.jpg", "X", "Image/JPEG");
    serve("/i/a b.jpg", "ESC", "image/jpeg");
    server.on("GET", "/i/moved.jpg", [](const RecordedRequest&, httplib::Response& res) {
        res.set_redirect("/i/target.png");
    });
    serve("/i/target.png", "MOVED", "image/png");
    auto released = std::make_shared<std::atomic<bool>>(false);
    // released lets this handler stop once the run has returned; otherwise its server thread would
    // sleep up to 5 s (500 × 10 ms) after the client gave up.
    server.on("GET", "/i/slow.jpg", [released](const RecordedRequest&, httplib::Response& res) {
        // answers only once the client has given up
        for (int i = 0; i < 500 && !*released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content("late", "image/jpeg");
    });
    serve_broken(server, "/i/broken.jpg");
    // A port with nothing listening gives a refused connection rather than any HTTP answer.
    const std::string refused = "https://127.0.0.1:" + std::to_string(unused_port()) + "/r.jpg";

    // Item 3 has an empty title, so it gets a file but no captions line.
    const std::vector<ScrapedItem> items{
        {url("/i/a.jpg?width=640#top"), "A"},  // 1 downloaded as a.jpg
        {url("/i/noext"), "N"},                // 2 downloaded as image_2.jpg
        {url("/i/bytes.bin"), ""},             // 3 downloaded
        {url("/i/w.webp"), "W"},               // 4 downloaded
        {url("/i/page.html"), "H"},            // 5 refused
        {url("/i/untyped.jpg"), "U"},          // 6 refused
        {url("/i/caps.jpg"), "C"},             // 7 refused
        {url("/i/missing.jpg"), "M"},          // 8 404
        {refused, "R"},                        // 9 refused connection
        {url("/i/slow.jpg"), "S"},             // 10 time-out
        {url("/i/broken.jpg"), "B"},           // 11 breaks off
        {"not a link", "L"},                   // 12 unusable link
        {url("/i/a%20b.jpg"), "E"},            // 13 escape kept in the name
        {url("/i/moved.jpg"), "V"},            // 14 redirect followed, named after the link
    };
    const fs::path out = temp.path() / "deep" / "pics";
    const DownloadResult result = scraping::download_images(items, out, SOURCE, recorder());
    *released = true;

    // Totals trace as follows: items 1–4, 13 and 14 give 6 downloaded, the content types of 5–7
    // give 3 skipped, and 8–12 give 5 failed. Ten pauses follow: 5 downloads that are not last
    // (1–4, 13) plus 5 failures, while the 3 refusals and the last item add none.
    EXPECT_EQ(result, (DownloadResult{6, 3, 5}));
    // Only the six saved images and captions.txt remain; refused, failed and broken items leave no
    // file, and the two missing folder levels were created.
    EXPECT_EQ(files_in(out), (std::vector<fs::path>{"a%20b.jpg", "a.jpg", "bytes.bin", "captions.txt",
                                                    "image_2.jpg", "moved.jpg", "w.webp"}));
    EXPECT_EQ(read_file(out / "a.jpg"), "JPEG-A");
    EXPECT_EQ(read_file(out / "image_2.jpg"), "PNG");
    EXPECT_EQ(read_file(out / "moved.jpg"), "MOVED");
    EXPECT_EQ(read_file(out / "captions.txt"),
              "a%20b.jpg|E\na.jpg|A\nimage_2.jpg|N\nmoved.jpg|V\nw.webp|W\n");
    // accepted or failed requests pause, refused ones and the last item do not
    EXPECT_EQ(pauses, std::vector<double>(10, 0.3));

    // Fifteen reports: one Downloading line per item, refused and failed ones included, then Done.
    // The second value counts downloads finished so far, not items. At item 12 only items 1–4 are
    // saved, hence 4; at item 14 it is 5.
    ASSERT_EQ(reports.size(), 15u);
    EXPECT_EQ(reports[0], (Report{"Downloading 1/14: a.jpg", 0, 14, false}));
    EXPECT_EQ(reports[1], (Report{"Downloading 2/14: image_2.jpg", 1, 14, false}));
    EXPECT_EQ(reports[11], (Report{"Downloading 12/14: image_12.jpg", 4, 14, false}));
    EXPECT_EQ(reports[13], (Report{"Downloading 14/14: moved.jpg", 5, 14, false}));
    EXPECT_EQ(reports[14], (Report{"Done! 6 downloaded, 3 skipped, 5 failed", 6, 14, true}));

    // This also covers the request that followed the redirect to target.png.
    for (const auto& r : server.requests()) EXPECT_EQ(r.header("User-Agent"), "Larkspire/1.0");
}

TEST_F(DownloadTest, EmptyListOnlyCloses) {
    const fs::path out = temp.path() / "new";
    // An empty list still creates the folder, writes no captions.txt and sends only the closing
    // report, with a total of 0.
    EXPECT_EQ(scraping::download_images({}, out, SOURCE, recorder()), (DownloadResult{0, 0, 0}));
    EXPECT_TRUE(fs::is_directory(out));
    EXPECT_TRUE(files_in(out).empty());
    EXPECT_EQ(reports, (std::vector<Report>{{"Done! 0 downloaded, 0 skipped, 0 failed", 0, 0, true}}));
}

TEST_F(DownloadTest, CancelBeforeTheFirstItem) {
    serve("/i/a.jpg", "A", "image/jpeg");
    const std::vector<ScrapedItem> items{{url("/i/a.jpg"), "A"}, {url("/i/a.jpg"), "B"}};
    // The cancel check runs before each item. Answering true at once gives a Cancelled report,
    // still followed by Done with total 2, and no request at all.
    const auto result = scraping::download_images(items, temp.path(), SOURCE, recorder(), [] { return true; });
    EXPECT_EQ(result, (DownloadResult{0, 0, 0}));
    EXPECT_EQ(reports, (std::vector<Report>{{"Cancelled", 0, 2, true},
                                            {"Done! 0 downloaded, 0 skipped, 0 failed", 0, 2, true}}));
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_TRUE(files_in(temp.path()).empty());
}

TEST_F(DownloadTest, CancelAfterSomeItemsStillMergesTheirTitles) {
    // The path is a pattern, so this one handler answers every image under /i/.
    serve("/i/.*", "IMG", "image/jpeg");
    write_file(temp.path() / "old.jpg", "OLD");
    const std::vector<ScrapedItem> items{
        {url("/i/new.jpg"), "New one"}, {url("/i/old.jpg"), "Old one"}, {url("/i/later.jpg"), "Later"}};
    int asked = 0;
    // asked reaches 3 at the check before the third item, so items 1 and 2 run. new.jpg is
    // fetched, old.jpg is skipped because it exists, and both titles are still merged.
    const auto result = scraping::download_images(items, temp.path(), SOURCE, recorder(),
                                                  [&] { return ++asked == 3; });
    EXPECT_EQ(result, (DownloadResult{1, 1, 0}));
    EXPECT_EQ(read_file(temp.path() / "captions.txt"), "new.jpg|New one\nold.jpg|Old one\n");
    EXPECT_EQ(reports, (std::vector<Report>{{"Downloading 1/3: new.jpg", 0, 3, false},
                                            {"Skipping old.jpg (exists)", 1, 3, false},
                                            {"Cancelled", 1, 3, true},
                                            {"Done! 1 downloaded, 1 skipped, 0 failed", 1, 3, true}}));
    EXPECT_EQ(server.request_count(), 1u);
    // The skipped file keeps its own bytes rather than the served IMG.
    EXPECT_EQ(read_file(temp.path() / "old.jpg"), "OLD");
}

TEST_F(DownloadTest, RepeatedNameIsSkippedAndItsTitleWins) {
    serve("/.*/same.jpg", "IMG", "image/jpeg");
    // Both links end in same.jpg. The second finds the file the first just saved, so it is skipped
    // without a request and its title overwrites the first one in captions.txt.
    const std::vector<ScrapedItem> items{{url("/a/same.jpg"), "first"}, {url("/b/same.jpg"), "second"}};
    EXPECT_EQ(scraping::download_images(items, temp.path(), SOURCE, recorder()), (DownloadResult{1, 1, 0}));
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_EQ(reports[1], (Report{"Skipping same.jpg (exists)", 1, 2, false}));
    EXPECT_EQ(read_file(temp.path() / "captions.txt"), "same.jpg|second\n");
    // One pause, after the first, fetched item; the skipped last item adds none.
    EXPECT_EQ(pauses, std::vector<double>{0.3});
}

TEST_F(DownloadTest, MergeOverlaysTheOldFile) {
    serve("/i/c.jpg", "C", "image/jpeg");
    // Reading the old file: the padded b.jpg line comes back as b.jpg|x-y, the empty line and the
    // line without a bar are dropped, and of the two a.jpg lines the later wins. The new title T|1
    // has its bar turned into a dash.
    write_file(temp.path() / "captions.txt", "b.jpg |x|y \n\nno bar here\na.jpg|old\na.jpg|newer\n");
    scraping::download_images({{url("/i/c.jpg"), "T|1"}}, temp.path(), SOURCE);
    EXPECT_EQ(read_file(temp.path() / "captions.txt"), "a.jpg|newer\nb.jpg|x-y\nc.jpg|T-1\n");
}

TEST_F(DownloadTest, MergeSortsByCodePointAndKeepsTitlesUntrimmed) {
    // Sorting compares bytes: capital B comes before a, img_10 before img_2, and the name starting
    // with é, whose bytes lie above ASCII, comes last. The new title " two " keeps its spaces.
    scraping::merge_captions(temp.path(), {{"img_2.jpg", " two "}, {"img_10.jpg", "ten"},
                                           {"B.jpg", "b"}, {"a.jpg", "a"}, {"é.jpg", "e"}});
    EXPECT_EQ(read_file(temp.path() / "captions.txt"),
              "B.jpg|b\na.jpg|a\nimg_10.jpg|ten\nimg_2.jpg| two \n\xC3\xA9.jpg|e\n");
}

TEST_F(DownloadTest, MergeKeepsATitleWithLineBreaksOnItsOwnLine) {
    // Each break and bar is replaced character by character: \n gives a space, \r\n two spaces and
    // | a dash. The title stays on one line, and the reader returns it with position 0.
    scraping::merge_captions(temp.path(), {{"a.jpg", "one\nb.jpg|two\r\nthree"}});
    EXPECT_EQ(read_file(temp.path() / "captions.txt"), "a.jpg|one b.jpg-two  three\n");
    EXPECT_EQ(captions::load_captions_from_file(temp.path()),
              (captions::FileCaptions{{"a.jpg", {"one b.jpg-two  three", 0}}}));
}

TEST_F(DownloadTest, CaptionsUntouchedWithoutTitlesOrWhenSwitchedOff) {
    serve("/i/.*", "IMG", "image/jpeg");
    // save=true with an empty title and save=false with a title both leave the odd captions.txt
    // exactly as written, while the image is still saved each time.
    for (const bool save : {true, false}) {
        const fs::path out = temp.path() / (save ? "on" : "off");
        write_file(out / "captions.txt", "keep|me|");
        // The last three arguments are the progress callback, the cancel check and whether to save
        // captions; the first two are passed empty.
        scraping::download_images({{url("/i/x.jpg"), save ? "" : "title"}}, out, SOURCE, {}, {}, save);
        EXPECT_EQ(read_file(out / "captions.txt"), "keep|me|");
        EXPECT_TRUE(fs::exists(out / "x.jpg"));
    }
}

TEST_F(DownloadTest, PresentFileIsNotFetchedAndItsTitleReplacesTheCaption) {
    write_file(temp.path() / "a.jpg", "OLD");
    write_file(temp.path() / "captions.txt", "a.jpg|stale\nz.jpg|gone but kept\n");
    // An existing a.jpg counts as skipped and is never requested. Its new title still replaces the
    // stale one, and z.jpg's line, which has no matching item, stays.
    const auto result = scraping::download_images({{url("/i/a.jpg"), "fresh"}}, temp.path(), SOURCE, recorder());
    EXPECT_EQ(result, (DownloadResult{0, 1, 0}));
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_EQ(read_file(temp.path() / "captions.txt"), "a.jpg|fresh\nz.jpg|gone but kept\n");
}

TEST_F(DownloadTest, BrokenTransferLeavesNoFileAndIsFetchedAgain) {
    // Starts true so the check fails if the server never reached the second part of its answer.
    std::atomic<bool> final_name_seen{true};
    serve_broken(server, "/i/b.jpg", &final_name_seen, temp.path() / "b.jpg");
    const std::vector<ScrapedItem> items{{url("/i/b.jpg"), "B"}};
    EXPECT_EQ(scraping::download_images(items, temp.path(), SOURCE), (DownloadResult{0, 0, 1}));
    EXPECT_FALSE(final_name_seen) << "the body must not be written under its final name";
    EXPECT_TRUE(files_in(temp.path()).empty());

    // With a whole body served now, the second run fetches b.jpg again, which shows the broken run
    // left nothing that counts as present.
    serve("/i/b.jpg", "WHOLE", "image/jpeg");
    EXPECT_EQ(scraping::download_images(items, temp.path(), SOURCE), (DownloadResult{1, 0, 0}));
    EXPECT_EQ(read_file(temp.path() / "b.jpg"), "WHOLE");
    EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(DownloadTest, NameTheFileSystemRefusesRaisesAndLeavesNothing) {
    // 300 bytes is longer than the 255-byte name limit of common Linux file systems, so creating
    // the file fails.
    const std::string long_name(300, 'n');
    serve("/i/.*", "IMG", "image/jpeg");
    EXPECT_THROW(scraping::download_images({{url("/i/" + long_name + ".jpg"), "x"}}, temp.path(), SOURCE),
                 fs::filesystem_error);
    // No temporary file and no captions.txt stay behind.
    EXPECT_TRUE(files_in(temp.path()).empty());
}

// The text of what action() throws; empty when it throws nothing.
std::string error_text(const std::function<void()>& action) {
    // Only std::exception is caught; any other thrown type still propagates to the test.
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// An image that cannot be saved ends the run with the reason and the image's name, after the
// titles of the images saved so far have reached captions.txt.
TEST_F(DownloadTest, AnImageThatCannotBeSavedEndsTheRunButKeepsTheTitlesSoFar) {
    const std::string long_name(300, 'n');
    serve("/i/.*", "IMG", "image/jpeg");
    serve("/i/big.jpg", std::string(200000, 'b'), "image/jpeg");
    struct Case {
        std::string name;
        std::string failing;  // the name of the image that fails
        bool size_limit;      // files may not grow past 64 KiB, as on a disk that is full
        std::string reason;
    };
    const std::vector<Case> cases{
        {"a name too long", long_name + ".jpg", false, "File name too long"},
        {"a write that fails", "big.jpg", true, "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own folder, so present.jpg and captions.txt start fresh.
        const fs::path out = temp.path() / (c.size_limit ? "limited" : "long");
        write_file(out / "present.jpg", "OLD");
        reports.clear();
        const std::vector<ScrapedItem> items{{url("/i/saved.jpg"), "Saved"},
                                             {url("/i/present.jpg"), "Present"},
                                             {url("/i/" + c.failing), "Lost"},
                                             {url("/i/after.jpg"), "After"}};
        // Both the size limit and the SIGXFSZ handler are restored right after the run, before any
        // check, so read_file and the next case run unlimited.
        rlimit saved_limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_limit), 0);
        // Growing a file past the limit raises SIGXFSZ, which by default ends the process; with it
        // ignored, the write fails with File too large instead.
        const auto saved_signal = std::signal(SIGXFSZ, SIG_IGN);
        if (c.size_limit) {
            rlimit limit = saved_limit;
            // 64 KiB lets the three-byte images through but stops big.jpg's 200000 bytes part way.
            limit.rlim_cur = 65536;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        const std::string error =
            error_text([&] { scraping::download_images(items, out, SOURCE, recorder()); });
        ::setrlimit(RLIMIT_FSIZE, &saved_limit);
        std::signal(SIGXFSZ, saved_signal);

        // after.jpg is never reached, and the failing image leaves no file.
        EXPECT_EQ(error, c.reason + ": cannot write the image " + c.failing + " in " + out.string());
        EXPECT_EQ(read_file(out / "captions.txt"), "present.jpg|Present\nsaved.jpg|Saved\n");
        EXPECT_EQ(files_in(out), (std::vector<fs::path>{"captions.txt", "present.jpg", "saved.jpg"}));
        // No Done report follows the failing item.
        EXPECT_EQ(std::get<0>(reports.back()), "Downloading 3/4: " + c.failing) << "the run ends there";
    }
}

// Folders and captions.txt that a run may not use: the reason first, then what could not be
// done and where. As root the runs are made as an ordinary user, in a child process (forked
// while no other thread runs).
TEST(FileErrors, TheReasonComesFirst) {
    TempDir temp;
    // The top folder stays traversable, so the checks can reach every path even when run as an
    // ordinary user.
    fs::permissions(temp.path(), fs::perms(0755));
    const fs::path locked = temp.path() / "locked";
    fs::create_directories(locked);
    // 0555 lets the folder be entered and listed but not written, so pics cannot be made inside
    // it.
    fs::permissions(locked, fs::perms(0555));
    // A regular file standing where a folder is needed gives Not a folder.
    write_file(temp.path() / "blocker", "a file");
    const fs::path folder = temp.path() / "media";
    write_file(folder / "captions.txt", "a.jpg|old\n");
    // The media folder is open to everyone, so only captions.txt's 0444 mode, set last below, can
    // refuse the write. The merge therefore does not get round a read-only file through the
    // folder.
    fs::permissions(folder, fs::perms::all);
    const fs::path unreadable = temp.path() / "unreadable";
    write_file(unreadable / "captions.txt", "a.jpg|old\n");
    fs::permissions(unreadable, fs::perms::all);
    // 0222 allows writing but not reading.
    fs::permissions(unreadable / "captions.txt", fs::perms(0222));
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((unreadable / "captions.txt").c_str(), 65534, 65534), 0);
    }
    fs::permissions(folder / "captions.txt", fs::perms(0444));

    // Each helper returns a closure, so the action runs only when run_unprivileged calls it.
    const auto create = [](fs::path f) { return [f] { scraping::create_output_folder(f); }; };
    const auto merge = [](fs::path f) { return [f] { scraping::merge_captions(f, {{"b.jpg", "new"}}); }; };
    struct Case {
        std::function<void()> action;
        std::string text;
    };
    const std::vector<Case> cases{
        {create(locked / "pics"),
         "Permission denied: cannot create the folder " + (locked / "pics").string()},
        {create(temp.path() / "blocker" / "pics"),
         "Not a folder: cannot create the folder " + (temp.path() / "blocker" / "pics").string()},
        {merge(folder),
         "Permission denied: cannot write the captions file " + (folder / "captions.txt").string()},
        {merge(unreadable),
         "Permission denied: cannot read the captions file " + (unreadable / "captions.txt").string()},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(run_unprivileged([&] {
            const std::string text = error_text(c.action);
            // A mismatch prints the actual message, since only a bool comes back from the run.
            if (text != c.text) std::fprintf(stderr, "thrown: %s\n", text.c_str());
            return text == c.text;
        })) << c.text;
    }
}

// A captions.txt that is not a regular file is neither waited on nor read without end: the run
// ends with the reason once its image is saved.
TEST_F(DownloadTest, ACaptionsFileThatIsNotRegularEndsTheRunWithTheReason) {
    serve("/i/a.jpg", "JPEG-A", "image/jpeg");
    for (const SpecialFile& special : special_files()) {
        SCOPED_TRACE(special.name);
        const fs::path out = temp.path() / special.name;
        fs::create_directories(out);
        special.make(out / "captions.txt");
        // For a link, the expected message names the link's target as read back, not captions.txt.
        const fs::path named = fs::is_symlink(out / "captions.txt") ? fs::read_symlink(out / "captions.txt")
                                                                    : out / "captions.txt";
        const std::string expected = "Not a regular file: cannot read the captions file " + named.string();
        const bool passed = run_bounded([&] {
            const std::string text = error_text([&] {
                scraping::download_images({{url("/i/a.jpg"), "A"}}, out, SOURCE);
            });
            if (text != expected) std::fprintf(stderr, "thrown: %s\n", text.c_str());
            // The image counts too: the reason comes only after a.jpg has been saved.
            return text == expected && read_file(out / "a.jpg") == "JPEG-A";
        });
        EXPECT_TRUE(passed);
    }
}

// A temporary name that is taken already is left alone: the run goes on to the next one.
TEST_F(DownloadTest, TakenTemporaryNamesAreLeftAlone) {
    // The first answer waits for its temporary file to show, which tells the number in use.
    std::mutex mutex;
    std::string in_use;
    // The provider runs on a server thread, so in_use is guarded by mutex. On its second call
    // (offset > 0) the first byte is out and the client's temporary file exists; it polls up to 5
    // s (500 × 10 ms) for a name starting with .download-.
    auto first = [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        std::lock_guard lock(mutex);
        for (int i = 0; offset > 0 && in_use.empty() && i < 500; ++i) {
            for (const fs::path& name : files_in(temp.path()))
                if (name.string().rfind(".download-", 0) == 0) in_use = name.string();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        sink.write("F", 1);
        return true;
    };
    server.on("GET", "/i/first.jpg", [&](const RecordedRequest&, httplib::Response& res) {
        // Two declared bytes, one sent per call, so a second call always happens and gives the
        // poll its moment.
        res.set_content_provider(2, "image/jpeg", first);
    });
    serve("/i/second.jpg", "SECOND", "image/jpeg");
    // With an empty title there is no captions merge, so this run uses only the one temporary
    // number n.
    EXPECT_EQ(scraping::download_images({{url("/i/first.jpg"), ""}}, temp.path(), SOURCE),
              (DownloadResult{1, 0, 0}));
    const std::string pid = std::to_string(::getpid());
    const std::string prefix = ".download-" + pid + "-";
    std::lock_guard lock(mutex);
    ASSERT_EQ(in_use.rfind(prefix, 0), 0u) << in_use;
    // Names read .download-<pid>-<n>.part; n is the counter this process had reached.
    const int n = std::stoi(in_use.substr(prefix.size()));

    // The next image would take n + 1; moved on to n + 2, it leaves n + 3 to its captions.
    const std::vector<fs::path> taken{
        temp.path() / (".download-" + pid + "-" + std::to_string(n + 1) + ".part"),
        temp.path() / (".captions-" + pid + "-" + std::to_string(n + 3) + ".part")};
    // Trace: the image tries n + 1, finds KEEP there and takes n + 2; the captions try n + 3, also
    // taken, and move on. Both planted files must stay untouched.
    for (const fs::path& path : taken) write_file(path, "KEEP");
    EXPECT_EQ(scraping::download_images({{url("/i/second.jpg"), "Two"}}, temp.path(), SOURCE),
              (DownloadResult{1, 0, 0}));
    for (const fs::path& path : taken) EXPECT_EQ(read_file(path), "KEEP") << path;
    EXPECT_EQ(read_file(temp.path() / "second.jpg"), "SECOND");
    EXPECT_EQ(read_file(temp.path() / "captions.txt"), "second.jpg|Two\n");
    // Five entries: first.jpg, second.jpg, captions.txt and the two planted files, so no temporary
    // file of these runs remains.
    EXPECT_EQ(files_in(temp.path()).size(), 5u);
}

TEST(LinkNames, FileNameFromTheLastPathSegment) {
    // With prefix meme_ and index 7, the fallback is meme_7.jpg whenever no last segment with an
    // extension is found. That covers an empty segment, no path, no dot in the last segment, and a
    // .jpg only in the query. Escapes such as %2F stay as they are, and bars and line breaks
    // become dashes. Leading bytes and the trailing space are trimmed. The last link trims to a
    // bar alone, which has no extension.
    const std::vector<std::tuple<std::string, std::string>> cases{
        {"https://h/x/photo.png?w=1#f", "photo.png"},
        {"https://h/x/", "meme_7.jpg"},
        {"https://h/x/abc", "meme_7.jpg"},
        {"https://h", "meme_7.jpg"},
        {"https://h/a%2Fb.jpg", "a%2Fb.jpg"},
        {"https://h/dir.d/file", "meme_7.jpg"},
        {"https://h/?q=a.jpg", "meme_7.jpg"},
        {"https://h/a|b.jpg", "a-b.jpg"},
        {"https://h/a\nb|c\r.jpg", "a-b-c-.jpg"},
        {"https://h/x/\xC2\xA0"
         "a.jpg ",
         "a.jpg"},
        {"https://h/x/| ", "meme_7.jpg"},
    };
    for (const auto& [link, name] : cases) EXPECT_EQ(scraping::image_file_name(link, "meme_", 7), name) << link;
}

// A name that a captions line cannot hold ("|", white space around it) is mended before the
// file is saved, so its caption reads back to it.
TEST_F(DownloadTest, CaptionsReadBackToFilesWhoseLinkNameTheyCannotHold) {
    serve("/i/.*", "IMG", "image/jpeg");
    // a|b.jpg is saved as a-b.jpg and the padded name as c.jpg, so each caption's name matches a
    // real file; the 0 and 1 follow line order.
    const std::vector<ScrapedItem> items{{url("/i/a|b.jpg"), "Bar"},
                                         {url("/i/\xC2\xA0"
                                              "c.jpg"),
                                          "Space"}};
    EXPECT_EQ(scraping::download_images(items, temp.path(), SOURCE), (DownloadResult{2, 0, 0}));
    EXPECT_EQ(files_in(temp.path()), (std::vector<fs::path>{"a-b.jpg", "c.jpg", "captions.txt"}));
    EXPECT_EQ(captions::load_captions_from_file(temp.path()),
              (captions::FileCaptions{{"a-b.jpg", {"Bar", 0}}, {"c.jpg", {"Space", 1}}}));
}

TEST_F(DownloadTest, UnreadableCaptionsRaiseAndStayAsTheyWere) {
    serve("/i/.*", "IMG", "image/jpeg");
    // The byte after caf makes the file one the run cannot read, as the expected throw shows.
    const std::string invalid = "a.jpg|caf\xE9\n";
    write_file(temp.path() / "captions.txt", invalid);
    EXPECT_THROW(scraping::download_images({{url("/i/n.jpg"), "N"}}, temp.path(), SOURCE, recorder()),
                 std::exception);
    EXPECT_EQ(read_file(temp.path() / "captions.txt"), invalid);
    // n.jpg is already saved when the old captions fail to load, and no temporary file stays.
    EXPECT_EQ(files_in(temp.path()), (std::vector<fs::path>{"captions.txt", "n.jpg"}));
    EXPECT_EQ(std::get<0>(reports.back()), "Downloading 1/1: n.jpg") << "no closing message after a failure";
}

// Two runs into one folder at once: every file holds its own run's bytes, no temporary file is
// left, and captions.txt keeps the entries of both runs.
TEST_F(DownloadTest, TwoRunsIntoOneFolderKeepTheirOwnFilesAndCaptions) {
    // The fixture's pause seam would push into pauses from both threads at once; a no-op avoids
    // that shared write.
    seams::set_pause([](seams::Seconds) {});
    // The answers start only once both runs have asked, and come in pieces, so that the two
    // runs write at the same time.
    std::mutex mutex;
    std::condition_variable both_in;
    int arrived = 0;
    // warm-up.jpg skips the gate. Every other request counts itself and waits up to 5 s until two
    // have arrived, so both runs' first requests are answered together; later requests pass at
    // once.
    server.on("GET", "/.*", [&](const RecordedRequest& req, httplib::Response& res) {
        if (req.path != "/warm-up.jpg") {
            std::unique_lock lock(mutex);
            ++arrived;
            both_in.notify_all();
            both_in.wait_for(lock, std::chrono::seconds(5), [&] { return arrived >= 2; });
        }
        // The body is 200000 copies of the path's first letter, a or b, so each file shows which
        // run wrote it.
        auto body = std::make_shared<std::string>(200000, req.path[1]);
        res.set_chunked_content_provider("image/jpeg", [body](std::size_t offset, httplib::DataSink& sink) {
            if (offset == body->size()) {
                sink.done();
            } else {
                // Pieces of 20000 bytes with 2 ms gaps keep both writes in progress at the same
                // time; sink.done() ends the chunked body once offset reaches the size.
                sink.write(body->data() + offset, std::min<std::size_t>(20000, body->size() - offset));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return true;
        });
    });
    // One answer first: the server library sets up state of its own on the first answer, which
    // the thread sanitizer cannot see it share safely between its threads.
    scraping::download_images({{url("/warm-up.jpg"), ""}}, temp.path() / "warm-up", SOURCE);

    const fs::path out = temp.path() / "shared";
    // Errors are caught inside the thread and checked after join, because an exception escaping a
    // std::thread ends the process.
    auto run = [&](char who, std::string& error, DownloadResult& result) {
        const std::string w(1, who);
        try {
            result = scraping::download_images({{url("/" + w + "1.jpg"), w + " one"}, {url("/" + w + "2.jpg"), w + " two"}},
                                               out, SOURCE);
        } catch (const std::exception& e) {
            error = e.what();
        }
    };
    std::string error_a, error_b;
    DownloadResult result_a, result_b;
    std::thread a(run, 'a', std::ref(error_a), std::ref(result_a));
    std::thread b(run, 'b', std::ref(error_b), std::ref(result_b));
    a.join();
    b.join();

    EXPECT_EQ(error_a, "");
    EXPECT_EQ(error_b, "");
    EXPECT_EQ(result_a, (DownloadResult{2, 0, 0}));
    EXPECT_EQ(result_b, (DownloadResult{2, 0, 0}));
    for (const char* name : {"a1.jpg", "a2.jpg", "b1.jpg", "b2.jpg"}) {
        EXPECT_EQ(read_file(out / name), std::string(200000, name[0])) << name;
    }
    EXPECT_EQ(files_in(out), (std::vector<fs::path>{"a1.jpg", "a2.jpg", "b1.jpg", "b2.jpg", "captions.txt"}));
    // Each run merged only its own two lines, yet all four survive, so neither merge overwrote the
    // other's entries.
    EXPECT_EQ(read_file(out / "captions.txt"), "a1.jpg|a one\na2.jpg|a two\nb1.jpg|b one\nb2.jpg|b two\n");
}

// Merges into one folder take turns: none is lost, and a merge waits while another process
// holds the folder's lock.
TEST_F(DownloadTest, ConcurrentMergesIntoOneFolderLoseNothing) {
    constexpr int merges = 100;
    auto merge_many = [&](const std::string& who) {
        try {
            // Each call adds one new name, a0 to a99 and b0 to b99, so a lost merge shows as fewer
            // than 200 entries.
            for (int i = 0; i < merges; ++i) scraping::merge_captions(temp.path(), {{who + std::to_string(i), who}});
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    };
    std::thread a(merge_many, "a");
    std::thread b(merge_many, "b");
    a.join();
    b.join();
    const captions::FileCaptions merged = captions::load_captions_from_file(temp.path());
    EXPECT_EQ(merged.size(), 2u * merges);
    EXPECT_EQ(merged.count("a" + std::to_string(merges - 1)), 1u);
    EXPECT_EQ(merged.count("b" + std::to_string(merges - 1)), 1u);
    EXPECT_EQ(files_in(temp.path()), std::vector<fs::path>{"captions.txt"});

    // flock locks taken through separate open descriptions conflict even within one process, so
    // this descriptor stands in for another process holding the folder's lock.
    const int other = ::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    std::atomic<bool> merged_late{false};
    std::thread late([&] {
        scraping::merge_captions(temp.path(), {{"late", "x"}});
        merged_late = true;
    });
    // After 200 ms with the lock held, the merge must still be waiting; closing the descriptor
    // releases the lock and lets it finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(merged_late);
    ::close(other);
    late.join();
    EXPECT_EQ(captions::load_captions_from_file(temp.path()).size(), 2u * merges + 1);
}

// A captions.txt that may not be written (read-only, or someone else's) is left as it is and
// the merge raises; as root the check runs as an ordinary user, in a child process (forked
// while no other thread runs).
TEST(CaptionsMerge, CaptionsThatMayNotBeWrittenRaiseAndStayAsTheyWere) {
    TempDir temp;
    struct Case {
        fs::perms mode;
        bool owned_by_runner;
    };
    // Only as root can the test make a file owned by another user, so the 0644 case is added then.
    std::vector<Case> cases{{fs::perms(0444), true}};
    if (::geteuid() == 0) cases.push_back({fs::perms(0644), false});
    fs::permissions(temp.path(), fs::perms(0755));
    for (const Case& c : cases) {
        const fs::path folder = temp.path() / (c.owned_by_runner ? "mine" : "theirs");
        write_file(folder / "captions.txt", "a.jpg|old\n");
        fs::permissions(folder, fs::perms::all);
        fs::permissions(folder / "captions.txt", c.mode);
        if (::geteuid() == 0 && c.owned_by_runner) {
            ASSERT_EQ(::chown((folder / "captions.txt").c_str(), 65534, 65534), 0);
        }
        EXPECT_TRUE(denied_unprivileged([&] { scraping::merge_captions(folder, {{"b.jpg", "new"}}); }));
        EXPECT_EQ(read_file(folder / "captions.txt"), "a.jpg|old\n");
        // The same contents, the same mode and a folder holding only captions.txt show the merge
        // changed nothing and left no temporary file.
        EXPECT_EQ(fs::status(folder / "captions.txt").permissions(), c.mode);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
}

// A captions.txt that is a symbolic link, or a chain of them, stays one: the file at its end
// is replaced, or made when it is missing.
TEST(CaptionsMerge, ALinkedCaptionsFileStaysALink) {
    TempDir temp;
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> links;  // link (under temp) → what it holds
        std::string file;                                        // the file at the end, under temp
        bool present;
    };
    // The cases cover an absolute target, a relative one, a chain through hop/c.txt, and a
    // dangling link whose target does not exist yet.
    const std::vector<Case> cases{
        {"absolute", {{"a/captions.txt", (temp.path() / "shared/a.txt").string()}}, "shared/a.txt", true},
        {"relative", {{"b/captions.txt", "../shared/b.txt"}}, "shared/b.txt", true},
        {"chain",
         {{"c/captions.txt", "../hop/c.txt"}, {"hop/c.txt", "../shared/c.txt"}},
         "shared/c.txt",
         true},
        {"dangling", {{"d/captions.txt", "../shared/d.txt"}}, "shared/d.txt", false},
    };
    fs::create_directories(temp.path() / "shared");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [link, to] : c.links) {
            fs::create_directories((temp.path() / link).parent_path());
            fs::create_symlink(to, temp.path() / link);
        }
        if (c.present) write_file(temp.path() / c.file, "a.jpg|old\n");
        const fs::path folder = (temp.path() / c.links[0].first).parent_path();

        scraping::merge_captions(folder, {{"b.jpg", "new"}});
        // Every link, the middle one of the chain included, still holds its target; only the file
        // at the end changes.
        for (const auto& [link, to] : c.links) EXPECT_EQ(fs::read_symlink(temp.path() / link), to);
        EXPECT_EQ(read_file(temp.path() / c.file), c.present ? "a.jpg|old\nb.jpg|new\n" : "b.jpg|new\n");
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
    // shared ends with a.txt, b.txt, c.txt and the newly made d.txt.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path() / "shared"), fs::directory_iterator()), 4);
}

TEST(CaptionsMerge, ReplacedCaptionsKeepTheirPermissions) {
    TempDir temp;
    // For each mode, the replaced file takes over the old mode rather than getting a default one.
    for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0666)}) {
        write_file(temp.path() / "captions.txt", "a.jpg|old\n");
        fs::permissions(temp.path() / "captions.txt", mode);
        scraping::merge_captions(temp.path(), {{"b.jpg", "new"}});
        EXPECT_EQ(read_file(temp.path() / "captions.txt"), "a.jpg|old\nb.jpg|new\n");
        EXPECT_EQ(fs::status(temp.path() / "captions.txt").permissions(), mode);
    }
}

// A link's scheme is read by ASCII alone: a letter of the user's locale starts none.
TEST(SplitLink, SchemeIsReadByAsciiWhateverTheLocale) {
    const Latin1Locale latin1;
    // HTTPS is lowered and + is allowed, but a high byte at the start or inside gives no scheme at
    // all.
    const struct {
        const char* url;
        const char* scheme;
    } cases[] = {
        {"HTTPS://i.example/a.jpg", "https"},
        {"svn+ssh://h/p", "svn+ssh"},
        {"\xE9x://i.example/a.jpg", ""},
        {"a\xE9://i.example/a.jpg", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scraping::split_link(c.url).scheme, c.scheme) << c.url;
    }
}

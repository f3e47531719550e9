// Scheduling a batch from the window: the question, the worker publishing against a fake Graph
// API over HTTPS, progress, cancel, switching and removing pages during a run.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <date/date.h>
#include <sys/resource.h>

#include "app/startup.h"
#include "core/config.h"
#include "core/db.h"
#include "core/seams.h"
#include "tests/core/unprivileged.h"
#include "tests/support/fake_server.h"
#include "tests/support/bounded_run.h"
#include "tests/support/special_files.h"
#include "tests/support/test_env.h"
#include "tests/ui/spoken.h"
#include "tests/ui/ui_support.h"
#include "ui/app.h"
#include "ui/pages/page_list_box.h"
#include "ui/pages/settings_panel.h"
#include "ui/theme.h"
#include "ui/widgets/styled_button.h"
#include "ui/widgets/wrapping_label.h"
#include "ui/worker.h"

using namespace larkspire;
using namespace larkspire::testsupport;
using namespace std::chrono_literals;

namespace {

// The tests' clock: 1 March 2030, 12:00 UTC.
seams::TimePoint march_first_noon() { return date::sys_days{date::year{2030} / 3 / 1} + 12h; }

// Unix seconds of a UTC reading.
std::int64_t utc(date::year_month_day day, std::chrono::minutes time_of_day) {
    return (date::sys_days{day} + time_of_day).time_since_epoch() / 1s;
}

class ScheduleTest : public ::testing::Test {
protected:
    void SetUp() override {
        seams::set_version_check(false);
        trust_test_ca();
        endpoints().graph_host = server.host();
        endpoints().rupload_host = server.host();
        answer_token_checks(server);
        // Answers each photo upload with the next id in arrival order, "ph1", "ph2" and so on, and
        // remembers which file name was in the multipart "source" part (empty if there is none).
        // For example, the third upload of the run gets "ph3". on_photo is called while m is still
        // held, so a hook must not take m itself. It is also called before the answer is sent,
        // which lets a test change the media folder while an item is in progress.
        server.on("POST", "/v21.0/PAGE\\d/photos", [this](const RecordedRequest& req, httplib::Response& res) {
            std::string file;
            for (const auto& part : req.parts)
                if (part.name == "source") file = part.file_name;
            std::lock_guard lock(m);
            const std::string id = "ph" + std::to_string(photo_files.size() + 1);
            photo_files[id] = file;
            if (on_photo) on_photo(file);
            res.set_content(R"({"id": ")" + id + R"("})", "application/json");
        });
        // Counts each feed request and finds its file from attached_media[0]. The id is the text
        // running from "ph" up to the next quote, so {"media_fbid": "ph2"} gives "ph2", which
        // photo_files maps back to a file name. The lock is released before gate.pass(n). A held
        // feed request therefore never blocks photo uploads or the test's own reads of
        // photo_files.
        server.on("POST", "/v21.0/PAGE\\d/feed", [this](const RecordedRequest& req, httplib::Response& res) {
            int n;
            std::string file;
            {
                std::lock_guard lock(m);
                n = ++feeds;
                for (const auto& [key, value] : req.form)
                    if (key == "attached_media[0]") {
                        const auto at = value.find("ph");
                        file = photo_files[value.substr(at, value.find('"', at) - at)];
                    }
            }
            // Feed request number n waits here until the test has allowed n. gate.allow(0) holds
            // the first request, and gate.allow(1) lets the first through and holds the second.
            gate.pass(n);
            // A file listed in refused gets a 400 answer with the refusal body. Any other file
            // gets a post id of "PAGE1_" plus the feed count: the third feed request answered
            // gives "PAGE1_3".
            if (refused.contains(file)) {
                res.status = 400;
                res.set_content(refusal, "application/json");
                return;
            }
            res.set_content(R"({"id": "PAGE1_)" + std::to_string(n) + R"("})", "application/json");
        });
        // The lambda holds its own copy of the shared pointer, so the recorder keeps the Pauses
        // object alive by itself rather than pointing into the fixture.
        seams::set_pause([pauses = pauses](seams::Seconds duration) {
            std::lock_guard lock(pauses->mutex);
            pauses->taken.push_back(duration.count());
        });
        // All these seams are set before the App is built, so everything the window starts
        // afterwards uses the fake server, the fixed clock and the recorded pauses.
        seams::set_clock(march_first_noon);
        db::init_db();
        app = std::make_unique<App>();
        // Records every question asked and returns answer, which defaults to yes. This lets a test
        // both read the confirmation text and decline it.
        app->ask_yes_no = [this](const QString& title, const QString& message) {
            questions.emplace_back(title, message);
            return answer;
        };
    }

    void TearDown() override {
        // Any feed request still held is released first; otherwise the wait for the worker below
        // could not end.
        gate.open();
        // The worker must be gone before the window.
        EXPECT_TRUE(wait_run_end());
        // Runs the updates the worker queued before the fixture is torn down.
        pump(20);
    }

    // A page with the given media files (each a few bytes) in its own folder.
    std::int64_t add_page(const std::string& name, const std::string& fb_id,
                          const std::vector<std::string>& files, const std::string& caption_mode = "none",
                          const db::PostingTimes& times = {{11, 45}, {20, 30}}, std::int64_t days = 3) {
        // Each page gets its own folder, kept in folders in creation order, so folders[0] belongs
        // to the first page a test adds. Each file holds "bytes of <name>". The page token is
        // "TOKEN_" plus the page id. The defaults are New York time, posting times 11:45 and
        // 20:30, and 3 days.
        auto& dir = folders.emplace_back(std::make_unique<TempDir>());
        for (const auto& f : files) write_file(dir->path() / f, "bytes of " + f);
        return db::add_page(name, fb_id, "TOKEN_" + fb_id, dir->path().string(), caption_mode, times,
                            "America/New_York", std::nullopt, days);
    }

    // Reads the row again from the database, so the window is shown the values a test has just
    // stored.
    void select(std::int64_t id) { app->_select_page(*db::get_page(id)); }

    // The settings panel shown.
    SettingsPanel* panel() const { return app->settings_panel(); }

    // Returns the first descendant button whose text matches exactly, or nullptr. Callers click
    // the result directly, so a missing button ends the test with a crash rather than a failed
    // expectation.
    QAbstractButton* button(QWidget* in, const QString& text) {
        for (auto* b : in->findChildren<QAbstractButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }

    // Clicks "Schedule Next Batch" with the start date typed into the panel.
    void click_schedule(const QString& start = "2030-03-09") {
        // The click's save stores this typed date before planning starts;
        // AnsweringNoChangesNothing checks that it stays stored.
        panel()->start_date_var->setText(start);
        button(app->right_panel, "Schedule Next Batch")->click();
    }

    // Every worker has ended (it queued its last update before).
    bool wait_run_end() { return wait_until([] { return worker::running() == 0; }); }

    // These readers go through panel() every time. The panel is rebuilt when the selected page
    // changes, so a pointer kept from earlier could refer to the old one.
    std::string status() const { return panel()->status_label->text().toStdString(); }
    bool status_has_color(const char* color) const { return panel()->status_label->styleSheet().contains(color); }
    std::string counter() const { return panel()->progress_label->text().toStdString(); }
    std::string percent() const { return panel()->progress_pct_label->text().toStdString(); }

    // Keeps the order in which the server received the requests, so index i is the i-th upload or
    // post.
    std::vector<RecordedRequest> requests(const std::string& edge) const {
        std::vector<RecordedRequest> out;
        for (auto& r : server.requests())
            if (r.path.ends_with("/" + edge)) out.push_back(r);
        return out;
    }

    static std::string field(const RecordedRequest& r, const std::string& key) {
        for (const auto& [k, v] : r.form)
            if (k == key) return v;
        return "<none>";
    }

    // The pauses that runs took, recorded instead of waited.
    struct Pauses {
        // Guards taken: pauses are recorded by whatever thread runs the batch while the test reads
        // them.
        std::mutex mutex;
        std::vector<double> taken;  // seconds
    };
    // Hands back a copy made under the lock, so the caller never reads the vector while it is
    // growing.
    std::vector<double> pauses_taken() const {
        std::lock_guard lock(pauses->mutex);
        return pauses->taken;
    }

    // Members are destroyed in reverse order, so app goes before the folders, the server and the
    // temporary home that holds the database.
    TempHome home;
    FakeServer server;
    Gate gate{Gate::all};  // feed requests go on until a test holds them
    std::shared_ptr<Pauses> pauses = std::make_shared<Pauses>();
    // Guards photo_files, which both server handlers and the tests touch.
    std::mutex m;
    std::map<std::string, std::string> photo_files;  // photo id -> file name
    // Atomic because the feed handler counts on a server thread while tests poll the count.
    std::atomic<int> feeds{0};
    // File names whose feed post the server refuses.
    std::set<std::string> refused;
    std::string refusal = R"({"error": {"message": "Invalid parameter"}})";
    // Called by the photo handler with the uploaded file name while m is held.
    std::function<void(const std::string&)> on_photo;
    std::vector<std::unique_ptr<TempDir>> folders;
    std::unique_ptr<App> app;
    bool answer = true;
    std::vector<std::pair<QString, QString>> questions;
};

TEST_F(ScheduleTest, PublishesEveryItemAndLogsIt) {
    // Only the three images are offered. notes.txt and clip.mp4 never reach the service, and the
    // images go out in name order: a.jpg, b.png, c.jpg.
    const auto id = add_page("Sunny Page", "PAGE1", {"c.jpg", "a.jpg", "b.png", "notes.txt", "clip.mp4"}, "file");
    write_file(folders[0]->path() / "captions.txt", "a.jpg|Sunrise at the beach\nb.png|Second light\n");
    select(id);
    gate.allow(0);  // hold the first item so the starting state can be seen
    click_schedule();

    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].first, "Confirm Scheduling");
    // 2030-03-10 is the day daylight-saving time begins in New York: 23 hours apart, so 1 day.
    EXPECT_EQ(questions[0].second.toStdString(),
              "Schedule 3 posts over 1 days?\n\nFirst post: Mar 09 at 11:45 AM\nLast post: Mar 10 at 11:45 AM");
    // Because the answer is yes, the run is already flagged as running and the buttons have
    // switched by the time the click returns.
    EXPECT_TRUE(app->_schedule->running);
    EXPECT_FALSE(panel()->schedule_btn->isEnabled());
    EXPECT_EQ(panel()->schedule_btn->text(), "Scheduling...");
    EXPECT_TRUE(panel()->schedule_cancel_btn->isEnabled());
    EXPECT_EQ(panel()->schedule_cancel_btn->look().fill, Theme::ACCENT_RED);
    EXPECT_EQ(panel()->schedule_cancel_btn->look().text_color, "#ffffff");
    EXPECT_EQ(counter(), "0 / 3");
    EXPECT_TRUE(panel()->progress_label->styleSheet().contains(Theme::TEXT_PRIMARY));
    EXPECT_EQ(percent(), "0%");
    EXPECT_EQ(panel()->progress_bar->value(), 0);
    // The status reaches the panel as a queued update from the worker, so the test polls for it
    // instead of reading it once.
    ASSERT_TRUE(wait_until([&] { return status() == "Scheduling 1/3: a.jpg..."; })) << status();
    EXPECT_TRUE(status_has_color(Theme::TEXT_PRIMARY));

    db::update_page(id, {{"days_out", std::int64_t{7}}});  // the end of the run reads the row again
    gate.open();
    ASSERT_TRUE(wait_run_end());
    pump(20);

    EXPECT_FALSE(app->_schedule->running);
    EXPECT_EQ(status(), "Done! 3 scheduled.");
    EXPECT_TRUE(status_has_color(Theme::ACCENT_GREEN));
    EXPECT_EQ(counter(), "3 / 3");
    EXPECT_EQ(percent(), "100%");
    // The progress bar runs from 0 to 1000, so a finished run reads 1000.
    EXPECT_EQ(panel()->progress_bar->value(), 1000);
    EXPECT_TRUE(panel()->schedule_btn->isEnabled());
    EXPECT_EQ(panel()->schedule_btn->text(), "Schedule Next Batch");
    EXPECT_FALSE(panel()->schedule_cancel_btn->isEnabled());
    EXPECT_EQ(panel()->schedule_cancel_btn->look().fill, Theme::BTN_SECONDARY_BG);
    EXPECT_EQ(panel()->schedule_cancel_btn->look().text_color, Theme::TEXT_TERTIARY);
    EXPECT_EQ(app->selected_page->days_out, 7);

    using date::year, date::month;
    const auto mar9 = year{2030} / 3 / 9, mar10 = year{2030} / 3 / 10;
    // The slots are 11:45 and 20:30 in New York. Mar 9 is still on EST (UTC-5), so 11:45 is 16:45
    // UTC and 20:30 is 01:30 UTC on Mar 10. Mar 10 11:45 is on EDT (UTC-4), so it is 15:45 UTC.
    const std::vector<std::int64_t> when = {utc(mar9, 16h + 45min), utc(mar10, 1h + 30min), utc(mar10, 15h + 45min)};
    const auto photos = requests("photos");
    const auto feed = requests("feed");
    ASSERT_EQ(photos.size(), 3u);
    ASSERT_EQ(feed.size(), 3u);
    const std::vector<std::string> names = {"a.jpg", "b.png", "c.jpg"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(photos[i].path, "/v21.0/PAGE1/photos");
        // The file travels in the last multipart part and the page token in the first.
        EXPECT_EQ(photos[i].parts.back().file_name, names[i]);
        EXPECT_EQ(photos[i].parts.front().content, "TOKEN_PAGE1");
        EXPECT_EQ(field(feed[i], "scheduled_publish_time"), std::to_string(when[i])) << i;
        // Items are uploaded one after another, so item i's post refers to photo id ph(i+1).
        EXPECT_EQ(field(feed[i], "attached_media[0]"), R"({"media_fbid": "ph)" + std::to_string(i + 1) + R"("})");
    }
    EXPECT_EQ(field(feed[0], "message"), "Sunrise at the beach");
    EXPECT_EQ(field(feed[1], "message"), "Second light");
    const std::string generic = field(feed[2], "message");  // no line for c.jpg: a generic caption
    EXPECT_NE(generic, "<none>");

    auto log = db::get_post_log(id);
    // Rows are sorted by id, which follows the order they were written, to line them up with
    // names.
    std::sort(log.begin(), log.end(), [](auto& a, auto& b) { return a.id < b.id; });
    ASSERT_EQ(log.size(), 3u);
    // The log keeps each slot in local time with its offset: -05:00 before the change to daylight
    // time, -04:00 after it.
    const std::vector<std::string> slot_texts = {"2030-03-09T11:45:00-05:00", "2030-03-09T20:30:00-05:00",
                                            "2030-03-10T11:45:00-04:00"};
    const std::vector<std::string> captions = {"Sunrise at the beach", "Second light", generic};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(log[i].image_filename, names[i]);
        EXPECT_EQ(log[i].caption, captions[i]);
        EXPECT_EQ(log[i].scheduled_time, slot_texts[i]);
        EXPECT_EQ(log[i].fb_post_id, "PAGE1_" + std::to_string(i + 1));
        EXPECT_EQ(log[i].status, "scheduled");
    }

    // Everything is posted now: the next click offers nothing.
    click_schedule();
    // A batch with nothing new stops at planning, so no second question is asked.
    EXPECT_EQ(status(), "No new files to post!");
    EXPECT_EQ(questions.size(), 1u);
}

// In caption mode "file" a name on disk and its line in captions.txt find each other whichever
// Unicode form each is written in; the post log keeps the name as it is on disk.
TEST_F(ScheduleTest, CaptionsFromTheFileMatchNamesInEitherUnicodeForm) {
    // The first name is stored decomposed (e followed by a combining acute accent) and the second
    // precomposed. captions.txt below writes each one in the other form.
    const std::string cafe_on_disk = "cafe\u0301.jpg", creme_on_disk = "cr\u00e8me.jpg";
    const auto id = add_page("Sunny Page", "PAGE1", {cafe_on_disk, creme_on_disk}, "file");
    write_file(folders[0]->path() / "captions.txt",
               "caf\u00e9.jpg|Bonjour\ncre\u0300me.jpg|Br\u00fbl\u00e9e\n");
    select(id);
    click_schedule();
    ASSERT_TRUE(wait_run_end());
    pump(20);
    EXPECT_EQ(status(), "Done! 2 scheduled.");
    std::map<std::string, std::string> posted;  // file name as sent -> message
    // Maps each post back to its file through the photo id, reading photo_files under m because
    // the server handlers write it.
    for (const auto& feed : requests("feed")) {
        const std::string media = field(feed, "attached_media[0]");
        const auto at = media.find("ph");
        std::lock_guard lock(m);
        posted[photo_files[media.substr(at, media.find('"', at) - at)]] = field(feed, "message");
    }
    EXPECT_EQ(posted, (std::map<std::string, std::string>{{cafe_on_disk, "Bonjour"},
                                                          {creme_on_disk, "Br\u00fbl\u00e9e"}}));
    std::map<std::string, std::string> logged;
    for (const auto& row : db::get_post_log(id)) logged[row.image_filename] = row.caption.value_or("");
    EXPECT_EQ(logged, posted);
}

// A photo that shrinks while it is sent fails at once as a refused item: its row is "failed",
// the run goes on, and the summary says what happened.
TEST_F(ScheduleTest, APhotoThatShrinksWhileItIsSentFailsAndTheRunGoesOn) {
    seams::set_timeout_scale(0.1);  // a wait for the time-out would end after 6 s
    const auto id = add_page("Sunny Page", "PAGE1", {"a.jpg", "b.jpg"});
    const std::filesystem::path a = folders[0]->path() / "a.jpg";
    // Makes a 64 MiB file, large enough that the upload is still being read when the file is cut
    // short.
    std::filesystem::resize_file(a, std::uintmax_t{64} << 20);  // more than the connection holds
    std::atomic<bool> truncated{false};
    // Runs before the server reads a request body. exchange makes sure a.jpg is cut to 1000 bytes
    // only once, on the first photo upload.
    server.before_body([&](const httplib::Request& request) {
        if (request.path.ends_with("/photos") && !truncated.exchange(true))
            std::filesystem::resize_file(a, 1000);
    });
    select(id);
    click_schedule();
    // A longer limit than the default wait, to leave room for the scaled time-out.
    ASSERT_TRUE(wait_until([] { return worker::running() == 0; }, 20000));
    pump(20);
    EXPECT_EQ(status(), "1 scheduled, 1 failed: Photo upload failed: The file changed while it was sent: " +
                            a.string());
    EXPECT_TRUE(status_has_color(Theme::ACCENT_ORANGE));
    std::map<std::string, std::string> statuses;
    for (const auto& row : db::get_post_log(id)) statuses[row.image_filename] = row.status;
    EXPECT_EQ(statuses, (std::map<std::string, std::string>{{"a.jpg", "failed"}, {"b.jpg", "scheduled"}}));
}

TEST_F(ScheduleTest, ARefusedItemIsLoggedAsFailedAndTheRunGoesOn) {
    const auto id = add_page("Sunny Page", "PAGE1", {"a.jpg", "b.jpg", "c.jpg"});
    refused = {"b.jpg"};
    select(id);
    // The first feed request passes; each later one is let through only once the previous item's
    // progress has been seen.
    gate.allow(1);
    click_schedule();

    // Each item is held at the service until the previous one's progress has been seen.
    const std::vector<std::tuple<std::string, std::string, int>> seen = {
        {"1 / 3", "33%", 333}, {"1 / 3", "67%", 667}, {"2 / 3", "100%", 1000}};
    // The counter counts scheduled items, while the percentage and the bar count items handled.
    // After the refused b.jpg the counter stays "1 / 3" but the bar moves on to 2 of 3: 67%, or
    // 667 of 1000 after rounding 666.67.
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const auto& [count, pct, bar] = seen[i];
        ASSERT_TRUE(wait_until([&] {
            return counter() == count && percent() == pct && panel()->progress_bar->value() == bar;
        })) << i << ": " << counter() << " " << percent();
        gate.allow(static_cast<int>(i) + 2);
    }
    ASSERT_TRUE(wait_run_end());
    pump(20);
    EXPECT_EQ(status(), "2 scheduled, 1 failed: Feed post failed: {\"error\": {\"message\": \"Invalid parameter\"}}");
    EXPECT_TRUE(status_has_color(Theme::ACCENT_ORANGE));

    auto log = db::get_post_log(id);
    std::sort(log.begin(), log.end(), [](auto& a, auto& b) { return a.id < b.id; });
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].image_filename, "b.jpg");
    EXPECT_EQ(log[1].status, "failed");
    EXPECT_EQ(log[1].fb_post_id, std::nullopt);
    // With caption mode "none", the failed item's row has an empty caption and no post id.
    EXPECT_EQ(log[1].caption, "");
    EXPECT_EQ(log[0].status, "scheduled");
    EXPECT_EQ(log[2].status, "scheduled");
    EXPECT_EQ(log[2].fb_post_id, "PAGE1_3");
}

TEST_F(ScheduleTest, CancelAfterTheSecondOfFiveItems) {
    const auto id = add_page("Sunny Page", "PAGE1", {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"});
    select(id);
    // The second feed request is held, so item 2 is still in progress when Cancel is pressed.
    gate.allow(1);
    click_schedule();
    // Waiting for feeds == 2 makes sure the second request is already waiting at the gate, not yet
    // to be sent.
    ASSERT_TRUE(wait_until([&] { return status() == "Scheduling 2/5: 2.jpg..." && feeds == 2; }));
    button(app->right_panel, "Cancel")->click();
    // Cancel acts at once in the window: its button turns grey and the status goes orange before
    // the worker has stopped.
    EXPECT_FALSE(panel()->schedule_cancel_btn->isEnabled());
    EXPECT_EQ(panel()->schedule_cancel_btn->look().fill, Theme::BTN_SECONDARY_BG);
    EXPECT_EQ(status(), "Cancelling...");
    EXPECT_TRUE(status_has_color(Theme::ACCENT_ORANGE));
    // Releasing the held request lets item 2 finish. The run then stops before item 3, giving 2 of
    // 5: 40%, or 400 on the bar.
    gate.open();
    ASSERT_TRUE(wait_run_end());
    pump(20);

    EXPECT_EQ(status(), "Cancelled. 2 scheduled before stopping.");
    EXPECT_TRUE(status_has_color(Theme::ACCENT_ORANGE));
    EXPECT_EQ(counter(), "2 / 5");
    EXPECT_EQ(percent(), "40%");
    EXPECT_EQ(panel()->progress_bar->value(), 400);
    // The cancel request is cleared once the run has ended, so the next run does not start out
    // cancelled.
    EXPECT_FALSE(app->_schedule->cancel);
    EXPECT_TRUE(panel()->schedule_btn->isEnabled());
    EXPECT_EQ(requests("photos").size(), 2u);
    EXPECT_EQ(db::get_post_log(id).size(), 2u);
}

TEST_F(ScheduleTest, UpdatesFollowTheUserToAnotherPage) {
    const auto sunny = add_page("Sunny Page", "PAGE1", {"a.jpg", "b.jpg", "c.jpg"});
    const auto rainy = add_page("Rainy Page", "PAGE2", {"x.jpg"});
    select(sunny);
    gate.allow(1);
    click_schedule();
    // The second feed request is held while only the first item counts as scheduled.
    ASSERT_TRUE(wait_until([&] { return feeds == 2 && status() == "Scheduling 2/3: b.jpg..." && counter() == "1 / 3"; }));

    button(app->page_listbox, "Rainy Page")->click();
    ASSERT_EQ(app->selected_page->id, rainy);
    EXPECT_EQ(status(), "Ready");
    // The rebuilt panel cannot start a second run, nor does its click save anything.
    const auto stored_start = db::get_page(rainy)->start_date;
    // The rebuilt panel of the other page is clicked while the first run goes on. No question is
    // asked and the typed date is not saved.
    panel()->start_date_var->setText("2031-01-01");
    button(app->right_panel, "Schedule Next Batch")->click();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(db::get_page(rainy)->start_date, stored_start);

    gate.open();
    ASSERT_TRUE(wait_run_end());
    pump(20);
    // The end of the first run is shown on the panel of the page now selected, not on the panel of
    // the page it ran for.
    EXPECT_EQ(status(), "Done! 3 scheduled.");
    EXPECT_EQ(counter(), "3 / 3");
    EXPECT_EQ(percent(), "100%");
    EXPECT_TRUE(panel()->schedule_btn->isEnabled());
    EXPECT_EQ(app->selected_page->id, rainy);
    EXPECT_EQ(db::get_post_log(sunny).size(), 3u);
    EXPECT_TRUE(db::get_post_log(rainy).empty());
    for (const auto& r : requests("feed")) EXPECT_EQ(r.path, "/v21.0/PAGE1/feed");
}

TEST_F(ScheduleTest, RemovingThePageStopsTheRun) {
    const auto id = add_page("Sunny Page", "PAGE1", {"a.jpg", "b.jpg", "c.jpg"});
    select(id);
    // The first feed request is held, so the page is removed while item 1 is in progress.
    gate.allow(0);
    click_schedule();
    ASSERT_TRUE(wait_until([&] { return feeds == 1; }));
    // ask_yes_no answers yes, so the removal goes through without a dialog.
    app->_remove_page();  // the question is answered yes
    ASSERT_FALSE(app->selected_page);
    gate.open();
    ASSERT_TRUE(wait_run_end());
    pump(20);
    EXPECT_FALSE(app->_schedule->running);
    // Only item 1's photo was sent; once the page is gone, no further item starts.
    EXPECT_EQ(requests("photos").size(), 1u);  // the row of item 1 was refused: nothing more
    EXPECT_TRUE(db::get_post_log(id).empty());

    // A new run on another page works.
    const auto other = add_page("Rainy Page", "PAGE2", {"x.jpg"});
    select(other);
    click_schedule();
    ASSERT_TRUE(wait_run_end());
    pump(20);
    EXPECT_EQ(status(), "Done! 1 scheduled.");
}

TEST_F(ScheduleTest, AStepThatRaisesStopsTheRunAndSaysWhy) {
    const auto id = add_page("Sunny Page", "PAGE1", {"a.jpg", "b.jpg", "c.jpg"});
    // The hook fires on any upload, and the first is a.jpg's, so b.jpg is gone before its turn
    // comes.
    on_photo = [this](const std::string&) { std::filesystem::remove(folders[0]->path() / "b.jpg"); };
    select(id);
    click_schedule();
    ASSERT_TRUE(wait_run_end());
    pump(20);
    EXPECT_FALSE(app->_schedule->running);
    EXPECT_TRUE(status().starts_with("Scheduling stopped: ")) << status();
    EXPECT_NE(status().find("b.jpg"), std::string::npos) << status();
    // The error shown names the file but must not contain the page token.
    EXPECT_EQ(status().find("TOKEN_PAGE1"), std::string::npos);
    EXPECT_TRUE(status_has_color(Theme::ACCENT_RED));
    EXPECT_TRUE(panel()->schedule_btn->isEnabled());
    EXPECT_EQ(panel()->schedule_btn->text(), "Schedule Next Batch");
    EXPECT_FALSE(panel()->schedule_cancel_btn->isEnabled());
    EXPECT_EQ(counter(), "1 / 3");
    // b.jpg was found missing before its row was written: only a.jpg has one.
    const auto log = db::get_post_log(id);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].image_filename, "a.jpg");
    EXPECT_EQ(log[0].status, "scheduled");
    EXPECT_EQ(requests("photos").size(), 1u);
}

// A file that the program may not read stops the run before anything is sent for it or written
// about it; once the user has fixed its permission, the next batch offers it and posts it.
TEST_F(ScheduleTest, AFileThatCannotBeReadStopsTheRunWithoutARowAndIsOfferedAgain) {
    const auto id = add_page("Sunny Page", "PAGE1", {"a.jpg", "b.jpg", "c.jpg"});
    const std::filesystem::path b = folders[0]->path() / "b.jpg";
    // No permission bits at all, so the program cannot open b.jpg.
    std::filesystem::permissions(b, std::filesystem::perms::none);
    {
        // Held only while the run happens, so the permission bits apply during it; the existing
        // comment further down says this holds as root too.
        const PermissionBitsHold as_a_user;
        select(id);
        click_schedule();
        ASSERT_TRUE(wait_run_end());
    }
    pump(20);
    EXPECT_EQ(status(), "Scheduling stopped: Permission denied: cannot read the file " + b.string());
    EXPECT_TRUE(status_has_color(Theme::ACCENT_RED));
    EXPECT_EQ(counter(), "1 / 3");
    const auto log = db::get_post_log(id);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].image_filename, "a.jpg");
    EXPECT_EQ(requests("photos").size(), 1u);

    // Once the file can be read again, planning offers b.jpg and c.jpg but not a.jpg, which
    // already has a row.
    std::filesystem::permissions(b, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    questions.clear();
    select(id);
    click_schedule();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].second.startsWith("Schedule 2 posts")) << questions[0].second.toStdString();
    ASSERT_TRUE(wait_run_end());
    pump(20);
    EXPECT_EQ(status(), "Done! 2 scheduled.");
    std::map<std::string, std::string> statuses;
    for (const auto& row : db::get_post_log(id)) statuses[row.image_filename] = row.status;
    EXPECT_EQ(statuses, (std::map<std::string, std::string>{
                            {"a.jpg", "scheduled"}, {"b.jpg", "scheduled"}, {"c.jpg", "scheduled"}}));
    // Counts uploads over both runs: each file must appear exactly once.
    std::multiset<std::string> sent;
    for (const auto& [photo, file] : photo_files) sent.insert(file);
    EXPECT_EQ(sent, (std::multiset<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
}

// A media file replaced, between planning and publishing, by one that is not a regular file is
// neither waited on nor read: the run stops with the reason and sends nothing. Each kind runs
// bounded, so that a hang fails the test.
TEST_F(ScheduleTest, AMediaFileReplacedByOneThatIsNotRegularStopsTheRun) {
    // One page per kind of special file, each with its own folder; folders.back() is the folder
    // just created.
    for (const SpecialFile& special : special_files()) {
        SCOPED_TRACE(special.name);
        const auto id = add_page("Page " + special.name, "PAGE1", {"a.jpg"});
        const std::filesystem::path path = folders.back()->path() / "a.jpg";
        // The swap happens while the confirmation question is answered. Planning has already seen
        // a regular a.jpg; publishing meets the replacement.
        app->ask_yes_no = [&](const QString&, const QString&) {
            std::filesystem::remove(path);
            special.make(path);
            return true;
        };
        const std::string expected =
            "Scheduling stopped: Not a regular file: cannot read the file " + path.string();
        // The body reports problems by returning false rather than by asserting, so a hang or a
        // wrong status both come back to the bounded runner as a failure.
        const bool passed = run_bounded([&] {
            select(id);
            click_schedule();
            if (!wait_run_end()) return false;
            pump(20);
            if (status() != expected || !status_has_color(Theme::ACCENT_RED)) {
                // Prints the status that was seen, since the bounded run only reports a yes or no.
                std::fprintf(stderr, "status: %s\n", status().c_str());
                return false;
            }
            return panel()->schedule_btn->isEnabled() && !app->_schedule->running;
        });
        EXPECT_TRUE(passed);
        EXPECT_TRUE(requests("photos").empty());
        EXPECT_TRUE(db::get_post_log(id).empty());
    }
}

TEST_F(ScheduleTest, ThePageTokenNeverReachesTheScreenOrStandardError) {
    // "Feed post failed: " and 78 characters put the token across the summary's cut at 100.
    const std::string padding(78, 'x');
    struct Case {
        std::string name;
        std::vector<std::string> files;
        std::string refusal;     // the service's answer to b.jpg
        bool remove_b = false;   // b.jpg disappears during the run: a step raises
        std::string status;      // whole, or its start when the run stopped
        std::string error_line;  // start of standard error
    };
    const std::vector<Case> cases = {
        {"echoed by the service", {"a.jpg", "b.jpg"}, "bad token TOKEN_PAGE1 here", false,
         "1 scheduled, 1 failed: Feed post failed: bad token *** here", ""},
        {"echoed across the cut", {"a.jpg", "b.jpg"}, padding + " TOKEN_PAGE1 here", false,
         "1 scheduled, 1 failed: Feed post failed: " + padding + " ***", ""},
        {"in the text of a step that raised", {"a.jpg", "b.TOKEN_PAGE1.jpg"}, "", true,
         "Scheduling stopped: ", "[error] Scheduling stopped: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = add_page("Page " + c.name, "PAGE1", c.files);
        refused = {c.files[1]};
        refusal = c.refusal;
        // Captures the case and id by reference; both stay alive for the whole of this iteration's
        // run.
        on_photo = [&](const std::string& file) {
            if (c.remove_b && file == c.files[0])
                std::filesystem::remove(std::filesystem::path(db::get_page(id)->image_folder) / c.files[1]);
        };
        select(id);
        ErrorOutput errors;
        click_schedule();
        ASSERT_TRUE(wait_run_end());
        pump(20);
        EXPECT_TRUE(status().starts_with(c.status)) << status();
        if (!c.remove_b) {
            EXPECT_EQ(status(), c.status);
        }
        // Checks for even the start of the token, so that no cut-off piece of it is left showing.
        EXPECT_EQ(status().find("TOK"), std::string::npos) << status();
        EXPECT_TRUE(errors.text().starts_with(c.error_line)) << errors.text();
        EXPECT_EQ(errors.text().find("TOK"), std::string::npos) << errors.text();
        // The prefix must appear only once in what is written to standard error.
        EXPECT_EQ(errors.text().find("stopped: Scheduling stopped"), std::string::npos) << errors.text();
    }
}

// What keeps the database from taking a write while it is on.
struct WriteBlock {
    std::string name;
    // start makes the database refuse writes and stop lets them through again. Each is called once
    // per run.
    std::function<void()> start, stop;
    std::string reason;  // the database's message for a write meanwhile
};

// A second connection holding a write transaction.
WriteBlock held_lock() {
    // The connection lives between start and stop in a shared slot that both lambdas hold. BEGIN
    // IMMEDIATE takes the write lock from a second connection, so the application's writes wait
    // and then fail.
    auto holder = std::make_shared<std::optional<SQLite::Database>>();
    return {"locked",
            [holder] {
                holder->emplace(db::get_connection());
                (*holder)->exec("BEGIN IMMEDIATE");
            },
            [holder] {
                (*holder)->exec("ROLLBACK");
                // Closing the connection after the rollback leaves no second handle on the
                // database.
                holder->reset();
            },
            "database is locked"};
}

// No room for the database: every write to a file fails, through the process's file size limit
// at 0 (no privilege needed; the database tells it as an I/O error, a full disk as "database or
// disk is full").
WriteBlock no_room() {
    // Keeps the previous file size limit and SIGXFSZ handler, so stop can restore both.
    auto saved = std::make_shared<std::pair<rlimit, void (*)(int)>>();
    return {"no room",
            [saved] {
                ::getrlimit(RLIMIT_FSIZE, &saved->first);
                // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of
                // ending the process.
                saved->second = std::signal(SIGXFSZ, SIG_IGN);
                rlimit none = saved->first;
                // Only the soft limit goes to 0; the hard limit is kept so the old value can be
                // set back.
                none.rlim_cur = 0;
                ::setrlimit(RLIMIT_FSIZE, &none);
            },
            [saved] {
                ::setrlimit(RLIMIT_FSIZE, &saved->first);
                std::signal(SIGXFSZ, saved->second);
            },
            "disk I/O error"};
}

TEST_F(ScheduleTest, APostIsNeverPublishedTwiceWhateverWriteFails) {
    seams::set_timeout_scale(0.1);  // the database waits 0.5 s for a lock
    enum class Moment { RowBefore, RowAfter, ProcessGone };
    struct Case {
        Moment moment;
        WriteBlock block;
        std::string stopped;                     // the status of the first run
        std::vector<std::string> first, second;  // photo uploads of each run
    };
    std::vector<Case> cases;
    for (const WriteBlock& block : {held_lock(), no_room()}) {
        // Row before: a.jpg succeeds, b.jpg's row cannot be written, so the first run uploads
        // a.jpg and the second b.jpg. Row after: a.jpg is posted but its id cannot be stored; the
        // second run still must not send it again.
        cases.push_back(
            {Moment::RowBefore, block, "Scheduling stopped: " + block.reason, {"a.jpg"}, {"b.jpg"}});
        cases.push_back({Moment::RowAfter,
                         block,
                         "Scheduling stopped: a.jpg was scheduled but could not be recorded: " + block.reason,
                         {"a.jpg"},
                         {"b.jpg"}});
    }
    // A row for a.jpg with no post id, as a process ending during a request leaves it, is written
    // before the run. Only b.jpg is sent, and the second run sends nothing.
    cases.push_back({Moment::ProcessGone, {"none", [] {}, [] {}, ""}, "Done! 1 scheduled.", {"b.jpg"}, {}});

    for (const Case& c : cases) {
        const char* moments[] = {"the row before the request", "the row after the answer",
                                 "the process gone"};
        SCOPED_TRACE(std::string(moments[static_cast<int>(c.moment)]) + ", " + c.block.name);
        // Names the page by the folder count, so each case gets a distinct page.
        const auto id = add_page("Page " + std::to_string(folders.size()), "PAGE1", {"a.jpg", "b.jpg"});
        if (c.moment == Moment::ProcessGone)
            db::log_attempt(id, "a.jpg", std::nullopt, "2030-03-09T11:45:00-05:00");
        // RowBefore: the block starts in the pause after a.jpg, so b.jpg's row cannot be written.
        std::atomic<bool> paused{false};
        Gate between;
        // In the row-before case the first pause is held, so the block can start between the two
        // items; otherwise the pause passes.
        between.allow(c.moment == Moment::RowBefore ? 0 : 1);
        // The lambda refers to this iteration's locals. The seam is cleared after the loop so no
        // later run calls into them.
        seams::set_pause([&](seams::Seconds) {
            paused = true;
            between.pass(1);
        });
        // RowAfter: the block starts while the service answers a.jpg.
        const int feeds_before = feeds;
        if (c.moment == Moment::RowAfter) gate.allow(feeds_before);
        const auto uploads_since = [this](std::size_t from) {
            std::vector<std::string> files;
            const auto photos = requests("photos");
            for (std::size_t i = from; i < photos.size(); ++i)
                files.push_back(photos[i].parts.back().file_name);
            return files;
        };
        const std::size_t before_first = requests("photos").size();
        select(id);
        ErrorOutput errors;
        click_schedule();
        if (c.moment == Moment::RowBefore) {
            ASSERT_TRUE(wait_until([&] { return paused.load(); }));
            c.block.start();
            between.open();
        } else if (c.moment == Moment::RowAfter) {
            ASSERT_TRUE(wait_until([&] { return feeds == feeds_before + 1; }));
            c.block.start();
            gate.open();
        }
        // The block is lifted before the assertion. If the assertion fails and returns early, the
        // lock or the zero file limit must not stay in place for the cases and tests that follow.
        const bool ended = wait_run_end();
        c.block.stop();
        ASSERT_TRUE(ended);
        pump(20);
        EXPECT_EQ(status(), c.stopped);
        if (c.moment == Moment::RowAfter) {
            // Standard error also carries the post id that could not be stored, so the post can
            // still be found.
            const std::string logged = "[error] Scheduling stopped: a.jpg was scheduled as post PAGE1_" +
                                       std::to_string(feeds_before + 1) +
                                       " but could not be recorded: " + c.block.reason;
            EXPECT_NE(errors.text().find(logged), std::string::npos) << errors.text();
        }
        EXPECT_EQ(uploads_since(before_first), c.first);

        // The next batch publishes what is left, and nothing a second time.
        const std::size_t before_second = requests("photos").size();
        select(id);
        click_schedule();
        ASSERT_TRUE(wait_run_end());
        pump(20);
        EXPECT_EQ(uploads_since(before_second), c.second);
        const auto all = uploads_since(before_first);
        // No file appears twice among the uploads of both runs.
        EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
        // Every row reads as one of the two states, "scheduled" only with an identifier.
        for (const auto& row : db::get_post_log(id)) {
            if (row.status == "scheduled") {
                EXPECT_TRUE(row.fb_post_id) << row.image_filename;
            } else {
                EXPECT_EQ(row.status, "failed");
                EXPECT_FALSE(row.fb_post_id) << row.image_filename;
            }
        }
    }
    // Clears the pause seam, since the last lambda set referred to locals that are now gone.
    seams::set_pause({});
}

TEST_F(ScheduleTest, AFileLoggedByAnotherRunAfterPlanningIsSkippedNotPublished) {
    const auto id = add_page("Sunny Page", "PAGE1", {"a.jpg", "b.jpg", "c.jpg"});
    select(id);
    // Another run of the page writes b.jpg's row once this batch has been planned.
    app->ask_yes_no = [&](const QString&, const QString&) {
        // Runs once the batch has been planned and before anything is sent: b.jpg gets a row from
        // outside the run.
        db::log_attempt(id, "b.jpg", std::nullopt, "2030-03-09T11:45:00-05:00");
        return true;
    };
    std::atomic<int> pauses_taken{0};
    Gate between;
    // The first pause passes and the second is held, so the status right after b.jpg's skip can be
    // read before c.jpg starts.
    between.allow(1);
    seams::set_pause([&](seams::Seconds) { between.pass(++pauses_taken); });
    click_schedule();
    ASSERT_TRUE(wait_until([&] { return pauses_taken == 2; }));
    pump(20);
    EXPECT_EQ(status(), "Skipped 2/3: b.jpg is already posted");
    EXPECT_EQ(counter(), "1 / 3");
    between.open();
    ASSERT_TRUE(wait_run_end());
    pump(20);
    EXPECT_EQ(status(), "Done! 2 scheduled.");
    std::vector<std::string> uploaded;
    for (const auto& r : requests("photos")) uploaded.push_back(r.parts.back().file_name);
    EXPECT_EQ(uploaded, (std::vector<std::string>{"a.jpg", "c.jpg"}));
    // Three rows: a.jpg and c.jpg from this run, and b.jpg's row written from outside it.
    EXPECT_EQ(db::get_post_log(id).size(), 3u);
    seams::set_pause({});
}

TEST_F(ScheduleTest, AnsweringNoChangesNothing) {
    const auto id = add_page("Sunny Page", "PAGE1", {"a.jpg"});
    select(id);
    answer = false;
    click_schedule();
    ASSERT_EQ(questions.size(), 1u);
    // The question counts the slots used: one post on Mar 09 gives "1 days".
    EXPECT_EQ(questions[0].second.toStdString(),
              "Schedule 1 posts over 1 days?\n\nFirst post: Mar 09 at 11:45 AM\nLast post: Mar 09 at 11:45 AM");
    pump(50);
    EXPECT_FALSE(app->_schedule->running);
    // The save runs before the question, so declining leaves the saved settings and their status
    // in place.
    EXPECT_EQ(status(), "Settings saved!");
    EXPECT_EQ(counter(), "Ready");
    EXPECT_TRUE(panel()->schedule_btn->isEnabled());
    EXPECT_FALSE(panel()->schedule_cancel_btn->isEnabled());
    EXPECT_EQ(db::get_page(id)->start_date, "2030-03-09");
    EXPECT_TRUE(requests("photos").empty());
    EXPECT_TRUE(db::get_post_log(id).empty());
}

TEST_F(ScheduleTest, ACaptionsFileThatIsNotUtf8RefusesABatchFromIt) {
    const auto id = add_page("Sunny Page", "PAGE1", {"a.jpg", "b.jpg"}, "file");
    // The first line is 10 bytes and "b.jpg|caf" is 9 more, so the invalid byte is at offset 19,
    // counting from 0.
    write_file(folders[0]->path() / "captions.txt", "a.jpg|One\nb.jpg|caf\xe9\n");
    select(id);
    click_schedule();
    // The check happens at planning, so no question is asked and the worker never starts.
    EXPECT_TRUE(questions.empty());
    EXPECT_FALSE(app->_schedule->running);
    EXPECT_EQ(status(), "captions.txt is not valid UTF-8 (byte 19)");
    EXPECT_TRUE(status_has_color(Theme::ACCENT_RED));
    EXPECT_EQ(counter(), "Ready");
    EXPECT_TRUE(panel()->schedule_btn->isEnabled());
    pump(50);
    EXPECT_TRUE(requests("photos").empty());
    EXPECT_TRUE(db::get_post_log(id).empty());

    // A batch that does not take its captions from the file goes ahead.
    db::update_page(id, {{"caption_mode", std::string("auto")}});
    select(id);
    click_schedule();
    EXPECT_EQ(questions.size(), 1u);
    ASSERT_TRUE(wait_run_end());
    pump(20);
    EXPECT_EQ(db::get_post_log(id).size(), 2u);
}

TEST_F(ScheduleTest, PlanningMessagesInOrange) {
    struct Case {
        std::string name;
        std::function<void(std::int64_t id)> arrange;
        QString start;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no folder", [](std::int64_t id) { db::update_page(id, {{"image_folder", std::string()}}); },
         "2030-03-09", "Set a valid media folder first"},
        {"folder gone", [](std::int64_t id) { db::update_page(id, {{"image_folder", std::string("/nonexistent/x")}}); },
         "2030-03-09", "Set a valid media folder first"},
        {"all posted", [](std::int64_t id) { log_rows(id, {{"a.jpg", "", "2030-01-01T00:00:00-05:00", std::nullopt, "failed"}}); },
         "2030-03-09", "No new files to post!"},
        {"start in the past", [](std::int64_t) {}, "2030-02-20", "No future time slots available. Check start date."},
    };
    for (const auto& c : cases) {
        const auto id = add_page("Page " + c.name, "PAGE1", {"a.jpg"});
        c.arrange(id);
        select(id);
        click_schedule(c.start);
        EXPECT_EQ(status(), c.message) << c.name;
        EXPECT_TRUE(status_has_color(Theme::ACCENT_ORANGE)) << c.name;
        EXPECT_FALSE(app->_schedule->running) << c.name;
    }
    EXPECT_TRUE(questions.empty());
}

TEST_F(ScheduleTest, PlanningErrorsThatNoStepExpectsSayWhyInRed) {
    namespace fs = std::filesystem;
    seams::set_timeout_scale(0.1);  // the database waits 0.5 s for a lock
    // A folder with a file in it and no permission bits, so it exists but cannot be listed.
    TempDir unlistable;
    write_file(unlistable.path() / "a.jpg", "bytes of a.jpg");
    fs::permissions(unlistable.path(), fs::perms::none);
    // Builds an arrange step that stores one column of the page before it is shown.
    const auto stored = [](const char* column, std::string value) {
        return [column, value](std::int64_t id) { db::update_page(id, {{column, value}}); };
    };
    struct Case {
        std::string name;
        std::function<void(std::int64_t id)> arrange;  // before the page is shown
        // Not a date: the save refuses, and planning goes on.
        QString typed_start;
        // Another connection writes from the click on: nothing can be read meanwhile.
        bool locked;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"a folder that cannot be listed", stored("image_folder", unlistable.path()), "2030-03-09", false,
         "Permission denied: cannot list the folder " + unlistable.path().string()},
        {"a database error", {}, "soon", true, "Database error: database is locked"},
        {"an unknown zone", stored("timezone", "Mars/Olympus"), "2030-03-09", false,
         "Unknown time zone: Mars/Olympus"},
        {"a posting time out of range", stored("post_times", "[[9, 75]]"), "2030-03-09", false,
         "Invalid posting time: 9:75"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = add_page("Page " + c.name, "PAGE1", {"a.jpg"});
        if (c.arrange) c.arrange(id);
        const std::optional<std::string> start_before = db::get_page(id)->start_date;
        const auto click = [&] {
            app->_token_cache.store("PAGE1", true, seams::now());
            select(id);
            panel()->start_date_var->setText(c.typed_start);
            // The writer holds the lock only for the click. Planning runs inside the click, which
            // is why everything after it is checked without pumping events.
            std::optional<SQLite::Database> writer;
            if (c.locked) {
                writer.emplace(db::get_connection());
                writer->exec("BEGIN EXCLUSIVE");
            }
            ErrorOutput errors;
            button(app->right_panel, "Schedule Next Batch")->click();
            writer.reset();
            EXPECT_EQ(status(), c.reason);
            EXPECT_TRUE(status_has_color(Theme::ACCENT_RED));
            // The same reason appears once on standard error, with the [error] prefix.
            EXPECT_EQ(errors.text(), "[error] " + c.reason + "\n");
            EXPECT_TRUE(questions.empty());
            EXPECT_FALSE(app->_schedule->running);
            EXPECT_TRUE(panel()->schedule_btn->isEnabled());
            EXPECT_EQ(panel()->schedule_btn->text(), "Schedule Next Batch");
            EXPECT_FALSE(panel()->schedule_cancel_btn->isEnabled());
            EXPECT_EQ(counter(), "Ready");
            EXPECT_EQ(panel()->start_date_var->text(), c.typed_start);
            // What the save stored before planning stays stored.
            EXPECT_EQ(db::get_page(id)->start_date, c.locked ? start_before : "2030-03-09");
            return !HasFailure();
        };
        const PermissionBitsHold as_a_user;  // as root too, the folder cannot be listed
        EXPECT_TRUE(click());
    }
    // Permissions are given back so the temporary folder can be removed.
    fs::permissions(unlistable.path(), fs::perms::owner_all);
    EXPECT_TRUE(requests("photos").empty());
}

// Each status of a batch is spoken as it is shown, from the save before it to its outcome.
TEST_F(ScheduleTest, EachStatusOfABatchIsSpoken) {
    app->show();
    struct Case {
        std::string name;
        std::vector<std::string> files;
        std::vector<LoggedRow> logged;
        std::vector<std::string> said;
    };
    const std::vector<Case> cases = {
        {"three new",
         {"c.jpg", "a.jpg", "b.png"},
         {},
         {"Settings saved!", "Scheduling 1/3: a.jpg...", "Scheduling 2/3: b.png...",
          "Scheduling 3/3: c.jpg...", "Done! 3 scheduled."}},
        {"all posted",
         {"a.jpg"},
         {{"a.jpg", "", "2030-01-01T00:00:00-05:00", std::nullopt, "failed"}},
         {"Settings saved!", "No new files to post!"}},
    };
    for (const Case& c : cases) {
        const auto id = add_page("Page " + c.name, "PAGE1", c.files);
        log_rows(id, c.logged);
        select(id);
        // Collects what is spoken from here on, so the save's message is the first item.
        Spoken spoken;
        click_schedule();
        ASSERT_TRUE(wait_run_end());
        pump(20);
        EXPECT_EQ(spoken.take(), c.said) << c.name;
    }
}

TEST_F(ScheduleTest, PausesBetweenItemsOnly) {
    const auto id = add_page("Sunny Page", "PAGE1", {"a.jpg", "b.jpg", "c.jpg"});
    select(id);
    click_schedule();
    ASSERT_TRUE(wait_run_end());
    // Pauses fall only between items: three items give two pauses of 2 seconds each.
    EXPECT_EQ(pauses_taken(), (std::vector<double>{2, 2}));  // two pauses for three items

    write_file(folders[0]->path() / "d.jpg", "d");
    pump(20);
    click_schedule();
    ASSERT_TRUE(wait_run_end());
    // A run of one item takes no pause, so the recorded list is unchanged.
    EXPECT_EQ(pauses_taken(), (std::vector<double>{2, 2}));  // one item: no pause more
}

}  // namespace

namespace {

// Run as a child process by the test below (never on its own): shows the window, starts a run
// whose first item the service never answers, closes the window once the item is under way and
// leaves as the application does after its event loop.
TEST(ScheduleChild, DISABLED_CloseTheWindowDuringARun) {
    // The child has its own server and setup, but it uses the page and media that the parent wrote
    // under the shared home.
    trust_test_ca();
    FakeServer server;
    std::atomic<bool> publishing{false};
    // The handler never answers within the test, so the first item stays in progress until the
    // window closes.
    server.on("POST", "/v21.0/PAGE1/photos", [&](const RecordedRequest&, httplib::Response&) {
        publishing = true;
        std::this_thread::sleep_for(std::chrono::hours(1));
    });
    answer_token_checks(server);
    endpoints().graph_host = server.host();
    seams::set_version_check(false);
    db::init_db();
    const auto page = db::get_all_pages().front();

    // The window is never deleted: the process ends through startup::end_process, without
    // returning from the test.
    auto* app = new App;
    app->ask_yes_no = [](const QString&, const QString&) { return true; };
    seams::set_clock(march_first_noon);
    app->show();
    app->_select_page(page);
    app->settings_panel()->start_date_var->setText("2030-03-09");
    app->_schedule_batch();
    QTimer poll;
    // Polls every 5 ms and closes the window only once a.jpg's upload has reached the server and
    // the panel shows item 1 as running.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (publishing && app->settings_panel()->status_label->text() == "Scheduling 1/2: a.jpg...") {
            std::printf("[child] closing during the run\n");
            app->close();
        }
    });
    poll.start(5);
    QApplication::exec();
    // Prints whether the run was still flagged as running when the event loop ended; the parent
    // expects 1.
    std::printf("[child] event loop ended, run flag %d\n", app->_schedule->running.load() ? 1 : 0);
    startup::end_process(0);
}

TEST(ScheduleProcess, ClosingTheWindowDuringARunEndsTheProcessAtOnce) {
    TempHome home;
    TempDir media;
    write_file(media.path() / "a.jpg", "a");
    write_file(media.path() / "b.jpg", "b");
    db::init_db();
    const auto id = db::add_page("Sunny Page", "PAGE1", "TOKEN1", media.path().string(), "none",
                                 db::PostingTimes{{11, 45}}, "America/New_York", std::nullopt, 3);

    // The child shares HOME, and so the database.
    const ChildRun child = run_child_tests("ScheduleChild.DISABLED_CloseTheWindowDuringARun", {}, 8000);
    const std::string& out = child.output;
    ASSERT_TRUE(child.finished) << out;
    EXPECT_EQ(child.status, QProcess::NormalExit) << out;
    EXPECT_EQ(child.exit_code, 0) << out;
    EXPECT_NE(out.find("[child] closing during the run"), std::string::npos) << out;
    EXPECT_NE(out.find("[child] event loop ended, run flag 1"), std::string::npos) << out;
    // The item under way keeps the row written before its request, as failed, so no later
    // batch offers it; the second was never started.
    const auto log = db::get_post_log(id);
    // a.jpg's row is failed with no post id, and b.jpg has no row at all.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].image_filename, "a.jpg");
    EXPECT_EQ(log[0].status, "failed");
    EXPECT_EQ(log[0].fb_post_id, std::nullopt);
}

}  // namespace

// The Know Your Meme and YouTube Shorts panels' runs, and runs of several sources at once.
#include <sys/stat.h>

#include <QLineEdit>
#include <QTest>
#include <functional>
#include <sstream>

#include "core/seams.h"
#include "tests/ui/scraper_panel_fixture.h"
#include "ui/pages/settings_panel.h"

using namespace larkspire;
using namespace larkspire::testsupport;
namespace fs = std::filesystem;

namespace {

// Extends the scraper panel fixture with a fake Know Your Meme listing and a fake yt-dlp. Its
// helpers register handlers on the fixture's server and write into its temp directory.
class SourcesTest : public ScraperPanelTest {
protected:
    // A meme listing page linking images on the fake image host.
    void serve_memes(const std::vector<std::string>& names) {
        // Each name becomes one entry linking an image on the fake server's own host. For example,
        // "doge" gives /entries/icons/original/doge.jpg, which is the path the gated tests below
        // hold.
        std::string html = "<html><body>";
        for (const std::string& name : names) {
            html += "<a href=\"/memes/" + name + "\"><img src=\"" + server.base_url() + "/entries/icons/original/" +
                    name + ".jpg\"><h3>Meme " + name + "</h3></a>";
        }
        html += "</body></html>";
        // The handler captures the page text by value, so it still has it after this helper
        // returns.
        server.on("GET", "/memes/popular", [html](const RecordedRequest&, httplib::Response& res) {
            res.set_content(html, "text/html");
        });
        // Every later page is served with no entries, so a run that asks for more pages finds
        // nothing beyond the first one.
        server.on("GET", "/memes/popular/page/.*", [](const RecordedRequest&, httplib::Response& res) {
            res.set_content("<html><body>nothing more</body></html>", "text/html");
        });
    }

    // A downloader that lists two Shorts and downloads by writing a file; its arguments are logged.
    void fake_downloader() {
        // The script appends each argument on its own line to calls.log. The test below relies on
        // that format when it searches for "--playlist-end\n200\n". Only a call whose first
        // argument is --flat-playlist prints the two JSON entries; any other call only logs.
        const fs::path script = temp.path() / "yt-dlp-fake";
        write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log().string() + "'\n"
                           "if [ \"$1\" = --flat-playlist ]; then\n"
                           "  echo '{\"id\": \"a1\", \"title\": \"First\", \"url\": \"https://v.example/a1\"}'\n"
                           "  echo '{\"id\": \"b2\", \"title\": \"Second\", \"url\": \"https://v.example/b2\"}'\n"
                           "fi\n");
        ::chmod(script.c_str(), 0755);
        // The script is made executable first, then the app is pointed at it in place of the real
        // downloader.
        seams::set_ytdlp_path(script);
    }

    // The log is absent until the script is first run, so its existence shows whether the
    // downloader was called at all.
    fs::path log() const { return temp.path() / "calls.log"; }
};

}  // namespace

TEST_F(SourcesTest, MemeRunEndToEnd) {
    // This page is the target for the assign card at the end of the run.
    const std::int64_t page = db::add_page("Memes Daily", "1", "t");
    serve_memes({"doge", "cat"});
    serve_images();
    app->show_source(ContentSource::memes());
    // The count asks for 5, but only two memes are served, so the result reports 2.
    memes_panel()->count_var->setText("5");
    memes_panel()->folder_var->setText(folder().c_str());
    // While the run lasts, the start button shows "Scraping..." and Cancel is enabled. Both are
    // checked before waiting for the end.
    QTest::mouseClick(memes_panel()->action_btn, Qt::LeftButton);
    EXPECT_EQ(memes_panel()->action_btn->text(), "Scraping...");
    EXPECT_TRUE(memes_panel()->cancel_btn->isEnabled());
    ASSERT_TRUE(run_ended(ContentSource::memes()));
    // Lets the UI updates queued by the finished run land before the labels are read.
    QApplication::processEvents();

    // Output goes into a KnowYourMeme subfolder of the chosen folder, and the folder field is
    // rewritten to that subfolder.
    const fs::path out = folder() / "KnowYourMeme";
    EXPECT_EQ(memes_panel()->progress_label->text(), QString("Done! 2 memes saved to %1").arg(out.c_str()));
    EXPECT_EQ(memes_panel()->progress_label->color(), Theme::ACCENT_GREEN);
    EXPECT_EQ(memes_panel()->folder_var->text(), out.c_str());
    EXPECT_EQ(memes_panel()->pct_label->text(), "100%");
    EXPECT_EQ(memes_panel()->action_btn->text(), "Scrape Memes");
    EXPECT_FALSE(memes_panel()->cancel_btn->isEnabled());
    EXPECT_TRUE(fs::exists(out / "doge.jpg"));
    // The listing order is doge, cat, but the captions file lists cat before doge.
    EXPECT_EQ(read_file(out / "captions.txt"), "cat.jpg|Meme cat\ndoge.jpg|Meme doge\n");
    ASSERT_FALSE(memes_panel()->assign_card->isHidden());
    // Assigning stores the run's output folder as the page's image folder.
    memes_panel()->assign_card->assign_folder_to_page();
    EXPECT_EQ(memes_panel()->assign_card->status_label->text(), "Folder set for Memes Daily!");
    EXPECT_EQ(db::get_page(page)->image_folder, out.string());
}

TEST_F(SourcesTest, EmptyMemeListingTurnsItsTextOrange) {
    serve_memes({});
    app->show_source(ContentSource::memes());
    memes_panel()->start();
    ASSERT_TRUE(run_ended(ContentSource::memes()));
    QApplication::processEvents();
    // An empty listing ends the run with an orange hint and no assign card.
    EXPECT_EQ(memes_panel()->progress_label->text(), "No memes found. Try a different filter.");
    EXPECT_EQ(memes_panel()->progress_label->color(), Theme::ACCENT_ORANGE);
    EXPECT_TRUE(memes_panel()->assign_card->isHidden());
}

TEST_F(SourcesTest, ShortsRunEndToEndWithTheCountClampedTo200) {
    fake_downloader();
    app->show_source(ContentSource::shorts());
    // With no channel entered, start only shows a hint.
    shorts_panel()->start();
    EXPECT_EQ(shorts_panel()->progress_label->text(), "Enter a channel first");
    shorts_panel()->source_var->setText(" @demo ");
    // "4.5" is rejected as a count, and no run is started.
    shorts_panel()->count_var->setText("4.5");
    shorts_panel()->start();
    EXPECT_EQ(shorts_panel()->progress_label->text(), "Enter a valid number for max videos");
    EXPECT_EQ(shorts_panel()->progress_label->color(), Theme::ACCENT_ORANGE);
    EXPECT_FALSE(run_of(ContentSource::shorts()).running);

    // A count of 500 is passed to the downloader as --playlist-end 200.
    shorts_panel()->count_var->setText("500");
    shorts_panel()->folder_var->setText(folder().c_str());
    shorts_panel()->start();
    EXPECT_EQ(shorts_panel()->action_btn->text(), "Downloading...");
    ASSERT_TRUE(run_ended(ContentSource::shorts()));
    QApplication::processEvents();

    // " @demo " is trimmed and stripped of its "@", giving the output folder "demo".
    const fs::path out = folder() / "demo";
    EXPECT_EQ(shorts_panel()->progress_label->text(), QString("Done! 2 Shorts saved to %1").arg(out.c_str()));
    EXPECT_EQ(shorts_panel()->progress_label->color(), Theme::ACCENT_GREEN);
    EXPECT_EQ(shorts_panel()->folder_var->text(), out.c_str());
    EXPECT_EQ(shorts_panel()->action_btn->text(), "Download Shorts");
    ASSERT_FALSE(shorts_panel()->assign_card->isHidden());
    EXPECT_TRUE(read_file(log()).find("--playlist-end\n200\n") != std::string::npos) << read_file(log());
}

TEST_F(SourcesTest, LongestChannelTextThatNamesNoChannelIsShownInRed) {
    fake_downloader();
    app->show_source(ContentSource::shorts());
    // The text is 32000 'h' characters and a "!", which names no channel. The run still starts and
    // ends, but in red, echoing the whole text, without ever calling the downloader.
    const QString unreadable = QString(32000, 'h') + "!";
    shorts_panel()->source_var->setText(unreadable);
    shorts_panel()->start();
    ASSERT_TRUE(run_ended(ContentSource::shorts()));
    QApplication::processEvents();
    EXPECT_EQ(shorts_panel()->progress_label->text(), "Could not parse YouTube channel from: " + unreadable);
    EXPECT_EQ(shorts_panel()->progress_label->color(), Theme::ACCENT_RED);
    EXPECT_TRUE(shorts_panel()->action_btn->isEnabled());
    EXPECT_FALSE(fs::exists(log()));
}

// A run started by the keyboard moves the focus from its disabled start button to its Cancel
// button while it lasts, and back when it ends if the focus is still on Cancel, or where pressing
// Cancel put it; moved elsewhere meanwhile, it stays there.
TEST_F(SourcesTest, ARunKeepsTheFocusOnItsButtons) {
    answer_token_checks(server);
    // Graph API calls go to the fake server. Each photo or feed post releases the gate held on its
    // path, then answers with an id.
    endpoints().graph_host = server.host();
    server.on("POST", "/v21.0/P1/(photos|feed)", [this](const RecordedRequest& req, httplib::Response& res) {
        if (const auto gate = image_gates.find(req.path); gate != image_gates.end()) gate->second->pass();
        res.set_content(R"({"id": "1"})", "application/json");
    });
    serve_listing({"1.jpg"});
    serve_memes({"doge"});
    serve_images();
    TempDir media;
    const std::int64_t page = db::add_page("Cat Corner", "P1", "t", media.path().string(), "none");
    // Confirmations are answered yes, so no dialog blocks a run.
    app->ask_yes_no = [](const QString&, const QString&) { return true; };
    // Focus checks need the window shown and active.
    app->show();
    app->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));

    using Buttons = std::pair<QWidget*, QWidget*>;  // the panel's start and Cancel buttons
    // Counts runs from 1 to 9, three cases times three endings. It names each run's output folder
    // and scheduling file.
    int runs = 0;
    // Each run has its own output folder, so that it downloads again.
    const auto output = [&] { return QString::fromStdString((folder() / std::to_string(runs)).string()); };
    // One panel under test: its label, the request its run blocks on, and a setup that shows the
    // panel and returns its start and Cancel buttons.
    struct Case {
        const char* run;
        const char* held;  // the request that the run waits on until the test lets it through
        std::function<Buttons()> show;
    };
    const Case cases[] = {
        {"scheduling", "/v21.0/P1/photos",
         [&] {
             // Writes a new file for each scheduling run, for example new1.jpg on the first one.
             write_file(media.path() / ("new" + std::to_string(runs) + ".jpg"), "bytes");
             app->_select_page(*db::get_page(page));
             SettingsPanel* panel = app->settings_panel();
             panel->start_date_var->setText("2099-01-01");
             return Buttons{panel->schedule_btn, panel->schedule_cancel_btn};
         }},
        {"Reddit", "/img/1.jpg",
         [&] {
             app->show_source(ContentSource::reddit());
             reddit_panel()->source_var->setText("pics");
             reddit_panel()->folder_var->setText(output());
             return Buttons{reddit_panel()->action_btn, reddit_panel()->cancel_btn};
         }},
        {"Know Your Meme", "/entries/icons/original/doge.jpg",
         [&] {
             app->show_source(ContentSource::memes());
             memes_panel()->folder_var->setText(output());
             return Buttons{memes_panel()->action_btn, memes_panel()->cancel_btn};
         }},
    };
    enum class Then { stays, cancelled, moved };
    for (const Case& c : cases) {
        for (const Then then : {Then::stays, Then::cancelled, Then::moved}) {
            SCOPED_TRACE(std::string(c.run) + (then == Then::stays       ? ", focus left on Cancel"
                                               : then == Then::cancelled ? ", Cancel pressed"
                                                                         : ", focus moved on"));
            ++runs;
            // A fresh gate is installed for this run's held path before the run starts. The server
            // then holds that request until the gate is opened.
            Gate& gate = *(image_gates[c.held] = std::make_unique<Gate>());
            const auto [start, cancel] = c.show();
            // Lets pending events run before focus is set on the start button.
            pump(20);
            // A keyboard focus reason and a Space press start the run the way a keyboard user
            // would.
            start->setFocus(Qt::TabFocusReason);
            QTest::keyClick(start, Qt::Key_Space);
            // Once the held request is entered, the run is mid-flight. That is when the start
            // button must be disabled and the focus on Cancel.
            ASSERT_TRUE(wait_until([&] { return gate.entered(); }));
            EXPECT_FALSE(start->isEnabled());
            EXPECT_EQ(QApplication::focusWidget(), cancel);
            QWidget* elsewhere = nullptr;
            if (then == Then::cancelled) QTest::keyClick(cancel, Qt::Key_Space);
            if (then == Then::moved) {
                // Tabbing away moves the focus off Cancel. The widget that receives it is recorded
                // to check that it keeps it.
                QTest::keyClick(cancel, Qt::Key_Tab);
                elsewhere = QApplication::focusWidget();
                ASSERT_NE(elsewhere, cancel);
            }
            // Opening the gate lets the run finish, whether or not it was cancelled.
            gate.open();
            // The run counts as over only when no worker is running and Cancel is disabled again.
            ASSERT_TRUE(wait_until([&] { return worker::running() == 0 && !cancel->isEnabled(); }));
            pump(20);
            EXPECT_TRUE(start->isEnabled());
            // On failure, this prints the focused widget's object name and accessible name, or
            // "nothing".
            EXPECT_EQ(QApplication::focusWidget(), then == Then::moved ? elsewhere : start)
                << (QApplication::focusWidget()
                        ? QApplication::focusWidget()->objectName().toStdString() +
                              QApplication::focusWidget()->accessibleName().toStdString()
                        : "nothing");
        }
    }
}

TEST_F(SourcesTest, TwoSourcesAndASchedulingRunAtOnce) {
    // Marks a scheduling run as under way without starting one. The end of the test checks that
    // neither source run touched it.
    app->_schedule->running = true;  // a scheduling run under way
    // Both image requests are held, so both source runs are mid-download at the same time.
    Gate& reddit_gate = *(image_gates["/img/1.jpg"] = std::make_unique<Gate>());
    Gate& meme_gate = *(image_gates["/entries/icons/original/doge.jpg"] = std::make_unique<Gate>());
    serve_listing({"1.jpg"});
    serve_memes({"doge"});
    serve_images();

    app->show_source(ContentSource::reddit());
    start_reddit("pics", "200", folder().c_str());
    ASSERT_TRUE(wait_until([&] { return reddit_gate.entered(); }));
    app->show_source(ContentSource::memes());
    memes_panel()->folder_var->setText(folder().c_str());
    memes_panel()->start();
    ASSERT_TRUE(wait_until([&] { return meme_gate.entered(); }));
    EXPECT_TRUE(run_of(ContentSource::reddit()).running);
    EXPECT_TRUE(run_of(ContentSource::memes()).running);

    // Cancelling one source leaves the other alone.
    memes_panel()->cancel_btn->click();
    // Cancelling memes sets only that run's cancel flag.
    EXPECT_FALSE(run_of(ContentSource::reddit()).cancel);
    // The held meme download still completes, so doge.jpg is saved even though the run reports
    // "Scrape cancelled".
    meme_gate.open();
    ASSERT_TRUE(run_ended(ContentSource::memes()));
    EXPECT_TRUE(run_of(ContentSource::reddit()).running);
    reddit_gate.open();
    ASSERT_TRUE(run_ended(ContentSource::reddit()));
    QApplication::processEvents();

    EXPECT_EQ(memes_panel()->progress_label->text(), "Scrape cancelled");
    EXPECT_TRUE(fs::exists(folder() / "KnowYourMeme" / "doge.jpg"));
    EXPECT_TRUE(fs::exists(folder() / "pics" / "1.jpg"));
    EXPECT_TRUE(app->_schedule->running);
    EXPECT_FALSE(app->_schedule->cancel);
}

// The settings panel of a page: what it shows, the token badge and its cache, posting-time
// rows, the media type hint, the folder picker and saving.
#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolTip>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include <date/date.h>

#include "core/config.h"
#include "core/seams.h"
#include "core/db.h"
#include "tests/support/fake_server.h"
#include "tests/support/bounded_run.h"
#include "tests/support/special_files.h"
#include "tests/core/unprivileged.h"
#include "tests/support/test_env.h"
#include "tests/support/write_lease.h"
#include "tests/ui/spoken.h"
#include "tests/ui/ui_expect.h"
#include "tests/ui/ui_support.h"
#include "ui/app.h"
#include "ui/pages/log_window.h"
#include "ui/pages/page_list_box.h"
#include "ui/pages/settings_panel.h"
#include "ui/theme.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/option_menu.h"
#include "ui/widgets/styled_button.h"
#include "ui/widgets/text_var.h"
#include "ui/widgets/wrapping_label.h"

using namespace larkspire;
using namespace larkspire::testsupport;

namespace {

using Row = std::tuple<QString, QString, QString>;  // hour, minute, AM/PM as shown

// Each test starts with a fresh temporary home, a fake Graph server and a database holding one
// page, "Sunny Page". The App is built last, after the page is stored. Members are destroyed in
// reverse order, so the App goes before the server and the temporary home it may still point at.
class SettingsPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order here matters. The debug_token handler and graph_host must be in place before
        // the App exists, because the App's first token check goes to whatever host is set at that
        // moment.
        seams::set_version_check(false);
        trust_test_ca();
        // The handler reads token_answer when each request arrives, not when it is registered. A
        // test that changes token_answer after SetUp (as the invalid-token and tab-order tests do)
        // therefore changes the answer to every later check.
        server.on("GET", "/v21.0/debug_token", [this](const RecordedRequest&, httplib::Response& res) {
            res.set_content(token_answer, "application/json");
        });
        endpoints().graph_host = server.host();
        db::init_db();
        // page_id is the key that update() and stored() use, so every test acts on this one row.
        page_id = db::add_page("Sunny Page", "PAGE1", "TOKEN1");
        app = std::make_unique<App>();
    }

    // Reads the row back from the database on each call, so it shows what was really saved rather
    // than what the panel holds. The dereference assumes the page still exists.
    db::PageRecord stored() { return *db::get_page(page_id); }

    // The settings panel shown.
    SettingsPanel* panel() const { return app->settings_panel(); }

    // Selects the stored page in the window.
    void show_page() { app->_select_page(stored()); }

    // Writes columns straight into the database and bypasses the panel. The panel shows the new
    // values only after show_page() or a rebuild.
    void update(const db::ColumnValues& values) { db::update_page(page_id, values); }

    // Searches the whole right panel by object name and returns nullptr when no such label exists.
    // The captions tests rely on that nullptr to show that no captions line was built.
    QLabel* named_label(const char* name) { return app->right_panel->findChild<QLabel*>(name); }

    // The page's button in the sidebar's list.
    QAbstractButton* page_button(const QString& label) {
        // Looks only at the sidebar list's direct children and matches the exact label text. It
        // returns nullptr when no page has that label.
        for (auto* b : app->page_listbox->findChildren<StyledButton*>(Qt::FindDirectChildrenOnly))
            if (b->text() == label) return b;
        return nullptr;
    }

    QAbstractButton* button(const QString& text) {
        for (auto* b : app->right_panel->findChildren<QAbstractButton*>()) {
            // isVisibleTo is measured against right_panel, not the screen. A button that the panel
            // hides still counts as absent, even in tests that never show the window.
            if (b->text() == text && b->isVisibleTo(app->right_panel)) return b;
        }
        return nullptr;
    }

    // Follows _time_entries order, which is the panel's own list. laid_out_rows() gives the
    // on-screen order of the same rows.
    std::vector<Row> rows() {
        std::vector<Row> out;
        for (const auto& e : panel()->_time_entries)
            out.emplace_back(e.hour_var->value(), e.min_var->value(), e.ampm_var->value());
        return out;
    }

    // The row frames of times_frame in layout order.
    std::vector<QFrame*> laid_out_rows() {
        std::vector<QFrame*> out;
        QLayout* layout = panel()->times_frame->layout();
        for (int i = 0; i < layout->count(); ++i)
            if (auto* row = qobject_cast<QFrame*>(layout->itemAt(i)->widget())) out.push_back(row);
        return out;
    }

    // Clicks the visible "Save Settings" button. The test crashes here if the button is missing.
    void save() { button("Save Settings")->click(); }

    // Shows the window, the page's token known to be valid; every question is answered No.
    void show_window_answering_no() {
        // Stores a fresh "valid" result for this page, so showing the window makes no token
        // request. The stub then counts every question and answers No, so planning stops at its
        // first question.
        app->_token_cache.store(stored().fb_page_id, true, seams::now());
        app->ask_yes_no = [this](const QString&, const QString&) {
            ++questions;
            return false;
        };
        app->resize(960, 700);
        app->show();
        // pump() lets the shown window finish its pending events before the test clicks anything.
        pump();
    }

    // Returns the first theme colour found in the status label's style sheet, trying red, orange,
    // green and then the secondary text colour. It returns an empty string when none matches.
    std::string status_color() {
        for (const char* c :
             {Theme::ACCENT_RED, Theme::ACCENT_ORANGE, Theme::ACCENT_GREEN, Theme::TEXT_SECONDARY})
            if (panel()->status_label->styleSheet().contains(c)) return c;
        return "";
    }

    TempHome home;
    FakeServer server;
    // The default answer says the token is valid, so a page shown without any other setup gets the
    // "Connected" badge.
    std::string token_answer = R"({"data": {"is_valid": true}})";
    std::int64_t page_id = 0;
    std::unique_ptr<App> app;
    // The counter starts at zero for every test and only rises through the stub installed by
    // show_window_answering_no().
    int questions = 0;  // asked while the window answers No
};

// A newly added page shows the documented defaults: two posting times, photos, auto captions, 30
// days starting today, an empty folder and an idle progress card.
TEST_F(SettingsPanelTest, NewPageOpensWithItsDefaults) {
    // Noon UTC: the same date in every zone within twelve hours of it.
    seams::set_clock([] { return date::sys_days{date::year{2031} / 2 / 7} + std::chrono::hours(12); });
    // The start date below must match the pinned clock's day, 2031-02-07, because the default
    // start date is today.
    show_page();
    EXPECT_EQ(app->right_panel->findChild<QLabel*>("page_id")->text(), "Page ID: PAGE1");
    EXPECT_EQ(app->right_panel->findChild<QFrame*>("badge")->findChild<QLabel*>()->text(), "  Connected  ");
    EXPECT_EQ(button("Reconnect"), nullptr);
    EXPECT_EQ(named_label("media_count")->text(), "0 files (0 photos, 0 videos), 0 not yet posted");
    // The default times are 11:45 and 20:30 on the 24-hour clock, shown here as 11:45 AM and 8:30
    // PM.
    EXPECT_EQ(rows(), (std::vector<Row>{{"11", "45", "AM"}, {"8", "30", "PM"}}));
    EXPECT_TRUE(static_cast<QRadioButton*>(button("Photos"))->isChecked());
    EXPECT_TRUE(static_cast<QRadioButton*>(button("Auto-generate"))->isChecked());
    // With auto captions and no folder, the panel builds no captions line at all.
    EXPECT_EQ(named_label("captions_status"), nullptr);
    EXPECT_EQ(panel()->_media_type_hint->text(), "Only photos will be scheduled as feed posts");
    EXPECT_EQ(panel()->start_date_var->text(), "2031-02-07");
    EXPECT_EQ(panel()->days_var->value(), "30");
    // The days menu offers 30 choices, so 30 is both the default and the highest value.
    EXPECT_EQ(panel()->days_var->count(), 30);
    EXPECT_EQ(panel()->folder_var->text(), "");
    EXPECT_EQ(panel()->progress_label->text(), "Ready");
    EXPECT_EQ(panel()->progress_pct_label->text(), "0%");
    EXPECT_EQ(panel()->progress_bar->value(), 0);
    EXPECT_TRUE(panel()->schedule_btn->isEnabled());
    EXPECT_FALSE(panel()->schedule_cancel_btn->isEnabled());
    EXPECT_EQ(panel()->status_label->text(), "Ready");

    // The six cards in order, then the actions.
    QStringList order;
    const QStringList wanted{"Media Folder", "Media Type", "Daily Post Times", "Captions",
                             "Schedule Settings", "Progress"};
    // findChildren walks the children depth-first in creation order. This checks the order in
    // which the panel built its card titles.
    for (auto* label : app->right_panel->findChildren<QLabel*>())
        if (wanted.contains(label->text())) order << label->text();
    EXPECT_EQ(order, wanted);
    QStringList actions;
    // Collects every button under the action row's parent. An exact match of four therefore also
    // proves that the row holds no other buttons.
    for (auto* b : panel()->schedule_btn->parentWidget()->findChildren<QAbstractButton*>()) actions << b->text();
    EXPECT_EQ(actions, (QStringList{"Save Settings", "Schedule Next Batch", "Cancel", "View Log"}));
}

// In a window far taller than the content, no card and no status line is stretched: each keeps its
// size-hint height.
TEST_F(SettingsPanelTest, CardsKeepTheirHeightInATallWindow) {
    app->resize(960, 1600);
    app->show();
    show_page();
    QApplication::processEvents();
    // Only direct children named "card" are counted, so nested frames with the same name would not
    // add to the six.
    const auto cards = panel()->findChildren<QFrame*>("card", Qt::FindDirectChildrenOnly);
    ASSERT_EQ(cards.size(), 6);
    for (QFrame* card : cards) EXPECT_EQ(card->height(), card->sizeHint().height());
    EXPECT_EQ(panel()->status_label->height(), panel()->status_label->sizeHint().height());
}

// Five of the six files are media: a.JPG, b.jpg and c.png are photos, d.mp4 and e.MOV are videos,
// and the extension match ignores case. One attempt logged for a.JPG leaves 4 not yet posted. The
// same line must appear in photos mode and in reels mode.
TEST_F(SettingsPanelTest, MediaCountCountsEveryMediaFileWhateverTheMediaType) {
    TempDir folder;
    for (const char* name : {"a.JPG", "b.jpg", "c.png", "d.mp4", "e.MOV", "notes.txt"})
        write_file(folder.path() / name, "x");
    db::log_attempt(page_id, "a.JPG", std::nullopt, "2025-03-10T20:30:00-04:00");
    for (const char* mode : {"photos", "reels"}) {
        update({{"image_folder", folder.path().string()}, {"media_mode", std::string(mode)}});
        show_page();
        EXPECT_EQ(named_label("media_count")->text(), "5 files (3 photos, 2 videos), 4 not yet posted") << mode;
    }
}

// A captions.txt with two lines reports "2 entries" in green in every caption mode. A missing file
// is reported in orange only in "file" mode. In "auto" and "none" mode, a missing file builds no
// line at all.
TEST_F(SettingsPanelTest, CaptionsStatusLine) {
    TempDir with, without;
    write_file(with.path() / "captions.txt", "a.jpg|One\nb.jpg|Two\n");
    struct Case {
        const TempDir& folder;
        const char* mode;
        QString text;  // empty: no line
        const char* color;
    };
    const Case cases[] = {
        {with, "auto", "captions.txt found (2 entries)", Theme::ACCENT_GREEN},
        {with, "none", "captions.txt found (2 entries)", Theme::ACCENT_GREEN},
        {with, "file", "captions.txt found (2 entries)", Theme::ACCENT_GREEN},
        {without, "file", "captions.txt not found in folder", Theme::ACCENT_ORANGE},
        {without, "auto", "", ""},
        {without, "none", "", ""},
    };
    for (const Case& c : cases) {
        update({{"image_folder", c.folder.path().string()}, {"caption_mode", std::string(c.mode)}});
        show_page();
        QLabel* line = named_label("captions_status");
        // Checks that the line exists exactly when the case expects text. A missing line then
        // skips the text and colour checks.
        ASSERT_EQ(line != nullptr, !c.text.isEmpty()) << c.mode;
        if (!line) continue;
        EXPECT_EQ(line->text(), c.text);
        EXPECT_TRUE(line->styleSheet().contains(c.color));
    }
}

// Two unreadable captions files must each show a red reason and still leave a complete, saveable
// panel. One is not valid UTF-8 and the other is a folder.
TEST_F(SettingsPanelTest, ACaptionsFileThatCannotBeReadSaysWhyAndThePanelIsWhole) {
    TempDir latin1, folder_named_so;
    // "a.jpg|One\n" is 10 bytes and "b.jpg|caf" is 9 more, so the 0xE9 byte sits at offset 19
    // counting from zero. That is the byte the expected reason names.
    write_file(latin1.path() / "captions.txt", "a.jpg|One\nb.jpg|caf\xe9\n");
    // A directory named captions.txt stands where the file is expected.
    std::filesystem::create_directory(folder_named_so.path() / "captions.txt");
    struct Case {
        const TempDir& folder;
        const char* mode;
        QString reason;
    };
    const Case cases[] = {
        {latin1, "file", "captions.txt is not valid UTF-8 (byte 19)"},
        {latin1, "auto", "captions.txt is not valid UTF-8 (byte 19)"},
        {folder_named_so, "file",
         QString("It is a folder: cannot read the captions file %1")
             .arg((folder_named_so.path() / "captions.txt").c_str())},
    };
    // The day count rises to 2, 3 and 4 across the cases, so each days_out check proves that this
    // case's save landed and not an earlier one.
    int days = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.toStdString() + " " + c.mode);
        update({{"image_folder", c.folder.path().string()}, {"caption_mode", std::string(c.mode)}});
        show_page();
        QLabel* line = named_label("captions_status");
        ASSERT_TRUE(line);
        EXPECT_TRUE(line->text().contains(c.reason)) << line->text().toStdString();
        EXPECT_TRUE(line->styleSheet().contains(Theme::ACCENT_RED));
        // The panel goes on below the Captions card.
        ASSERT_TRUE(panel()->start_date_var && panel()->days_var && panel()->progress_bar &&
                    panel()->schedule_btn && panel()->schedule_cancel_btn && panel()->status_label);
        EXPECT_EQ(panel()->progress_label->text(), "Ready");
        EXPECT_EQ(panel()->progress_pct_label->text(), "0%");
        EXPECT_EQ(panel()->status_label->text(), "Ready");
        for (const char* text : {"Save Settings", "Schedule Next Batch", "View Log"}) {
            EXPECT_TRUE(button(text)) << text;
        }
        // And saves.
        panel()->days_var->set_value(QString::number(++days));
        save();
        EXPECT_EQ(panel()->status_label->text(), "Settings saved!");
        EXPECT_EQ(stored().days_out, days);
    }
}

// A folder that cannot be listed puts an orange reason in the count line. The panel below it is
// still built whole.
TEST_F(SettingsPanelTest, AFolderThatCannotBeListedSaysWhyInTheCountLineAndThePanelIsWhole) {
    TempDir root;
    // The parent stays listable and only the inner folder loses every permission, so the reason
    // names the inner folder.
    std::filesystem::permissions(root.path(), std::filesystem::perms(0755));
    const auto folder = root.path() / "locked";
    write_file(folder / "a.jpg", "picture");
    std::filesystem::permissions(folder, std::filesystem::perms::none);
    update({{"image_folder", folder.string()}});
    const db::PageRecord page = stored();
    // A cached valid token means the rebuild below makes no token check.
    app->_token_cache.store(page.fb_page_id, true, seams::now());
    const QString reason = QString("Permission denied: cannot list the folder %1").arg(folder.c_str());
    // Calls _build_page_panel directly and reports through return values plus stderr instead of
    // EXPECTs. The whole check then runs while the permission hold is in force.
    const auto built_whole = [&] {
        app->_build_page_panel(page);
        QLabel* line = named_label("media_count");
        if (!line || line->text() != reason || !line->styleSheet().contains(Theme::ACCENT_ORANGE)) {
            std::fprintf(stderr, "count line: %s\n", line ? qPrintable(line->text()) : "none");
            return false;
        }
        for (const char* text : {"Save Settings", "Schedule Next Batch", "View Log"}) {
            if (!button(text)) {
                std::fprintf(stderr, "no %s\n", text);
                return false;
            }
        }
        return panel()->status_label && panel()->status_label->text() == "Ready";
    };
    {
        const PermissionBitsHold as_a_user;  // as root too, the folder cannot be listed
        EXPECT_TRUE(built_whole());
    }
    // Restores access so that the temporary directory can be removed afterwards.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

// The reason shown in the captions card is repeated word for word in red on the status line when
// scheduling is tried, and no schedule starts.
TEST_F(SettingsPanelTest, AnUnreadableCaptionsFileIsToldInPlainWordsInTheCardAndOnTheStatusLine) {
    TempDir folder;
    std::filesystem::create_directory(folder.path() / "captions.txt");
    write_file(folder.path() / "a.jpg", "picture");
    update({{"image_folder", folder.path().string()}, {"caption_mode", std::string("file")}});
    show_page();
    const QString reason = QString("It is a folder: cannot read the captions file %1")
                               .arg((folder.path() / "captions.txt").c_str());
    EXPECT_EQ(named_label("captions_status")->text(), reason);
    QTest::mouseClick(button("Schedule Next Batch"), Qt::LeftButton);
    EXPECT_EQ(panel()->status_label->text(), reason);
    EXPECT_TRUE(panel()->status_label->styleSheet().contains(Theme::ACCENT_RED));
    EXPECT_FALSE(app->_schedule->running);
}

// A captions.txt that is not a regular file is neither waited on nor read without end when the
// user selects its page: the captions line says why, and planning stops with the same reason.
// Each kind runs bounded, so that a hang fails the test.
TEST_F(SettingsPanelTest, ACaptionsFileThatIsNotRegularIsRefusedAtThePanelAndAtPlanning) {
    // The window is shown once, with the token cached and every question answered No. Any question
    // asked during planning is therefore counted.
    show_window_answering_no();
    // Each special-file kind gets its own folder, so one kind's leftover file cannot affect the
    // next.
    for (const SpecialFile& special : special_files()) {
        SCOPED_TRACE(special.name);
        TempDir folder;
        write_file(folder.path() / "a.jpg", "picture");
        special.make(folder.path() / "captions.txt");
        update({{"image_folder", folder.path().string()}, {"caption_mode", std::string("file")}});
        const QString reason = QString("Not a regular file: cannot read the captions file %1")
                                   .arg((folder.path() / "captions.txt").c_str());
        // Both the page selection and the planning click run inside the bound. If either waits on
        // or reads the special file without end, the test fails instead of hanging.
        const bool passed = run_bounded([&] {
            QTest::mouseClick(page_button("Sunny Page"), Qt::LeftButton);
            QLabel* line = named_label("captions_status");
            if (!line || line->text() != reason || !line->styleSheet().contains(Theme::ACCENT_RED)) {
                std::fprintf(stderr, "captions line: %s\n", line ? qPrintable(line->text()) : "none");
                return false;
            }
            QTest::mouseClick(button("Schedule Next Batch"), Qt::LeftButton);
            if (panel()->status_label->text() != reason ||
                !panel()->status_label->styleSheet().contains(Theme::ACCENT_RED)) {
                std::fprintf(stderr, "status: %s\n", qPrintable(panel()->status_label->text()));
                return false;
            }
            // No question asked and no schedule running shows that planning stopped at the
            // captions file.
            return questions == 0 && !app->_schedule->running;
        });
        EXPECT_TRUE(passed);
    }
}

// A captions.txt under another program's write lease (a file server's, while a client writes
// it) is waited for until the holder lets go, then read: on the captions line when the user
// selects the page, and at planning.
TEST_F(SettingsPanelTest, ACaptionsFileUnderAnotherProgramsLeaseIsWaitedForAndRead) {
    using namespace std::chrono_literals;
    show_window_answering_no();
    TempDir folder;
    const std::filesystem::path captions = folder.path() / "captions.txt";
    write_file(folder.path() / "a.jpg", "picture");
    write_file(captions, "a.jpg|Sunny\nb.jpg|Rainy\n");
    // Only "file" mode reads captions.txt, so this mode is what makes both the panel and planning
    // touch the leased file.
    update({{"image_folder", folder.path().string()}, {"caption_mode", std::string("file")},
            {"start_date", std::string("2031-01-05")}});
    const bool passed = run_bounded([&] {
        // The lease is held for 200 ms. If it cannot be taken, the case fails rather than passing
        // without ever testing a wait.
        WriteLease lease(captions, 200ms);
        if (!lease.held()) return false;
        QTest::mouseClick(page_button("Sunny Page"), Qt::LeftButton);
        QLabel* line = named_label("captions_status");
        // A correct entry count proves that the page selection waited out the lease and then read
        // the file.
        if (!line || line->text() != "captions.txt found (2 entries)") {
            std::fprintf(stderr, "captions line: %s\n", line ? qPrintable(line->text()) : "none");
            return false;
        }
        if (!lease.released()) return false;

        // A fresh lease, taken before planning, makes planning wait too.
        WriteLease again(captions, 200ms);
        if (!again.held()) return false;
        QTest::mouseClick(button("Schedule Next Batch"), Qt::LeftButton);
        // Exactly one question means planning read the captions and went on to the confirmation,
        // which the stub answers No.
        if (questions != 1) {
            std::fprintf(stderr, "status: %s\n", qPrintable(panel()->status_label->text()));
            return false;
        }
        return again.released();
    });
    EXPECT_TRUE(passed);
}

// A reason that carries a very long folder path wraps inside its card and on the status line. It
// never widens the window or pushes a card past the viewport.
TEST_F(SettingsPanelTest, LongReasonsWrapInsideTheCaptionsCardAndOnTheStatusLine) {
    TempDir root;
    const auto folder = root.path() / "a_media_folder_with_a_really_long_name_for_testing_how_reasons_wrap" /
                        "and_a_second_level_whose_name_is_just_as_long_as_the_first_one";
    // The long path is a directory named captions.txt, so the reason that names it is long.
    std::filesystem::create_directories(folder / "captions.txt");
    write_file(folder / "a.jpg", "picture");
    update({{"image_folder", folder.string()}, {"caption_mode", std::string("file")}});
    app->resize(960, 700);
    app->show();
    show_page();
    QTest::mouseClick(button("Schedule Next Batch"), Qt::LeftButton);
    pump();

    QLabel* line = named_label("captions_status");
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->text().contains(folder.c_str())) << line->text().toStdString();
    EXPECT_EQ(panel()->status_label->text(), line->text());
    EXPECT_EQ(app->width(), 960);
    QWidget* view = app->right_scroll->viewport();
    for (auto* card : app->right_panel->findChildren<QFrame*>("card")) {
        // Maps each card's right-most pixel into the scroll viewport and requires it to stay left
        // of the viewport's width.
        EXPECT_LT(card->mapTo(view, QPoint(card->width() - 1, 0)).x(), view->width());
    }
    // The captions line must wrap within the widget two levels above it.
    expect_wrapped_within(line, line->parentWidget()->parentWidget());
    expect_wrapped_within(panel()->status_label, panel());
}

// Stored 24-hour times are shown on a 12-hour clock and are saved back unchanged. For example,
// 0:00 shows as 12 00 AM, 12:00 as 12 00 PM and 20:30 as 8 30 PM. Minutes are padded to two
// digits, hours are not, and duplicates and their order are kept.
TEST_F(SettingsPanelTest, StoredTimesShowOnTheTwelveHourClockAndSaveBackUnchanged) {
    struct Case {
        db::PostingTimes stored;
        std::vector<Row> shown;
    };
    const Case cases[] = {
        {{{0, 0}, {11, 45}, {12, 0}, {20, 30}},
         {{"12", "00", "AM"}, {"11", "45", "AM"}, {"12", "00", "PM"}, {"8", "30", "PM"}}},
        {{{9, 7}}, {{"9", "07", "AM"}}},
        {{{20, 30}, {9, 0}, {20, 30}}, {{"8", "30", "PM"}, {"9", "00", "AM"}, {"8", "30", "PM"}}},
    };
    for (const Case& c : cases) {
        update({{"post_times", c.stored}});
        show_page();
        EXPECT_EQ(rows(), c.shown);
        save();
        EXPECT_EQ(panel()->status_label->text(), "Settings saved!");
        // Parses the saved text back into times, so the comparison is on values rather than on
        // formatting.
        EXPECT_EQ(db::parse_post_times(stored().post_times), c.stored);
    }
    // The minute outside the menu is shown, not replaced by a choice.
    update({{"post_times", db::PostingTimes{{9, 7}}}});
    show_page();
    // A current index of -1 means the stored minute 07 is shown as typed text, not as any entry of
    // the menu.
    EXPECT_EQ(panel()->_time_entries[0].min_var->currentIndex(), -1);
    panel()->_time_entries[0].min_var->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends only for user picks. The signal is
    // emitted by hand so that the panel reacts as it would to a real pick; index 1 is "05".
    emit panel()->_time_entries[0].min_var->activated(1);
    EXPECT_EQ(panel()->_time_entries[0].min_var->value(), "05");
}

// A screen reader hears each field and menu by the label beside it, with its value, and each
// remove button by the time that it removes.
TEST_F(SettingsPanelTest, FieldsMenusAndRemoveButtonsAreNamedForAScreenReader) {
    // The clock is pinned so that the default start date reads 2031-02-07.
    seams::set_clock([] { return date::sys_days{date::year{2031} / 2 / 7} + std::chrono::hours(12); });
    // 21:07 gives a PM row whose minute is not a menu choice, and 3 gives a day count inside the
    // menu's range.
    update({{"image_folder", "/no/such/media"},
            {"post_times", db::PostingTimes{{11, 45}, {21, 7}}},
            {"days_out", std::int64_t{3}}});
    show_page();
    // Copies of the two entries. Their widget pointers stay valid while the panel is not rebuilt.
    const SettingsPanel::TimeEntry first = panel()->_time_entries.at(0);
    const SettingsPanel::TimeEntry second = panel()->_time_entries.at(1);
    const auto remove_of = [](const SettingsPanel::TimeEntry& e) {
        // Each row's remove button is found by its object name, "remove_time".
        return e.row->findChild<QWidget*>("remove_time");
    };
    const auto told = [](QWidget* widget, QAccessible::Text text) {
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(widget);
        // A missing accessibility interface yields a readable "(no interface)" text, so the
        // failure message says what went wrong.
        return shown ? shown->text(text) : QString("(no interface)");
    };
    struct Case {
        QWidget* widget;
        const char* name;
        const char* value;
    };
    // A menu's name carries its value too: Qt's AT-SPI bridge passes on no value text.
    const Case cases[] = {
        {panel()->folder_var, "Media Folder", "/no/such/media"},
        {panel()->start_date_var, "Start Date", "2031-02-07"},
        {panel()->days_var, "Days, 3", "3"},
        {first.hour_var, "Hour, 11", "11"},
        {first.min_var, "Minute, 45", "45"},
        {first.ampm_var, "AM/PM, AM", "AM"},
        {second.hour_var, "Hour, 9", "9"},
        {second.min_var, "Minute, 07", "07"},  // a stored minute that is none of the choices
        {second.ampm_var, "AM/PM, PM", "PM"},
        {remove_of(first), "Remove 11:45 AM", ""},
        {remove_of(second), "Remove 9:07 PM", ""},
        {panel()->progress_bar, "Progress", "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(told(c.widget, QAccessible::Name).toStdString(), c.name);
        EXPECT_EQ(told(c.widget, QAccessible::Value).toStdString(), c.value) << c.name;
    }
    // Another time picked: the button is named for it.
    first.hour_var->setCurrentIndex(8);
    emit first.hour_var->activated(8);
    EXPECT_EQ(told(remove_of(first), QAccessible::Name).toStdString(), "Remove 9:45 AM");
}

// Each outcome of "Save Settings" is spoken, and the focus stays on the button.
TEST_F(SettingsPanelTest, EachOutcomeOfSavingIsSpoken) {
    // The window must be active so that setFocus and key clicks reach the save button.
    app->show();
    app->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string said;
    };
    // "saved" runs twice so that a repeated identical save is spoken again, not stayed silent as a
    // repeat.
    const Case cases[] = {
        {"saved", [] {}, "Settings saved!"},
        {"saved again", [] {}, "Settings saved!"},
        {"a wrong date", [this] { panel()->start_date_var->setText("7 March"); },
         "Start date must be YYYY-MM-DD format"},
        {"a day count that is no number", [this] { panel()->days_var->set_value("many"); },
         "Days must be a number"},
        {"no time",
         [this] {
             // Removes rows through the panel until none is left, which is the state the "no time"
             // check refuses.
             while (!panel()->_time_entries.empty())
                 panel()->remove_time_row(panel()->_time_entries.front().row);
         },
         "Add at least one post time"},
    };
    for (const Case& c : cases) {
        // Re-showing the page rebuilds the panel from the database, so each case starts from the
        // stored values.
        show_page();
        c.arrange();
        QAbstractButton* save_button = button("Save Settings");
        save_button->setFocus();
        // Spoken is created just before the key press, so take() holds only what saving announced:
        // exactly one message per outcome.
        Spoken spoken;
        QTest::keyClick(save_button, Qt::Key_Space);
        EXPECT_EQ(spoken.take(), std::vector<std::string>{c.said}) << c.what;
        EXPECT_EQ(panel()->status_label->text().toStdString(), c.said) << c.what;
        EXPECT_TRUE(save_button->hasFocus()) << c.what;
    }
}

// Every added row starts at 12:00 PM, and the picks are converted to the 24-hour clock on saving.
// 12:05 AM becomes 0:05, 12:15 PM stays 12:15, 1:20 PM becomes 13:20 and 11:25 PM becomes 23:25.
TEST_F(SettingsPanelTest, AddedRowsAreNoonAndSaveOnTheTwentyFourHourClock) {
    update({{"post_times", db::PostingTimes{}}});
    show_page();
    EXPECT_TRUE(rows().empty());
    const std::vector<Row> picked = {
        {"12", "05", "AM"}, {"11", "10", "AM"}, {"12", "15", "PM"}, {"1", "20", "PM"}, {"11", "25", "PM"}};
    for (const auto& [h, m, half] : picked) {
        button("+ Add Time")->click();
        ASSERT_EQ(rows().back(), (Row{"12", "00", "PM"}));
        const auto& e = panel()->_time_entries.back();
        e.hour_var->set_value(h);
        e.min_var->set_value(m);
        e.ampm_var->set_value(half);
    }
    save();
    EXPECT_EQ(db::parse_post_times(stored().post_times),
              (db::PostingTimes{{0, 5}, {11, 10}, {12, 15}, {13, 20}, {23, 25}}));
}

// The rows list shrinks at once. The removed row's frame is deleted later, and the layout keeps
// the other two rows in order.
TEST_F(SettingsPanelTest, RemovingTheMiddleRowKeepsTheOthersInOrder) {
    update({{"post_times", db::PostingTimes{{8, 0}, {12, 30}, {21, 15}}}});
    show_page();
    QPointer<QFrame> middle = panel()->_time_entries[1].row;
    middle->findChild<QAbstractButton*>("remove_time")->click();
    EXPECT_EQ(rows(), (std::vector<Row>{{"8", "00", "AM"}, {"9", "15", "PM"}}));
    // Runs the pending deleteLater calls, so the removed frame is gone before the QPointer checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QPointer<QFrame>(panel()->_time_entries[0].row));
    EXPECT_FALSE(middle);
    EXPECT_EQ(laid_out_rows(),
              (std::vector<QFrame*>{panel()->_time_entries[0].row, panel()->_time_entries[1].row}));
}

// With every row removed, the "+ Add Time" button remains, the save is refused in orange and the
// stored times stay as they were.
TEST_F(SettingsPanelTest, RemovingEveryRowRefusesTheSave) {
    show_page();
    const std::string before = stored().post_times;
    panel()->start_date_var->setText("bad");  // only the first failing check is reported
    while (!panel()->_time_entries.empty()) panel()->remove_time_row(panel()->_time_entries.front().row);
    // Flushes deferred deletes so the layout is checked after the row frames are really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(laid_out_rows().empty());
    EXPECT_NE(button("+ Add Time"), nullptr);
    save();
    EXPECT_EQ(panel()->status_label->text(), "Add at least one post time");
    EXPECT_EQ(status_color(), Theme::ACCENT_ORANGE);
    EXPECT_EQ(stored().post_times, before);
}

// A stored day count above 30 opens as 30. A typed count is read as a whole number and capped at
// 30 on saving: "45" and "1_000" both save as 30. Surrounding spaces are dropped and " -3 " saves
// as -3. Text that is not a whole number is refused and leaves the stored 5.
TEST_F(SettingsPanelTest, DaysOpenCappedAndSaveCapped) {
    struct Case {
        std::int64_t stored;
        QString shown;
    };
    for (const Case& c : {Case{7, "7"}, Case{45, "30"}, Case{30, "30"}}) {
        update({{"days_out", c.stored}});
        show_page();
        EXPECT_EQ(panel()->days_var->value(), c.shown);
    }
    struct SaveCase {
        QString text;
        std::optional<std::int64_t> stored;  // nothing: refused
    };
    // Read as every whole number is read: "1_000" and numbers of any length are numbers.
    for (const SaveCase& c :
         {SaveCase{"45", 30}, SaveCase{"12", 12}, SaveCase{" -3 ", -3}, SaveCase{"1_000", 30},
          SaveCase{"99999999999999999999", 30}, SaveCase{"abc", std::nullopt}, SaveCase{"", std::nullopt},
          SaveCase{"4.5", std::nullopt}}) {
        // Each case starts from a stored 5, so a refused save can be told apart from any accepted
        // value.
        update({{"days_out", std::int64_t{5}}});
        show_page();
        panel()->days_var->set_value(c.text);
        save();
        EXPECT_EQ(panel()->status_label->text(), c.stored ? "Settings saved!" : "Days must be a number")
            << c.text.toStdString();
        EXPECT_EQ(stored().days_out, c.stored.value_or(5));
    }
}

// Surrounding spaces are trimmed and "2025-3-7" is stored as typed. 2024-02-29 is accepted because
// 2024 is a leap year, while 2025-02-30, month 13, a two-digit year, a time suffix and other
// layouts are refused in orange.
TEST_F(SettingsPanelTest, StartDateMustBeARealDate) {
    struct Case {
        QString typed;
        std::optional<std::string> stored;  // nothing: refused
    };
    const Case cases[] = {
        {" 2025-03-07 ", "2025-03-07"}, {"2025-3-7", "2025-3-7"},   {"2024-02-29", "2024-02-29"},
        {"2025-02-30", std::nullopt},    {"07/03/2025", std::nullopt}, {"2025-03-07 10:00", std::nullopt},
        {"", std::nullopt},              {"2025-13-01", std::nullopt}, {"25-03-07", std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case starts from 2020-01-01, so a refused date leaves exactly that value in the
        // database.
        update({{"start_date", std::string("2020-01-01")}});
        show_page();
        panel()->start_date_var->setText(c.typed);
        save();
        const std::string label = c.typed.toStdString();
        if (c.stored) {
            EXPECT_EQ(panel()->status_label->text(), "Settings saved!") << label;
            EXPECT_EQ(status_color(), Theme::ACCENT_GREEN);
        } else {
            EXPECT_EQ(panel()->status_label->text(), "Start date must be YYYY-MM-DD format") << label;
            EXPECT_EQ(status_color(), Theme::ACCENT_ORANGE);
        }
        EXPECT_EQ(stored().start_date, c.stored.value_or("2020-01-01")) << label;
    }
}

// The folder is stored exactly as typed, spaces included, unlike the trimmed start date. The
// page's name and token are left alone. The already-selected page record takes the new values
// without the panel being rebuilt.
TEST_F(SettingsPanelTest, SaveWritesTheSixValuesAndReloadsTheSelectedPage) {
    show_page();
    panel()->folder_var->setText(" /no/such folder ");
    // "Both" sets the media mode and "None" sets the caption mode, which is why the stored modes
    // are "both" and "none".
    button("Both")->click();
    button("None")->click();
    panel()->days_var->set_value("14");
    panel()->start_date_var->setText("2031-12-01");
    save();
    EXPECT_EQ(panel()->status_label->text(), "Settings saved!");
    const db::PageRecord page = stored();
    EXPECT_EQ(page.image_folder, " /no/such folder ");
    EXPECT_EQ(page.caption_mode, "none");
    EXPECT_EQ(page.media_mode, "both");
    // The untouched default times are saved in this text form.
    EXPECT_EQ(page.post_times, "[[11, 45], [20, 30]]");
    EXPECT_EQ(page.start_date, "2031-12-01");
    EXPECT_EQ(page.days_out, 14);
    EXPECT_EQ(page.name, "Sunny Page");
    EXPECT_EQ(page.page_token, "TOKEN1");
    EXPECT_EQ(app->selected_page->media_mode, "both");
    EXPECT_EQ(app->selected_page->start_date, "2031-12-01");
    // The panel is not rebuilt.
    EXPECT_EQ(named_label("media_count")->text(), "0 files (0 photos, 0 videos), 0 not yet posted");

    // With no selected page, saving writes nothing, so days_out keeps the 14 saved above.
    app->selected_page.reset();
    panel()->days_var->set_value("3");
    save();
    EXPECT_EQ(stored().days_out, 14);
}

// When the database refuses a write, either button shows one red reason and logs it once. The
// typed fields stay as they are, the selected page keeps its old values, and no question or
// schedule follows.
TEST_F(SettingsPanelTest, ADatabaseThatRefusesWritesSaysWhyAndTheFieldsStayAsTyped) {
    namespace fs = std::filesystem;
    const fs::path folder = db::_get_data_dir();
    const fs::path file = db::DB_PATH();
    // The token is cached as valid, so the clicks make no token request.
    app->_token_cache.store("PAGE1", true, seams::now());
    bool asked = false;
    // The stub records any question and answers Yes. Reaching a question would therefore be
    // noticed, and planning would not be stopped by the answer.
    app->ask_yes_no = [&](const QString&, const QString&) { return asked = true; };
    struct Case {
        const char* name;
        fs::path path;
        fs::perms read_only, writable;
        bool after_a_save;  // made read-only once a save has worked, with the page shown
    };
    const Case cases[] = {
        {"read-only file", file, fs::perms(0400), fs::perms(0600), false},
        {"read-only folder", folder, fs::perms(0500), fs::perms(0700), false},
        {"file made read-only while the window is open", file, fs::perms(0400), fs::perms(0600), true},
    };
    const std::string reason = "Settings not saved: attempt to write a readonly database";
    for (const char* clicked : {"Save Settings", "Schedule Next Batch"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(clicked) + ", " + c.name);
            update({{"start_date", std::string("2020-01-01")}, {"days_out", std::int64_t{5}}});
            const auto click = [&] {
                // The first two cases lock the file or folder before the page is shown. The third
                // case locks the file only after one save has succeeded.
                if (!c.after_a_save) fs::permissions(c.path, c.read_only);
                show_page();
                panel()->start_date_var->setText("2031-01-05");
                if (c.after_a_save) {
                    save();
                    EXPECT_EQ(panel()->status_label->text(), "Settings saved!");
                    fs::permissions(c.path, c.read_only);
                    panel()->start_date_var->setText("2031-02-06");
                }
                panel()->days_var->set_value("7");
                // Captures the error output of this click alone, so exactly one "[error]" line is
                // expected.
                ErrorOutput errors;
                button(clicked)->click();
                EXPECT_EQ(panel()->status_label->text().toStdString(), reason);
                EXPECT_EQ(status_color(), Theme::ACCENT_RED);
                EXPECT_EQ(errors.text(), "[error] " + reason + "\n");
                EXPECT_EQ(panel()->start_date_var->text(), c.after_a_save ? "2031-02-06" : "2031-01-05");
                EXPECT_EQ(panel()->days_var->value(), "7");
                EXPECT_EQ(app->selected_page->days_out, 5);
                EXPECT_FALSE(asked);
                EXPECT_FALSE(app->_schedule->running);
                EXPECT_TRUE(panel()->schedule_btn->isEnabled());
                EXPECT_EQ(panel()->progress_label->text(), "Ready");
                // Returns whether anything failed inside the lambda, so the result can be checked
                // while the permission hold is still in force.
                return !HasFailure();
            };
            {
                const PermissionBitsHold as_a_user;  // as root too, the database refuses writes
                EXPECT_TRUE(click());
            }
            // Permissions are restored after the hold ends, so the next case and the cleanup can
            // write to the database again.
            fs::permissions(c.path, c.writable);
            // Only the third case's first save, made before the lock, should have reached the
            // database.
            EXPECT_EQ(stored().start_date, c.after_a_save ? "2031-01-05" : "2020-01-01");
            EXPECT_EQ(stored().days_out, 5);
        }
    }
}

// The hint follows every write to media_mode_var, not only radio clicks. An unknown mode such as
// "gifs" clears the hint and unchecks all three buttons.
TEST_F(SettingsPanelTest, MediaTypeHintFollowsEveryWrite) {
    show_page();
    button("Reels")->click();
    EXPECT_EQ(panel()->media_mode_var->get(), "reels");
    EXPECT_EQ(panel()->_media_type_hint->text(), "Only videos will be posted as Facebook Reels");
    panel()->media_mode_var->set("both");
    EXPECT_EQ(panel()->_media_type_hint->text(), "Photos posted as feed posts, videos posted as Reels");
    EXPECT_TRUE(static_cast<QRadioButton*>(button("Both"))->isChecked());
    panel()->media_mode_var->set("gifs");
    EXPECT_EQ(panel()->_media_type_hint->text(), "");
    for (const char* text : {"Photos", "Reels", "Both"})
        EXPECT_FALSE(static_cast<QRadioButton*>(button(text))->isChecked());
}

// Each radio group works as one control by keyboard: Tab stops at its checked button (the first
// while none is), the arrow keys move along the row and choose, and a screen reader hears the
// group's name with its buttons.
TEST_F(SettingsPanelTest, RadioGroupsAreWorkedByTheArrowKeysAndEnteredAtTheCheckedButton) {
    struct Case {
        const char* name;
        std::function<TextVar*()> var;
        QStringList buttons;
        QStringList values;
    };
    // Each group lists its button labels in screen order, paired with the value each button
    // writes.
    const Case cases[] = {
        {"Media Type",
         [&] { return panel()->media_mode_var; },
         {"Photos", "Reels", "Both"},
         {"photos", "reels", "both"}},
        {"Captions",
         [&] { return panel()->caption_var; },
         {"Auto-generate", "From captions.txt", "None"},
         {"auto", "file", "none"}},
    };
    app->show();
    app->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show_page();
        pump(20);
        auto radio = [&](int i) { return button(c.buttons[i]); };
        auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
        // The position in the group of the focused button; -1 outside the group.
        auto focused = [&] {
            const auto* b = qobject_cast<QRadioButton*>(QApplication::focusWidget());
            return b ? c.buttons.indexOf(b->text()) : -1;
        };
        // The group's name over the accessibility interface, as the buttons' container.
        QAccessibleInterface* group = QAccessible::queryAccessibleInterface(radio(0))->parent();
        ASSERT_TRUE(group);
        EXPECT_EQ(group->role(), QAccessible::Grouping);
        EXPECT_EQ(group->text(QAccessible::Name), c.name);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(radio(1))->role(), QAccessible::RadioButton);

        // Down and Right choose the next button, Up and Left the one before; past an end nothing
        // changes.
        radio(0)->setFocus(Qt::TabFocusReason);
        // The arrow keys stop at the ends. Right at the last button and Up at the first leave both
        // focus and choice where they are.
        const struct {
            Qt::Key key;
            int at;
        } steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Down, 2}, {Qt::Key_Right, 2}, {Qt::Key_Down, 2},
                     {Qt::Key_Left, 1},  {Qt::Key_Up, 0},   {Qt::Key_Up, 0},    {Qt::Key_Down, 1}};
        for (const auto& step : steps) {
            press(step.key);
            ASSERT_EQ(focused(), step.at) << QKeySequence(step.key).toString().toStdString();
            EXPECT_EQ(c.var()->get(), c.values[step.at]);
            // After each step exactly one button is checked: the one that has focus.
            for (int i = 0; i < 3; ++i) EXPECT_EQ(radio(i)->isChecked(), i == step.at) << i;
        }

        // Tab leaves the group and comes back into it at the checked button, from either side.
        press(Qt::Key_Tab);
        // The widgets just after and just before the group are remembered, so later Tab presses
        // can start from either side.
        QWidget* after = QApplication::focusWidget();
        EXPECT_EQ(focused(), -1);
        press(Qt::Key_Backtab);
        EXPECT_EQ(focused(), 1);
        press(Qt::Key_Backtab);
        QWidget* before = QApplication::focusWidget();
        EXPECT_EQ(focused(), -1);
        press(Qt::Key_Tab);
        EXPECT_EQ(focused(), 1);

        // The rest of the window keeps its order.
        expect_tab_follows_screen(*app);

        // With no button checked, Tab stops at the first, from either side.
        c.var()->set("gifs");
        after->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Backtab);
        EXPECT_EQ(focused(), 0);
        before->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Tab);
        EXPECT_EQ(focused(), 0);
    }
}

// Cancelling the folder dialog changes nothing. Picking a folder fills only the field: the count
// line is not refreshed and the database is not written until a save.
TEST_F(SettingsPanelTest, BrowseWritesOnlyThePickedFolder) {
    TempDir media;
    write_file(media.path() / "a.jpg", "x");
    show_page();
    app->ask_directory = [] { return std::nullopt; };
    button("Browse")->click();
    EXPECT_EQ(panel()->folder_var->text(), "");
    app->ask_directory = [&] { return QString::fromStdString(media.path().string()); };
    button("Browse")->click();
    EXPECT_EQ(panel()->folder_var->text().toStdString(), media.path().string());
    EXPECT_EQ(named_label("media_count")->text(), "0 files (0 photos, 0 videos), 0 not yet posted");
    EXPECT_EQ(stored().image_folder, "");
}

// Each press opens a new log window. With no selected page, _view_log opens none.
TEST_F(SettingsPanelTest, ViewLogOpensAnotherWindowEachPress) {
    show_page();
    button("View Log")->click();
    button("View Log")->click();
    EXPECT_EQ(app->findChildren<LogWindow*>().size(), 2);
    app->selected_page.reset();
    app->_view_log();
    EXPECT_EQ(app->findChildren<LogWindow*>().size(), 2);
}

TEST_F(SettingsPanelTest, OneTokenCheckServesThePageFor300Seconds) {
    auto now = std::chrono::system_clock::now();
    // The clock lambda captures now by reference, so advancing now moves the time the app sees.
    seams::set_clock([&] { return now; });
    show_page();
    show_page();
    EXPECT_EQ(server.request_count(), 1u);
    // The check sends the page token both as input_token and as access_token.
    EXPECT_EQ(server.requests()[0].query, (Fields{{"input_token", "TOKEN1"}, {"access_token", "TOKEN1"}}));
    // At 299 seconds the cached answer still serves. At exactly 300 seconds a second request is
    // made.
    now += std::chrono::seconds(299);
    show_page();
    EXPECT_EQ(server.request_count(), 1u);
    now += std::chrono::seconds(1);
    show_page();
    EXPECT_EQ(server.request_count(), 2u);
}

// An invalid token and an unreachable server both show the red "Token Expired" badge with a
// Reconnect button. That result is cached, so going back online with a valid token changes nothing
// until the cache runs out.
TEST_F(SettingsPanelTest, InvalidOrFailedTokenCheckShowsTokenExpiredAndIsCached) {
    struct Case {
        const char* name;
        std::string answer;
        bool reachable;
    };
    const Case cases[] = {
        {"invalid", R"({"data": {"is_valid": false}})", true},
        {"unreachable", "", false},
    };
    for (const Case& c : cases) {
        // A new App per case starts with an empty token cache, so each case makes its own first
        // check.
        app = std::make_unique<App>();
        token_answer = c.answer;
        // A port with nothing listening makes the check fail to connect.
        endpoints().graph_host = c.reachable ? server.host() : "127.0.0.1:" + std::to_string(unused_port());
        show_page();
        auto* badge = app->right_panel->findChild<QFrame*>("badge");
        EXPECT_EQ(badge->findChild<QLabel*>()->text(), "  Token Expired  ") << c.name;
        EXPECT_TRUE(badge->styleSheet().contains(Theme::BADGE_RED_BG));
        ASSERT_NE(button("Reconnect"), nullptr);
        EXPECT_EQ(app->_token_cache.lookup("PAGE1", seams::now()), std::optional<bool>(false));
        // Back online with a valid token: the cached state still holds.
        token_answer = R"({"data": {"is_valid": true}})";
        endpoints().graph_host = server.host();
        // The request count is taken before re-showing, so an unchanged count proves the cached
        // "false" was used without asking the server.
        const auto before = server.request_count();
        show_page();
        EXPECT_EQ(server.request_count(), before);
        EXPECT_NE(button("Reconnect"), nullptr);
    }
}

// Tab order follows the screen after time rows are added, both when connected and when the
// Reconnect button is present.
TEST_F(SettingsPanelTest, TabFollowsTheScreenThroughAddedTimeRowsAndReconnect) {
    struct Case {
        const char* name;
        const char* token_answer;
        int added_rows;
    };
    const Case cases[] = {
        {"connected", R"({"data": {"is_valid": true}})", 2},
        {"token expired", R"({"data": {"is_valid": false}})", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app = std::make_unique<App>();
        app->show();
        app->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
        token_answer = c.token_answer;
        // The page is selected by a real click on the sidebar's first page button, as a user would
        // select it.
        QTest::mouseClick(app->page_listbox->findChild<StyledButton*>(), Qt::LeftButton);
        ASSERT_TRUE(panel());
        for (int i = 0; i < c.added_rows; ++i) QTest::mouseClick(button("+ Add Time"), Qt::LeftButton);
        // The panel starts with the two default rows, so the count is 2 plus the added ones.
        ASSERT_EQ(panel()->_time_entries.size(), 2u + c.added_rows);
        expect_tab_follows_screen(*app);
    }
}

// A page name too long for the heading is shown cut. Its tooltip shows the whole name in the
// theme's body font, text colour, border and surface colours.
TEST_F(SettingsPanelTest, TheToolTipOfACutPageNameIsInTheTheme) {
    const QString name = "A page whose name is far too long to show whole beside its connection badge";
    update({{"name", name.toStdString()}});
    app->show();
    app->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
    show_page();
    pump(20);
    auto* heading = app->right_panel->findChild<ElidedLabel*>("page_name");
    ASSERT_TRUE(heading);
    // The heading must really be cut for the tooltip to have anything to add.
    ASSERT_NE(heading->shown_text(), name);

    // The pointer rests on the cut name until its tooltip shows.
    QTest::mouseMove(heading, QPoint(20, heading->height() / 2));
    QLabel* tip = nullptr;
    // Waits until some visible top-level tooltip window appears and keeps it as a label.
    ASSERT_TRUE(wait_until([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->windowType() == Qt::ToolTip && w->isVisible()) tip = qobject_cast<QLabel*>(w);
        }
        return tip != nullptr;
    }));
    EXPECT_EQ(displayed_text(tip), name);
    EXPECT_EQ(tip->font().pixelSize(), Theme::FONT_BODY.pixel_size);
    EXPECT_FALSE(tip->font().bold());
    EXPECT_EQ(tip->palette().color(tip->foregroundRole()), QColor(Theme::TEXT_PRIMARY));
    const QImage shot = tip->grab().toImage();
    // The pixel at the left edge is the border colour and the pixel two pixels in is the surface
    // colour, both taken halfway down the tooltip.
    EXPECT_EQ(shot.pixelColor(0, shot.height() / 2), QColor(Theme::BORDER_SUBTLE));
    EXPECT_EQ(shot.pixelColor(2, shot.height() / 2), QColor(Theme::BG_SURFACE));
}

}  // namespace

// The sidebar's page list: order, labels, marking, selecting the stored row, removing pages.
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include "core/db.h"
#include "core/db_connection.h"
#include "core/seams.h"
#include "tests/support/test_env.h"
#include "tests/ui/ui_expect.h"
#include "tests/ui/ui_support.h"
#include "ui/app.h"
#include "ui/pages/connect_facebook_dialog.h"
#include "ui/pages/page_list_box.h"
#include "ui/scrapers/content_source.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/sidebar_item.h"
#include "ui/widgets/styled_button.h"

using namespace larkspire;
using namespace larkspire::testsupport;

namespace {

// One call the window made to ask_yes_no during a test, kept in the order asked so tests can count
// the questions and read their words.
struct Question {
    QString title, message;
};

// Each test gets a fresh temporary home, a prepared database and a window. Members are built in
// declaration order, so home and database exist before App is constructed, and App is destroyed
// first. SetUp routes every yes/no question to a recorder that answers with `answer`, so removal
// can be tested without a modal box.
class PageListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept before the swap so a test can put the real question box back.
        native_question = app.ask_yes_no;
        // `answer` is read when the question comes, not when SetUp runs, so a test may flip it
        // between two removals and get a different outcome.
        app.ask_yes_no = [this](const QString& title, const QString& message) {
            questions.push_back({title, message});
            return answer;
        };
    }

    QList<StyledButton*> buttons() {
        // Direct children only, so widgets nested inside a row button are not counted; labels()
        // keeps this order, and the order checks compare against it.
        return app.page_listbox->findChildren<StyledButton*>(Qt::FindDirectChildrenOnly);
    }
    QStringList labels() {
        QStringList out;
        for (auto* b : buttons()) out << b->text();
        return out;
    }
    // Returns the first button with exactly that text, or null; callers that call through the
    // result at once rely on the label being on a built button.
    StyledButton* button_named(const QString& label) {
        for (auto* b : buttons()) {
            if (b->text() == label) return b;
        }
        return nullptr;
    }
    // True when the right panel holds a QLabel whose object name is "empty_state", at any depth.
    bool shows_empty_state() { return app.right_panel->findChild<QLabel*>("empty_state") != nullptr; }

    // The window as the user has it, at its smallest.
    void show_window() {
        app.resize(850, 600);
        app.show();
        app.activateWindow();
        // A failing ASSERT here ends only this helper, not the calling test.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&app));
    }
    // Stores `count` pages named "Page 000", "Page 001", ... (their order by name).
    static std::vector<std::int64_t> add_pages(int count) {
        std::vector<std::int64_t> ids;
        for (int i = 0; i < count; ++i) {
            // The number is zero-padded to three digits, so 7 becomes "Page 007" and name order
            // equals index order for indexes up to 999. Each page gets its index as a distinct
            // second field, and ids[n] is the id of "Page n".
            ids.push_back(db::add_page(QStringLiteral("Page %1").arg(i, 3, 10, QChar('0')).toStdString(),
                                       std::to_string(i), "t"));
        }
        return ids;
    }
    QScrollBar* list_bar() { return app.page_list_scroll->verticalScrollBar(); }
    QWidget* list_view() { return app.page_list_scroll->viewport(); }
    // Same naming as add_pages: label(42) is "Page 042", so a row number maps to the text its
    // button shows.
    static QString label(int row) { return QStringLiteral("Page %1").arg(row, 3, 10, QChar('0')); }
    // Turns the wheel by `notches` (up when positive) with the pointer at `at` in the list's
    // view, which scrolls the list.
    void wheel(QPoint at, int notches) {
        // 120 angle units are one wheel notch and a positive y means up, so notches = -3 scrolls
        // three notches down; the pixel delta is left empty so only the angle counts.
        QWheelEvent event(QPointF(at), list_view()->mapToGlobal(QPointF(at)), QPoint(),
                          QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Delivered to the viewport at once rather than queued.
        QApplication::sendEvent(list_view(), &event);
    }
    // The focused page button, or null.
    StyledButton* focused_button() {
        // qobject_cast yields null when the focus is on anything but a StyledButton; the contains
        // check also rejects StyledButtons that are not rows of the page list.
        auto* button = qobject_cast<StyledButton*>(app.focusWidget());
        return button && buttons().contains(button) ? button : nullptr;
    }

    // Answers the window's own question box with Yes once it shows; `drawn` gets its text as
    // drawn.
    void answer_yes_when_asked(QString& drawn) {
        // Parented to the window so it goes away with it even if no box ever shows. It polls
        // because _remove_page blocks inside the box's own event loop, where this timer still
        // fires.
        auto* timer = new QTimer(&app);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, &drawn] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // No modal box yet: try again on the next 5 ms tick.
            if (!box) return;
            // Stopped before anything else so it cannot fire twice, and deleted later since it is
            // still inside its own slot.
            timer->stop();
            timer->deleteLater();
            // `drawn` is the caller's string, captured by reference, so the caller must keep it
            // alive until the box is answered.
            if (auto* text = box->findChild<QLabel*>("qt_msgbox_label")) drawn = displayed_text(text);
            // Clicking Yes ends the box, and _remove_page goes on to delete the page.
            box->button(QMessageBox::Yes)->click();
        });
        timer->start(5);
    }

    TempHome home;
    ReadyDatabase database;
    App app;
    std::function<bool(const QString&, const QString&)> native_question;  // the window's own
    std::vector<Question> questions;
    // False until a test sets it, so an unexpected question declines and nothing is deleted.
    bool answer = false;
};

}  // namespace

// With no pages nothing is selected, so removal returns without asking and the panel shows its
// empty state.
TEST_F(PageListTest, AnEmptyDatabaseGivesAnEmptyListAndRemoveDoesNothing) {
    EXPECT_TRUE(buttons().isEmpty());
    app._remove_page();
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(shows_empty_state());
}

TEST_F(PageListTest, ListsPagesByNameWithLongNamesCut) {
    // Stored out of name order, so the list order checked below comes from sorting and not from
    // insertion.
    db::add_page("Charlie", "3", "t");
    db::add_page("Alpha", "1", "t");
    db::add_page(std::string(22, 'B'), "2", "t");                      // 22 characters: whole
    // Cut to its first 20 characters plus "...": "Bz" and 18 x's make the 20, then three dots.
    db::add_page("Bz" + std::string(21, 'x'), "4", "t");                // 23 characters: cut
    // The cut counts code points, not UTF-16 units: "Déjà vu 😀 memes and " is 20 code points
    // although the emoji takes two units.
    db::add_page("D\u00e9j\u00e0 vu \U0001F600 memes and more!!", "5", "t");  // 26 code points
    app._refresh_page_list();
    EXPECT_EQ(labels(), (QStringList{"Alpha", QString(22, 'B'), "Bz" + QString(18, 'x') + "...", "Charlie",
                                     QString::fromUtf8("D\u00e9j\u00e0 vu \U0001F600 memes and ...")}));
    for (auto* b : buttons()) {
        // Nothing is selected yet, so every row has the unselected look and the same fixed height.
        EXPECT_EQ(b->look(), sidebar_item_look(false)) << b->text().toStdString();
        EXPECT_EQ(b->height(), 34);
    }
}

TEST_F(PageListTest, PressingAButtonSelectsTheStoredRowAndMarksIt) {
    const auto alpha = db::add_page("Alpha", "1", "t");
    const auto bravo = db::add_page("Bravo", "2", "t");
    app._refresh_page_list();
    // A tool is marked active first, so the test can see that pressing a page clears it.
    app.source_row(ContentSource::memes()).active = true;
    app.restyle_tool_button(ContentSource::memes());

    // Stored after the list was built: the press reads it anew.
    db::update_page(bravo, {{"image_folder", std::string("/media/bravo")}});
    button_named("Bravo")->click();
    ASSERT_TRUE(app.selected_page);
    EXPECT_EQ(app.selected_page->id, bravo);
    EXPECT_EQ(app.selected_page->image_folder, "/media/bravo");
    // Pressing a page unmarks the active tool: its row flag is cleared and its button loses its
    // fill.
    EXPECT_FALSE(app.source_row(ContentSource::memes()).active);
    EXPECT_EQ(app.source_row(ContentSource::memes()).tool_button->look().fill, QString("transparent"));

    ASSERT_EQ(labels(), (QStringList{"Alpha", "Bravo"}));
    EXPECT_EQ(button_named("Bravo")->look(), sidebar_item_look(true));
    EXPECT_EQ(button_named("Alpha")->look(), sidebar_item_look(false));
    // Pins the selected look itself, so a change in sidebar_item_look(true) cannot pass unseen.
    EXPECT_EQ(sidebar_item_look(true).fill, Theme::SIDEBAR_ITEM_ACTIVE);
    EXPECT_EQ(sidebar_item_look(true).text_color, Theme::ACCENT_BLUE);
    EXPECT_EQ(sidebar_item_look(true).font, (FontSpec{Theme::FONT_FAMILY, 12, true}));

    // A button whose row is gone does nothing.
    StyledButton* stale = button_named("Alpha");
    db::delete_page(alpha);
    stale->click();
    EXPECT_EQ(app.selected_page->id, bravo);
}

TEST_F(PageListTest, RemoveAsksFirstAndDeletesOnlyOnYes) {
    const auto keep = db::add_page("Keep", "1", "t");
    const auto gone = db::add_page("Old Page", "2", "t");
    // A post log for the page to be removed, so the test can see that removal deletes logs too.
    db::log_attempt(gone, "a.jpg", "hi", "2030-01-01T11:45:00+00:00");
    app._refresh_page_list();
    // _remove_page acts on the selected page, so Old Page is selected first.
    button_named("Old Page")->click();

    // With No, one question is asked, and the page, its log, the selection and the list all stay
    // as they were.
    answer = false;
    app._remove_page();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "Remove Page");
    EXPECT_EQ(questions[0].message, "Remove 'Old Page'?\nThis deletes the page config and all post logs.");
    EXPECT_TRUE(db::get_page(gone));
    EXPECT_EQ(db::get_post_log(gone).size(), 1u);
    EXPECT_EQ(app.selected_page->id, gone);
    EXPECT_EQ(labels(), (QStringList{"Keep", "Old Page"}));

    // With Yes, only the selected page and its logs go; the selection is cleared and the remaining
    // page shows unmarked.
    answer = true;
    app._remove_page();
    EXPECT_FALSE(db::get_page(gone));
    EXPECT_TRUE(db::get_post_log(gone).empty());
    EXPECT_TRUE(db::get_page(keep));
    EXPECT_FALSE(app.selected_page);
    EXPECT_EQ(labels(), QStringList{"Keep"});
    EXPECT_EQ(button_named("Keep")->look(), sidebar_item_look(false));
    // The empty state is checked only after pending events have run.
    pump();
    EXPECT_TRUE(shows_empty_state());
}

TEST_F(PageListTest, TheMessageNamesTheWholePageName) {
    // 39 characters, long enough to be cut in the row, while the question still quotes it whole.
    const std::string name = "A page with a rather long name of forty";
    db::add_page(name, "1", "t");
    app._refresh_page_list();
    buttons()[0]->click();
    app._remove_page();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].message.startsWith("Remove '" + QString::fromStdString(name) + "'?\n"));
}

// A name shows as stored wherever the window shows it: no "&" marks a shortcut, nothing that
// looks like markup is read as markup, and a cut name is read out whole.
TEST_F(PageListTest, NamesShowAsWrittenInTheRowTheHeaderAndTheRemoveQuestion) {
    show_window();
    // The real question box is put back so its drawn text, not just the message string, is
    // checked.
    app.ask_yes_no = native_question;
    for (const QString& name : marked_up_names()) {
        SCOPED_TRACE(name.toStdString());
        const auto id = db::add_page(name.toStdString(), "1", "t");
        app._refresh_page_list();
        // Each pass deletes its page at the end, so the list holds only this name.
        ASSERT_EQ(buttons().size(), 1);
        StyledButton* row = buttons()[0];
        // Same cut rule as the list: a name over 22 characters shows its first 20 and "...".
        const bool row_cut = name.size() > 22;
        expect_button_shows(row, row_cut ? name.left(20) + "..." : name);
        EXPECT_EQ(row->accessibleDescription(), row_cut ? name : "");

        row->click();
        // Events are run so the page's panel and its header are built before they are looked up.
        pump(20);
        auto* heading = app.right_panel->findChild<ElidedLabel*>("page_name");
        ASSERT_TRUE(heading);
        EXPECT_EQ(displayed_text(heading), name);
        // Whether the heading is cut is read from what it shows; a name cut in the row must be cut
        // in the heading too.
        const bool heading_cut = heading->shown_text() != name;
        EXPECT_TRUE(heading_cut || !row_cut);
        EXPECT_EQ(shown_tool_tip(heading), heading_cut ? name : "");
        EXPECT_EQ(heading->accessibleDescription(), heading_cut ? name : "");

        QString asked;
        // Armed before the call, since _remove_page does not return until the box is answered.
        answer_yes_when_asked(asked);
        app._remove_page();
        EXPECT_EQ(asked, "Remove '" + name + "'?\nThis deletes the page config and all post logs.");
        // The Yes click removed the page, leaving the list empty for the next name.
        EXPECT_FALSE(db::get_page(id));
    }
}

TEST_F(PageListTest, AddPageOpensTheConnectDialogOverTheWindow) {
    app.show();
    const auto alpha = db::add_page("Alpha", "1", "t");
    app._refresh_page_list();
    // Alpha is selected before the dialog opens, to check the selection survives the refresh.
    app._select_page(*db::get_page(alpha));
    app.add_page_btn->click();
    // Looked up among the window's descendants, so the dialog must be created under the window.
    auto* dialog = app.findChild<ConnectFacebookDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // Pages added meanwhile show after the completion callback; the selection stays marked.
    db::add_page("Bravo", "2", "t");
    dialog->on_save();
    EXPECT_EQ(labels(), (QStringList{"Alpha", "Bravo"}));
    EXPECT_EQ(button_named("Alpha")->look(), sidebar_item_look(true));
    EXPECT_EQ(app.selected_page->id, alpha);
    // Closed and pumped so the dialog is torn down before the fixture destroys the window.
    dialog->close();
    pump();
}

TEST_F(PageListTest, OpenLinkUsesTheSharedBrowserOpener) {
    std::vector<std::string> opened;
    // Records each link instead of opening a browser.
    seams::set_browser_opener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    app.open_link("https://example.com/download");
    app.open_link("file:///etc/passwd");
    // Only the https link reached the opener; the file link was turned away before it.
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/download"});
}

TEST_F(PageListTest, ALongListShowsEveryRowInViewAtItsPlaceWithButtonsForTheViewOnly) {
    // 300 pages with the middle one selected, so one marked row lies inside the scrolled range.
    const auto ids = add_pages(300);
    show_window();
    app._select_page(*db::get_page(ids[150]));
    pump(20);
    const int row = 38;  // a 34-high button with 2 above and below
    // The list box is as tall as all 300 rows, 11400 pixels, though buttons exist only for rows in
    // view; this height gives the scroll bar its range.
    EXPECT_EQ(app.page_listbox->height(), 300 * row);
    // A screenful of buttons at most, not one per page.
    EXPECT_LT(buttons().size(), 75);

    QWidget* view = app.page_list_scroll->viewport();
    // Positions: the top; 5600, where row 150's band starts 100 pixels below the view's top; 5555,
    // which is 146 rows plus 7 pixels so row 146 shows in part; and the bottom.
    for (const int scrolled : {0, 150 * row - 100, 5555, list_bar()->maximum()}) {
        list_bar()->setValue(scrolled);
        pump(20);
        const QString where = QString::number(scrolled);
        // Every row that shows in the view, also in part, shows through its own button.
        for (int r = scrolled / row; r < 300 && r * row < scrolled + view->height(); ++r) {
            const QString label = QStringLiteral("Page %1").arg(r, 3, 10, QChar('0'));
            StyledButton* b = button_named(label);
            ASSERT_TRUE(b) << where.toStdString() << " " << label.toStdString();
            EXPECT_TRUE(b->isVisible());
            // In list coordinates: row r's button starts 2 pixels into its 38-pixel band and spans
            // the list's width.
            EXPECT_EQ(b->geometry(), QRect(0, r * row + 2, app.page_listbox->width(), 34))
                << label.toStdString();
            // Only row 150 is marked, whichever rows the buttons now stand for.
            EXPECT_EQ(b->look(), sidebar_item_look(r == 150)) << label.toStdString();
        }
    }

    // A row far down selects its page; the list stays where it was.
    list_bar()->setValue(list_bar()->maximum());
    pump(20);
    button_named("Page 297")->click();
    ASSERT_TRUE(app.selected_page);
    EXPECT_EQ(app.selected_page->id, ids[297]);
    // Selecting does not scroll the list.
    EXPECT_EQ(list_bar()->value(), list_bar()->maximum());
    EXPECT_EQ(button_named("Page 297")->look(), sidebar_item_look(true));
    EXPECT_EQ(button_named("Page 296")->look(), sidebar_item_look(false));
}

TEST_F(PageListTest, TheKeyboardFocusWalksEveryRowAndStaysOnThePressedOne) {
    // 40 rows, more than the view holds, so walking them needs the list to scroll.
    add_pages(40);
    app._refresh_page_list();
    show_window();
    buttons()[0]->setFocus(Qt::TabFocusReason);
    QWidget* view = app.page_list_scroll->viewport();
    // Checks the focused button's label and that the whole button lies inside the view, so
    // focusing a row has scrolled it in.
    auto expect_focus_on = [&](int r) {
        StyledButton* b = focused_button();
        ASSERT_TRUE(b) << r;
        EXPECT_EQ(b->text(), QStringLiteral("Page %1").arg(r, 3, 10, QChar('0')));
        const QRect in_view(b->mapTo(view, QPoint(0, 0)), b->size());
        EXPECT_TRUE(view->rect().contains(in_view)) << r;
    };
    // Tab from row 0 must land on each next row, down to row 39.
    for (int r = 1; r < 40; ++r) {
        ASSERT_TRUE(focused_button()) << r;
        QTest::keyClick(app.focusWidget(), Qt::Key_Tab);
        expect_focus_on(r);
    }
    // Shift+Tab then walks back from row 39 to row 30.
    for (int r = 38; r >= 30; --r) {
        ASSERT_TRUE(focused_button()) << r;
        QTest::keyClick(app.focusWidget(), Qt::Key_Backtab);
        expect_focus_on(r);
    }
    // Space presses the focused row's button: its page is selected, and the list, rebuilt,
    // keeps the focus on that page's row, from which Tab goes on.
    ASSERT_TRUE(focused_button());
    QTest::keyClick(app.focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(app.selected_page);
    EXPECT_EQ(app.selected_page->name, "Page 030");
    // The selection keeps focus on row 30, not on some new button elsewhere.
    expect_focus_on(30);
    ASSERT_TRUE(focused_button());
    EXPECT_EQ(focused_button()->look(), sidebar_item_look(true));
    QTest::keyClick(app.focusWidget(), Qt::Key_Tab);
    expect_focus_on(31);
}

// The shown tool and the selected page are the sidebar's selected items for a screen reader;
// every item is a selectable push button.
TEST_F(PageListTest, TheSelectedPageAndTheShownToolReportTheSelectedState) {
    add_pages(3);
    app._refresh_page_list();
    show_window();
    // Each case names the item pressed, which is also the accessible name expected to be the only
    // one selected.
    struct Case {
        const char* pressed;
        std::function<QAbstractButton*()> item;
    };
    // Pressing Page 001 twice checks a second press keeps it selected; the tools then take the
    // selection from the page, and the last page takes it back.
    const Case cases[] = {
        {"Page 001", [&] { return button_named("Page 001"); }},
        {"Page 001", [&] { return button_named("Page 001"); }},
        {"Know Your Meme Scraper", [&] { return app.source_row(ContentSource::memes()).tool_button.data(); }},
        {"Reddit Scraper", [&] { return app.source_row(ContentSource::reddit()).tool_button.data(); }},
        {"Page 002", [&] { return button_named("Page 002"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressed);
        c.item()->setFocus(Qt::TabFocusReason);
        // Space presses the focused item, as a keyboard user would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        pump(10);
        std::vector<QAbstractButton*> items;
        // All source tool buttons, then every page row button built now.
        for (const App::SourceRow& row : app.sources) items.push_back(row.tool_button);
        for (StyledButton* b : buttons()) items.push_back(b);
        QStringList selected;
        for (QAbstractButton* item : items) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
            ASSERT_TRUE(accessible);
            EXPECT_EQ(accessible->role(), QAccessible::Button);
            EXPECT_TRUE(accessible->state().selectable);
            if (accessible->state().selected) selected << accessible->text(QAccessible::Name);
        }
        // Exactly one item reports selected, and it is the pressed one.
        EXPECT_EQ(selected, QStringList{c.pressed});
    }
}

TEST_F(PageListTest, ARebuildWhoseReadFailsLeavesTheListEmpty) {
    add_pages(3);
    app._refresh_page_list();
    ASSERT_EQ(buttons().size(), 3);
    // Renaming the table makes the next read of pages fail inside the database.
    db::get_connection().exec("ALTER TABLE pages RENAME TO pages_gone");
    EXPECT_ANY_THROW(app._refresh_page_list());
    // The old buttons are gone even though the rebuild threw, so no stale rows remain.
    EXPECT_TRUE(buttons().isEmpty());
}

TEST_F(PageListTest, TheFocusedRowKeepsTheFocusWhereverTheListIsScrolled) {
    // 1000 rows, 38000 pixels of list, so either end is far from the focused row.
    add_pages(1000);
    app._refresh_page_list();
    show_window();
    const int row = 38;
    // The focus is on the button at the row's place, which shows the row; none other shows it.
    auto expect_focus_on = [&](int r, const std::string& when) {
        StyledButton* b = focused_button();
        ASSERT_TRUE(b) << when;
        EXPECT_EQ(b->text().toStdString(), label(r).toStdString()) << when;
        EXPECT_EQ(b->geometry(), QRect(0, r * row + 2, app.page_listbox->width(), 34)) << when;
        EXPECT_TRUE(b->isVisible()) << when;
        for (StyledButton* other : buttons()) {
            if (other != b) {
                EXPECT_NE(other->text().toStdString(), label(r).toStdString()) << when;
            }
        }
    };
    // Checks the whole focused button lies inside the view.
    auto expect_in_view = [&](const std::string& when) {
        StyledButton* b = focused_button();
        ASSERT_TRUE(b) << when;
        EXPECT_TRUE(list_view()->rect().contains(QRect(b->mapTo(list_view(), QPoint(0, 0)), b->size())))
            << when;
    };
    const QPoint on_list(40, 100);
    struct Case {
        const char* how;
        std::function<void(bool to_end)> scroll;
    };
    const Case cases[] = {
        {"wheel",
         [&](bool to_end) {
             // Turns three notches at a time until the bar reaches the end; the ASSERT that the
             // value moved ends the lambda if a turn does nothing, so the loop cannot spin.
             while (list_bar()->value() != (to_end ? list_bar()->maximum() : 0)) {
                 const int before = list_bar()->value();
                 const QString focused = focused_button() ? focused_button()->text() : QString();
                 wheel(on_list, to_end ? -3 : 3);
                 ASSERT_NE(list_bar()->value(), before);
                 ASSERT_TRUE(focused_button()) << before;
                 // The focus stays on the same row after every turn.
                 ASSERT_EQ(focused_button()->text().toStdString(), focused.toStdString()) << before;
             }
         }},
        {"scroll bar",
         [&](bool to_end) {
             // The handle, at one end of the bar, dragged past the other end.
             QScrollBar* bar = list_bar();
             // The handle sits at the bar's top when the list is at its start and at its bottom
             // when at its end; it is dragged 50 pixels beyond the far end so it surely reaches
             // it.
             const QPoint handle(bar->width() / 2, to_end ? 5 : bar->height() - 5);
             const QPoint past(bar->width() / 2, to_end ? bar->height() + 50 : -50);
             QTest::mousePress(bar, Qt::LeftButton, {}, handle);
             QTest::mouseMove(bar, past);
             QTest::mouseRelease(bar, Qt::LeftButton, {}, past);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Each case starts from the top of the list.
        list_bar()->setValue(0);
        // Tab onto the first row from the tool button above the list, and on to the third.
        app.source_row(ContentSource::shorts()).tool_button->setFocus(Qt::TabFocusReason);
        // Up to three Tabs from the Shorts tool button, stopping once a row button has focus.
        for (int i = 0; i < 3 && !focused_button(); ++i) QTest::keyClick(app.focusWidget(), Qt::Key_Tab);
        expect_focus_on(0, "tabbed onto the list");
        QTest::keyClick(app.focusWidget(), Qt::Key_Tab);
        QTest::keyClick(app.focusWidget(), Qt::Key_Tab);
        expect_focus_on(2, "two rows on");

        // Scrolled to the end, row 2 is far out of view, yet its button keeps the focus at its
        // place.
        c.scroll(true);
        ASSERT_EQ(list_bar()->value(), list_bar()->maximum());
        expect_focus_on(2, "scrolled away");
        c.scroll(false);
        ASSERT_EQ(list_bar()->value(), 0);
        expect_focus_on(2, "scrolled back");
        expect_in_view("scrolled back");

        // Scrolled away, Tab and Shift+Tab go on from the focused row and bring it into view.
        c.scroll(true);
        // Tab goes to the row after the focused one, not to a row near where the view now is.
        QTest::keyClick(app.focusWidget(), Qt::Key_Tab);
        expect_focus_on(3, "Tab from far away");
        expect_in_view("Tab from far away");
        c.scroll(true);
        QTest::keyClick(app.focusWidget(), Qt::Key_Backtab);
        expect_focus_on(2, "Shift+Tab from far away");
        expect_in_view("Shift+Tab from far away");
    }
}

TEST_F(PageListTest, TheHoverFillFollowsTheRestingPointerWhileTheWheelScrolls) {
    add_pages(1000);
    app._refresh_page_list();
    show_window();
    const int row = 38;
    // The pointer rests here for the whole test; only the wheel moves the list under it.
    const QPoint at(list_view()->width() / 2, 100);
    QTest::mouseMove(list_view(), at);
    // The rows whose buttons are drawn with the hover fill, as the view shows them.
    auto hovered = [&] {
        // Each button is sampled 8 pixels in from its right edge at half its height, a spot away
        // from its text.
        const QImage shot = list_view()->grab().toImage();
        std::string out;
        for (StyledButton* b : buttons()) {
            const QPoint p = b->mapTo(list_view(), QPoint(b->width() - 8, b->height() / 2));
            if (list_view()->rect().contains(p) && shot.pixelColor(p) == QColor(Theme::SIDEBAR_ITEM_HOVER)) {
                out += "[" + b->text().toStdString() + "]";
            }
        }
        return out;
    };
    // The row under the pointer, when it is on a button and not in the gap between two.
    auto under_pointer = [&] {
        // The pointer's height in list coordinates: at value 0 it is 100, and 100 / 38 is row 2
        // with 24 over, inside the button, so Page 002 is under it.
        const int y = list_bar()->value() + at.y();
        // Remainders 0, 1, 36 and 37 fall in the gaps between buttons, where no row counts as
        // hovered.
        return y % row >= 2 && y % row < row - 2 ? "[" + label(y / row).toStdString() + "]" : std::string();
    };
    ASSERT_EQ(hovered(), "[Page 002]");
    for (int turn = 0; turn < 40; ++turn) {
        // 25 turns down, then 15 back up, with the hover checked after each turn while the pointer
        // never moves.
        wheel(at, turn < 25 ? -1 : 1);
        EXPECT_EQ(hovered(), under_pointer()) << turn;
    }
}

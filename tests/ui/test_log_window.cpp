// The post log window: newest 500 rows, cuts in characters, colours by status, stripes.
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "core/db.h"
#include "tests/support/test_env.h"
#include "tests/ui/ui_support.h"
#include "ui/app.h"
#include "ui/pages/log_window.h"
#include "ui/theme.h"

using namespace larkspire;
using namespace larkspire::testsupport;

namespace {

// Members, including the App, are built before SetUp, so the page is added after the App exists.
// Each window reads the page when it opens.
class LogWindowTest : public ::testing::Test {
protected:
    void SetUp() override { page_id = db::add_page("Cat Corner", "222", "t"); }

    // seconds carries across calls. Each call advances it by its row count, so a second batch
    // starts where the first one ended.
    void log_rows(const std::vector<LoggedRow>& rows) {
        testsupport::log_rows(page_id, rows, seconds);
        seconds += static_cast<int>(rows.size());
    }

    // Each window is parented to the App and reads the page row afresh. The QPointer shows when
    // the window has deleted itself.
    QPointer<LogWindow> open() { return new LogWindow(&app, *db::get_page(page_id)); }

    TempHome home;
    ReadyDatabase database;
    App app;
    std::int64_t page_id = 0;
    int seconds = 0;
};

// Reads the text of the cell at row r, column c. The item at that cell is taken to exist.
QString text(QTableWidget* t, int r, int c) { return t->item(r, c)->text(); }
QColor fg(QTableWidget* t, int r, int c) { return t->item(r, c)->foreground().color(); }
QColor bg(QTableWidget* t, int r, int c) { return t->item(r, c)->background().color(); }

}  // namespace

TEST_F(LogWindowTest, WindowIsTransientNotModalAndSized) {
    // Two windows open at once. Closing the first leaves the second in place.
    QPointer<LogWindow> first = open();
    QPointer<LogWindow> second = open();
    EXPECT_EQ(first->windowTitle(), "Post Log - Cat Corner");
    EXPECT_EQ(first->size(), QSize(800, 500));
    EXPECT_TRUE(first->isWindow());
    EXPECT_EQ(first->parentWidget(), &app);
    EXPECT_FALSE(first->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The window system keeps it above the main window: its platform window is transient for
    // the main window's and of the dialog type, the one for which X11 gets WM_TRANSIENT_FOR.
    ASSERT_TRUE(first->windowHandle());
    EXPECT_EQ(first->windowHandle()->transientParent(), app.windowHandle());
    EXPECT_EQ(first->windowHandle()->type(), Qt::Dialog);
    EXPECT_TRUE(first->isVisible() && second->isVisible());
    EXPECT_EQ(first->count_label->text(), "0 posts logged");
    EXPECT_EQ(first->table->rowCount(), 0);

    QStringList headings;
    for (int c = 0; c < first->table->columnCount(); ++c) {
        headings << first->table->horizontalHeaderItem(c)->text();
        // Each column's text width plus 4 pixels on either side.
        EXPECT_EQ(first->table->columnWidth(c), LogWindow::COLUMNS[c].width + 8);
    }
    EXPECT_EQ(headings, (QStringList{"File", "Caption", "Scheduled", "Status", "Post ID"}));
    // The File and Post ID columns are 180 and 140 wide; with the padding they measure 188 and
    // 148.
    EXPECT_EQ(LogWindow::COLUMNS[0].width, 180);
    EXPECT_EQ(LogWindow::COLUMNS[4].width, 140);

    first->close();
    pump();
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(second.isNull());
}

// The window opens with the focus in its table, Tab stops only there, and the arrow keys go
// from cell to cell, bringing the cell into view; Escape and Ctrl+W close the window.
TEST_F(LogWindowTest, TheTableTakesTheFocusAndTheKeyboardClosesTheWindow) {
    std::vector<LoggedRow> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back(
            {"f" + std::to_string(i) + ".jpg", "c", "2030-01-01T11:45:00+00:00", "p", "scheduled"});
    log_rows(rows);
    struct Case {
        const char* keys;
        QKeySequence close;
    };
    // Each close key is tried on a fresh window.
    const Case cases[] = {{"Escape", QKeySequence(Qt::Key_Escape)},
                          {"Ctrl+W", QKeySequence(Qt::CTRL | Qt::Key_W)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        QPointer<LogWindow> w = open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QTableWidget* table = w->table;
        // The window opens with the focus in its table. Tab and Backtab both leave it there, so
        // the table is the only stop.
        EXPECT_EQ(QApplication::focusWidget(), table);
        QTest::keyClick(table, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), table);
        QTest::keyClick(table, Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget(), table);

        // Down to the last line, then Right: the cell read is the current one, shown in view.
        ASSERT_EQ(table->currentIndex(), table->model()->index(0, 0));
        // Thirty-nine Down presses move from row 0 to row 39, the last row. Right then moves to
        // column 1, the caption "c".
        for (int i = 0; i < 39; ++i) QTest::keyClick(table, Qt::Key_Down);
        QTest::keyClick(table, Qt::Key_Right);
        ASSERT_EQ(table->currentIndex(), table->model()->index(39, 1));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(table);
        ASSERT_TRUE(accessible && accessible->tableInterface());
        // The accessible cell at the current position is reported as focused and named by its
        // text.
        QAccessibleInterface* cell = accessible->tableInterface()->cellAt(39, 1);
        ASSERT_TRUE(cell);
        EXPECT_TRUE(cell->state().focused);
        EXPECT_EQ(cell->text(QAccessible::Name), "c");
        pump(20);
        auto* scroll = w->findChild<QScrollArea*>("log_scroll");
        ASSERT_TRUE(scroll);
        const QRect current = table->visualRect(table->currentIndex());
        // The current cell's rectangle is mapped from the table's viewport into the outer scroll
        // area's viewport. It must lie wholly inside, so the outer scroll followed the cursor.
        const QRect in_view(table->viewport()->mapTo(scroll->viewport(), current.topLeft()), current.size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(in_view)) << in_view.y();

        // Only one of Escape or Ctrl+W is sent per window, and either one alone must delete it.
        QTest::keySequence(table, c.close);
        pump();
        EXPECT_TRUE(w.isNull());
    }
}

// PageDown and PageUp move the current line by the lines that the window shows, and the view
// follows it.
TEST_F(LogWindowTest, PageKeysMoveByTheLinesInView) {
    std::vector<LoggedRow> rows;
    for (int i = 0; i < 200; ++i)
        rows.push_back({"f" + std::to_string(i) + ".jpg", "c", "2030-01-01T11:45:00+00:00", "p", "scheduled"});
    log_rows(rows);
    QPointer<LogWindow> w = open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTableWidget* table = w->table;
    auto* scroll = w->findChild<QScrollArea*>("log_scroll");
    ASSERT_TRUE(scroll);
    // screen is the number of whole rows the outer viewport shows; for instance, 400 px over 25 px
    // rows gives 16.
    const int screen = scroll->viewport()->height() / table->rowHeight(0);
    // More than ten rows keeps the ±1 tolerance small next to one page step.
    ASSERT_GT(screen, 10);
    struct Step {
        Qt::Key key;
        int row;  // about where the current line goes
    };
    // Down one page, down a second page, then up one page back to about one screen. Each step must
    // leave the current row in view.
    for (const Step& step : {Step{Qt::Key_PageDown, screen}, Step{Qt::Key_PageDown, 2 * screen},
                             Step{Qt::Key_PageUp, screen}}) {
        QTest::keyClick(table, step.key);
        EXPECT_NEAR(table->currentIndex().row(), step.row, 1);
        pump(20);
        const QRect current = table->visualRect(table->currentIndex());
        const QRect in_view(table->viewport()->mapTo(scroll->viewport(), current.topLeft()), current.size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(in_view)) << in_view.y();
    }
}

TEST_F(LogWindowTest, Shows500NewestOf501Rows) {
    std::vector<LoggedRow> rows;
    // The rows img0 to img500 are logged in order. The window keeps the newest 500, so img500 is
    // on top, img1 is at the bottom and img0 is dropped.
    for (int i = 0; i < 501; ++i) {
        rows.push_back({"img" + std::to_string(i) + ".jpg", "c", "2030-01-01T11:45:00+00:00", "p", "scheduled"});
    }
    log_rows(rows);
    QPointer<LogWindow> w = open();
    EXPECT_EQ(w->count_label->text(), "500 posts logged");
    ASSERT_EQ(w->table->rowCount(), 500);
    EXPECT_EQ(text(w->table, 0, 0), "img500.jpg");
    EXPECT_EQ(text(w->table, 499, 0), "img1.jpg");
    // Stripes alternate by displayed row: even rows use BG_PRIMARY and odd rows BG_SURFACE_ALT.
    // This is checked in both the first and the last column.
    for (int r : {0, 2, 498}) EXPECT_EQ(bg(w->table, r, 0), QColor(Theme::BG_PRIMARY)) << r;
    for (int r : {1, 3, 499}) EXPECT_EQ(bg(w->table, r, 4), QColor(Theme::BG_SURFACE_ALT)) << r;
}

TEST_F(LogWindowTest, CutsCountCharactersAndStatusSetsTheColour) {
    // 36 f's plus ".jpg" make 40 characters. The window shows the first 25, all f's.
    const std::string file40 = std::string(36, 'f') + ".jpg";
    // The caption is cut to 30 code points: é plus 29 c's. The emoji, the 31st code point, is
    // dropped whole.
    const std::string caption31 = "\u00e9" + std::string(29, 'c') + "\U0001F600";  // 31 code points
    log_rows({
        {file40, caption31, "2030-03-09T20:30:00-05:00", "123456789012345678901234", "scheduled"},
        {"b.png", std::nullopt, "2030-03-10T11:45:00+01:00", std::nullopt, "failed"},
        {"c.png", "", "2030-03-11T11:45:00+00:00", "unknown", "Scheduled"},
    });
    QPointer<LogWindow> w = open();
    QTableWidget* t = w->table;
    EXPECT_EQ(w->count_label->text(), "3 posts logged");
    ASSERT_EQ(t->rowCount(), 3);

    // Newest first.
    EXPECT_EQ(text(t, 2, 0), QString(25, 'f'));
    EXPECT_EQ(text(t, 2, 1), QString::fromUtf8("\u00e9") + QString(29, 'c'));
    // Only the offset suffix is dropped from the time; the time itself is not shifted to another
    // zone.
    EXPECT_EQ(text(t, 2, 2), "2030-03-09T20:30:00");
    EXPECT_EQ(text(t, 2, 3), "scheduled");
    // The 24-digit post ID is cut to its first 20 characters.
    EXPECT_EQ(text(t, 2, 4), "12345678901234567890");
    EXPECT_EQ(fg(t, 2, 3), QColor(Theme::ACCENT_GREEN));

    // A missing caption or post ID shows as an empty cell.
    EXPECT_EQ(text(t, 1, 1), "");
    EXPECT_EQ(text(t, 1, 2), "2030-03-10T11:45:00");
    EXPECT_EQ(text(t, 1, 3), "failed");
    EXPECT_EQ(text(t, 1, 4), "");
    EXPECT_EQ(fg(t, 1, 3), QColor(Theme::ACCENT_RED));

    EXPECT_EQ(text(t, 0, 4), "unknown");
    EXPECT_EQ(fg(t, 0, 3), QColor(Theme::ACCENT_RED));  // only exactly "scheduled" is green

    // The text colour for each column. Column 3 is skipped because its colour comes from the
    // status.
    const QColor expected[] = {QColor(Theme::TEXT_PRIMARY), QColor(Theme::TEXT_SECONDARY),
                               QColor(Theme::TEXT_SECONDARY), QColor(Theme::ACCENT_RED),
                               QColor(Theme::TEXT_TERTIARY)};
    for (int c = 0; c < 5; ++c) {
        if (c != 3) {
            EXPECT_EQ(fg(t, 0, c), expected[c]) << c;
        }
        const QFont font = t->item(0, c)->font();
        // Only the Post ID column uses the monospace font, in its own size.
        EXPECT_EQ(font.pixelSize(), c == 4 ? Theme::FONT_MONO_SM.pixel_size : Theme::FONT_BODY_SM.pixel_size);
        EXPECT_EQ(font.family(), QString(c == 4 ? Theme::FONT_FAMILY_MONO : Theme::FONT_FAMILY));
    }
    EXPECT_EQ(bg(t, 0, 0), QColor(Theme::BG_PRIMARY));
    EXPECT_EQ(bg(t, 1, 0), QColor(Theme::BG_SURFACE_ALT));
}

TEST_F(LogWindowTest, EachLinesTextStartsWhereItsHeadingStarts) {
    // One row whose texts resemble the headings, so both rows show text in the first two columns.
    log_rows({{"File.jpg", "Caption", "Scheduled", "Post", "Status"}});
    QPointer<LogWindow> w = open();
    pump(20);
    w->table->clearFocus();  // the focus ring of the current cell is no text
    const QImage image = w->table->grab().toImage();
    const int heading_height = w->table->horizontalHeader()->height();
    // The first column of `image` at or after `x0`, within rows [y0, y1), that holds text.
    auto text_x = [&](int x0, int y0, int y1) {
        for (int x = x0; x < x0 + 100; ++x) {
            for (int y = y0; y < y1; ++y) {
                const QColor c = image.pixelColor(x, y);
                // A pixel counts as text when its channel sum is above 200, that is, a bright
                // pixel. The result is its offset from x0, or -1 if none is found within 100 px.
                if (c.red() + c.green() + c.blue() > 200) return x - x0;
            }
        }
        return -1;
    };
    // Headings and lines alike: 4 pixels beside the text (the glyph's own side bearing aside).
    int left = 0;
    // Only the first two columns are checked. left moves to each column's start by adding the
    // previous widths.
    for (int c = 0; c < 2; ++c) {
        const int heading = text_x(left, 0, heading_height);
        const int line = text_x(left, heading_height, heading_height + w->table->rowHeight(0));
        // Heading text starts about 4 px into its column, and the line's text starts within 1 px
        // of the heading's.
        EXPECT_NEAR(heading, 4, 1) << c;
        EXPECT_NEAR(line, heading, 1) << c;
        left += w->table->columnWidth(c);
    }
}

TEST_F(LogWindowTest, LinesAreStripedOnScreen) {
    log_rows({{"a.jpg", "c", "2030-01-01T11:45:00+00:00", "p1", "scheduled"},
              {"b.jpg", "c", "2030-01-01T20:30:00+00:00", std::nullopt, "failed"},
              {"c.jpg", "c", "2030-01-02T11:45:00+00:00", "p3", "scheduled"},
              {"d.jpg", "c", "2030-01-02T20:30:00+00:00", "p4", "scheduled"}});
    QPointer<LogWindow> w = open();
    pump(20);
    QTableWidget* t = w->table;
    const QImage drawn = t->viewport()->grab().toImage();
    for (int r = 0; r < t->rowCount(); ++r) {
        // Odd rows expect BG_SURFACE_ALT and even rows BG_PRIMARY, matching the item backgrounds
        // checked above.
        const QColor wanted(r % 2 ? Theme::BG_SURFACE_ALT : Theme::BG_PRIMARY);
        const int y = t->rowViewportPosition(r) + t->rowHeight(r) / 2;
        // Right of each cell's text, inside the line.
        for (int c = 0; c < t->columnCount(); ++c) {
            // x lies 3 px left of the column's right edge, inside the 4 px padding past any text,
            // and y is at the middle of the row.
            const int x = t->columnViewportPosition(c) + t->columnWidth(c) - 3;
            // Colours are compared by name(), which leaves out alpha, and a failure prints both
            // readable values.
            EXPECT_EQ(drawn.pixelColor(x, y).name().toStdString(), wanted.name().toStdString())
                << r << "," << c;
        }
    }
}

// The right-hand side as the user meets it: every panel opens at its top, a long page name
// never makes the panel wider than its view, and option-menu lists hover in their colour.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "core/db.h"
#include "tests/support/test_env.h"
#include "tests/ui/ui_expect.h"
#include "tests/ui/ui_support.h"
#include "ui/app.h"
#include "ui/pages/page_list_box.h"
#include "ui/pages/settings_panel.h"
#include "ui/scrapers/assign_card.h"
#include "ui/scrapers/content_source.h"
#include "ui/scrapers/source_panel.h"
#include "ui/theme.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/option_menu.h"
#include "ui/widgets/styled_button.h"

using namespace larkspire;
using namespace larkspire::testsupport;

namespace {

// The window is created in start() rather than with the fixture, so a test can store pages first;
// home and database are declared before it and so are built before it and destroyed after it.
class RightPanelTest : public ::testing::Test {
protected:
    // The window as the user has it: shown, active, at `size`. The token check fails at once,
    // so the settings panel shows its widest header ("Token Expired" and Reconnect).
    void start(QSize size = QSize(960, 700)) {
        app = std::make_unique<App>();
        app->resize(size);
        app->show();
        app->activateWindow();
        // A failing ASSERT here ends only start(), not the test.
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
    }

    StyledButton* page_button(const QString& label) {
        // Direct children of the list box only; returns the first row with exactly that text, or
        // null.
        for (auto* b : app->page_listbox->findChildren<StyledButton*>(Qt::FindDirectChildrenOnly)) {
            if (b->text() == label) return b;
        }
        return nullptr;
    }
    // Clicks the centre as a user would, then runs events so the panel switch has taken effect
    // before the caller looks.
    void click(QWidget* w) {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        pump(30);
    }
    QScrollBar* panel_bar() { return app->right_scroll->verticalScrollBar(); }
    QScrollBar* list_bar() { return app->page_list_scroll->verticalScrollBar(); }
    QWidget* view() { return app->right_scroll->viewport(); }

    // Where `w` lies in the right-hand view.
    QRect in_view(QWidget* w) { return QRect(w->mapTo(view(), QPoint(0, 0)), w->size()); }

    TempHome home;
    ReadyDatabase database;
    std::unique_ptr<App> app;
};

// The colour in #rrggbb form, so it can be compared with the theme's colour strings.
std::string colour_at(const QImage& image, QPoint at) { return image.pixelColor(at).name().toStdString(); }

// The user has worked at the bottom of the shown panel: scrolled down, the last control focused.
void work_at_the_bottom(App& app) {
    QWidget* last = nullptr;
    // The last visible control that can take focus, in findChildren order, stands for the bottom
    // of the panel.
    for (auto* w : app.right_panel->findChildren<QWidget*>()) {
        if (w->isVisible() && w->focusPolicy() != Qt::NoFocus) last = w;
    }
    if (last) {
        last->setFocus();
        app.right_scroll->ensureWidgetVisible(last);
    }
    // Scrolled to the very bottom after focusing, so the panel is far from its top before the next
    // click.
    app.right_scroll->verticalScrollBar()->setValue(app.right_scroll->verticalScrollBar()->maximum());
}

}  // namespace

// Covers pages, a repeated page, each tool and a page after a tool, since reopening the same panel
// and switching between kinds are separate cases.
TEST_F(RightPanelTest, EveryPanelOpensAtItsTopWhateverHadFocus) {
    db::add_page("Alpha", "1", "t");
    db::add_page("Bravo", "2", "t");
    start(QSize(850, 600));

    struct Step {
        const char* what;
        std::function<QWidget*()> button;
    };
    const std::vector<Step> steps = {
        {"a page", [&] { return page_button("Alpha"); }},
        {"the same page again", [&] { return page_button("Alpha"); }},
        {"another page", [&] { return page_button("Bravo"); }},
        {"Reddit Scraper", [&] { return app->source_row(ContentSource::reddit()).tool_button.data(); }},
        {"Know Your Meme Scraper",
         [&] { return app->source_row(ContentSource::memes()).tool_button.data(); }},
        {"YouTube Shorts Scraper",
         [&] { return app->source_row(ContentSource::shorts()).tool_button.data(); }},
        {"a page after a tool", [&] { return page_button("Bravo"); }},
    };
    for (const Step& step : steps) {
        // Before each click the panel is scrolled down with focus deep inside it, a focus that
        // could otherwise pull the view down there.
        work_at_the_bottom(*app);
        click(step.button());
        EXPECT_EQ(panel_bar()->value(), 0) << step.what;
        // The first widget of the panel (the header) is in view.
        QWidget* shown = app->shown<QWidget>();
        ASSERT_TRUE(shown) << step.what;
        // The panel's first layout item must be a widget for this check.
        QWidget* first = shown->layout()->itemAt(0)->widget();
        ASSERT_TRUE(first) << step.what;
        // The header's top is not above the view's top.
        EXPECT_GE(in_view(first).top(), 0) << step.what;
    }
    // The settings panel is taller than the view: opening it at the top was not a given.
    EXPECT_GT(panel_bar()->maximum(), 0);
}

TEST_F(RightPanelTest, PickingAPageLeavesThePageListWhereItWas) {
    // Two-digit names, Page 00 to Page 29, enough rows to make the list scroll at this size.
    for (int i = 0; i < 30; ++i) {
        db::add_page(QStringLiteral("Page %1").arg(i, 2, 10, QChar('0')).toStdString(), std::to_string(i), "t");
    }
    start(QSize(850, 600));
    ASSERT_GT(list_bar()->maximum(), 0);

    click(page_button("Page 00"));
    EXPECT_EQ(list_bar()->value(), 0);

    list_bar()->setValue(list_bar()->maximum() / 2);
    const int middle = list_bar()->value();
    StyledButton* shown = nullptr;
    // Picks the first button in child order whose top is not above the view's top.
    for (auto* b : app->page_listbox->findChildren<StyledButton*>(Qt::FindDirectChildrenOnly)) {
        const QPoint top = b->mapTo(app->page_list_scroll->viewport(), QPoint(0, 0));
        if (!shown && top.y() >= 0) shown = b;
    }
    ASSERT_TRUE(shown);
    const QString label = shown->text();
    click(shown);
    // The list keeps its scroll position after the click, and the clicked row's page is selected.
    EXPECT_EQ(list_bar()->value(), middle);
    EXPECT_EQ(app->selected_page->name, label.toStdString());
}

TEST_F(RightPanelTest, ALongPageNameGivesWaySoTheHeaderStaysWholeAndPressable) {
    // Names of 17, 38, 49 and 120 characters, from one that fits to one that cannot.
    const std::vector<std::string> names = {
        "Sunny Side Bakery",
        std::string(38, 'W'),
        "The Extraordinarily Long Name of a Bakery Page 50",
        std::string(120, 'M'),
    };
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < names.size(); ++i) {
        ids.push_back(db::add_page(names[i], std::to_string(i), "t"));
    }
    start();

    // Both sizes are checked with every name, the smaller one last.
    for (const QSize size : {QSize(960, 700), QSize(850, 600)}) {
        app->resize(size);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string where = names[i].substr(0, 10) + " at " + std::to_string(size.width());
            app->_select_page(*db::get_page(ids[i]));
            pump(30);

            // The panel never grows wider than the view, however long the name.
            EXPECT_LE(app->right_panel->width(), view()->width()) << where;
            auto* reconnect = app->right_panel->findChild<QWidget*>("reconnect");
            auto* badge = app->right_panel->findChild<QWidget*>("badge");
            ASSERT_TRUE(reconnect && badge) << where;
            QWidget* pct = app->settings_panel()->progress_pct_label;
            // Reconnect, the badge and the progress percentage each lie inside the view from left
            // to right.
            for (QWidget* w : {reconnect, badge, pct}) {
                const QRect r = in_view(w);
                EXPECT_TRUE(r.left() >= 0 && r.right() < view()->width())
                    << where << " " << w->metaObject()->className();
            }
            // Reconnect takes a click at its centre.
            const QPoint centre = reconnect->mapTo(app.get(), reconnect->rect().center());
            // Nothing covers Reconnect at its centre, so a click there reaches it.
            EXPECT_EQ(app->childAt(centre), reconnect) << where;

            // Every card shows its right border.
            const QImage drawn = view()->grab().toImage();
            for (auto* card : app->right_panel->findChildren<QFrame*>("card")) {
                const QRect r = in_view(card);
                EXPECT_LT(r.right(), view()->width()) << where;
                // Cards whose middle is outside the view are not sampled, though their right edge
                // must still end inside the view.
                if (r.center().y() < 0 || r.center().y() >= view()->height()) continue;
                EXPECT_EQ(colour_at(drawn, {r.right(), r.center().y()}), Theme::BORDER_SUBTLE) << where;
            }

            auto* name = app->right_panel->findChild<ElidedLabel*>("page_name");
            ASSERT_TRUE(name) << where;
            const QString full = QString::fromStdString(names[i]);
            EXPECT_EQ(name->text(), full);
            // The expectation follows from whether the full name fits the label's contents width
            // in its own font.
            if (name->fontMetrics().horizontalAdvance(full) <= name->contentsRect().width()) {
                EXPECT_EQ(name->shown_text(), full) << where;
                EXPECT_EQ(name->toolTip(), "") << where;
            } else {
                const QString shown = name->shown_text();
                // A cut name ends with an ellipsis character, keeps a prefix of the full name and
                // shows the full name as a tool tip.
                EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << where;
                EXPECT_TRUE(full.startsWith(shown.chopped(1))) << where;
                EXPECT_EQ(shown_tool_tip(name), full) << where;
            }
        }
    }
}

TEST_F(RightPanelTest, OptionMenuListsHoverInBgHover) {
    db::add_page("Alpha", "1", "t");
    start();
    click(page_button("Alpha"));
    // Each menu is reached by its own route; the source menus first show their panel.
    const std::vector<std::pair<const char*, std::function<QComboBox*()>>> menus = {
        {"Days", [&] { return static_cast<QComboBox*>(app->settings_panel()->days_var); }},
        {"hour", [&] { return app->settings_panel()->_time_entries.at(0).hour_var.data(); }},
        {"AM/PM", [&] { return app->settings_panel()->_time_entries.at(0).ampm_var.data(); }},
        {"Reddit sort",
         [&] {
             app->show_source(ContentSource::reddit());
             return app->source_panel(ContentSource::reddit())->filter_var;
         }},
        {"Know Your Meme sort",
         [&] {
             app->show_source(ContentSource::memes());
             return app->source_panel(ContentSource::memes())->filter_var;
         }},
        {"assign page",
         [&] {
             app->show_source(ContentSource::shorts());
             return app->source_panel(ContentSource::shorts())->assign_card->dropdown;
         }},
    };
    for (const auto& [what, open] : menus) {
        QComboBox* menu = open();
        pump(20);
        ASSERT_TRUE(menu) << what;
        menu->showPopup();
        pump(30);
        QAbstractItemView* list = menu->view();
        ASSERT_TRUE(list->isVisible()) << what;
        // The entry beside the current one (the list opens on the current one).
        const int current = menu->currentIndex();
        // The entry before the current one, or the second entry when the current one is first,
        // e.g. current 0 of 3 gives 1; in a single-entry menu the current entry itself is hovered.
        const int hovered = current > 0 ? current - 1 : std::min(1, menu->count() - 1);
        const QRect item = list->visualRect(list->model()->index(hovered, 0));
        // The pointer moves onto the entry (sent to the list itself: the offscreen platform
        // hands a moved pointer to the main window under the list).
        QMouseEvent move(QEvent::MouseMove, QPointF(item.center()),
                         QPointF(list->viewport()->mapToGlobal(item.center())), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        pump(30);
        // Moving onto the entry makes it the list's current row.
        ASSERT_EQ(list->currentIndex().row(), hovered) << what;

        const QImage drawn = list->viewport()->grab().toImage();
        // Right of the entry's text, inside its band.
        const QPoint in_band(std::min(item.right(), drawn.width() - 1) - 4, item.center().y());
        EXPECT_EQ(colour_at(drawn, in_band), Theme::BG_HOVER) << what;
        // The entry left behind is drawn in the surface colour, not the hover one.
        if (hovered != current) {
            const QRect other = list->visualRect(list->model()->index(current, 0));
            EXPECT_EQ(colour_at(drawn, {in_band.x(), other.center().y()}), Theme::BG_SURFACE) << what;
        }
        // Closed before the next menu opens.
        menu->hidePopup();
        pump(20);
    }
}

// The main window shell: size limits, sidebar width, empty state, tool-button styles.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "core/config.h"
#include "core/db.h"
#include "core/seams.h"
#include "tests/support/test_env.h"
#include "tests/ui/spoken.h"
#include "tests/ui/ui_expect.h"
#include "ui/app.h"
#include "ui/pages/page_list_box.h"
#include "ui/pages/update_banner.h"
#include "ui/scrapers/content_source.h"
#include "ui/theme.h"
#include "ui/widgets/pack.h"
#include "ui/widgets/sidebar_item.h"
#include "ui/widgets/styled_button.h"
#include "ui/worker.h"

using namespace larkspire;
using namespace larkspire::testsupport;

namespace {

// Fixture for the main window tests. Each test body builds its own App after SetUp has run, so the
// App's constructor sees the database and the asset folder prepared here.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This runs before any App exists in the test body, so every App is built with the setting
        // already in place. The first test expects the update banner to be hidden at start.
        seams::set_version_check(false);
        // Tests such as StartsWithStoredPagesListedAndNothingMarked add their rows after this call
        // and before building the App, so the constructor lists those rows.
        db::init_db();  // the constructor fills the page list from the database
        // The asset folder comes from the LARKSPIRE_BUILD_DIR environment variable. Tests that
        // want the text mark instead of the picture logo call this again with an empty folder
        // before building their App.
        seams::set_assets_dir(std::filesystem::path(std::getenv("LARKSPIRE_BUILD_DIR")) / "assets");
    }
    // As a member, TempHome is constructed before SetUp and destroyed after the test body. It
    // therefore spans every App that a test builds.
    TempHome home;
};

// Collects only the right panel's direct-child labels that carry the empty-state prompt. Counting
// them shows whether a rebuild stacked a second prompt beside the first; a prompt nested deeper is
// not counted.
QList<QLabel*> prompts(App& app) {
    QList<QLabel*> found;
    for (auto* label : app.right_panel->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->text() == "Connect your Facebook account\nto get started") found << label;
    }
    return found;
}

}  // namespace

TEST_F(AppTest, WindowTitleSizeAndStartState) {
    App app;
    EXPECT_EQ(app.windowTitle(), APP_NAME);
    EXPECT_EQ(app.size(), QSize(960, 700));
    EXPECT_EQ(app.minimumSize(), QSize(850, 600));
    // No page is selected at start, and neither the schedule run nor any source run is running or
    // cancelled.
    EXPECT_FALSE(app.selected_page);
    EXPECT_FALSE(app._schedule->running);
    EXPECT_FALSE(app._schedule->cancel);
    // The window holds exactly three source rows. The label written after each check names the row
    // that failed.
    ASSERT_EQ(app.sources.size(), 3u);
    for (const App::SourceRow& row : app.sources) {
        EXPECT_FALSE(row.run->running) << row.source.tool_text;
        EXPECT_FALSE(row.run->cancel) << row.source.tool_text;
        EXPECT_FALSE(row.active) << row.source.tool_text;
    }
    EXPECT_EQ(app.source_row(ContentSource::reddit()).tool_button->text(), "Reddit Scraper");
    EXPECT_EQ(app.source_row(ContentSource::memes()).tool_button->text(), "Know Your Meme Scraper");
    EXPECT_EQ(app.source_row(ContentSource::shorts()).tool_button->text(), "YouTube Shorts Scraper");
    EXPECT_TRUE(app._update_banner->isHidden());
    // Exactly one empty-state prompt is on show before any page is chosen.
    EXPECT_EQ(prompts(app).size(), 1);
    EXPECT_FALSE(app.logo_label->pixmap().isNull());
    EXPECT_FALSE(app.windowIcon().isNull());
}

// The pages are added in reverse order, yet the list shows Alpha before Bravo, so the list is
// ordered by name and not by insertion.
TEST_F(AppTest, StartsWithStoredPagesListedAndNothingMarked) {
    db::add_page("Bravo", "2", "t");
    db::add_page("Alpha", "1", "t");
    App app;
    QStringList labels;
    // Only direct children of the list are read, in their child order. Each one must use the
    // unmarked sidebar look.
    for (auto* b : app.page_listbox->findChildren<StyledButton*>(Qt::FindDirectChildrenOnly)) {
        labels << b->text();
        EXPECT_EQ(b->look(), sidebar_item_look(false));
    }
    EXPECT_EQ(labels, (QStringList{"Alpha", "Bravo"}));
    for (const App::SourceRow& row : app.sources) {
        EXPECT_EQ(row.tool_button->look(), sidebar_item_look(false));
    }
    EXPECT_FALSE(app.selected_page);
    EXPECT_EQ(prompts(app).size(), 1);
}

// resize(300, 200) is clamped to the minimum size of 850 by 600. The second resize asks for a
// width one pixel short of the minimum, and only the width is checked, so a height of 900 is
// allowed.
TEST_F(AppTest, CannotBeMadeSmallerThan850By600) {
    App app;
    app.show();
    app.resize(300, 200);
    QApplication::processEvents();
    EXPECT_EQ(app.size(), QSize(850, 600));
    app.resize(849, 900);
    EXPECT_EQ(app.width(), 850);
}

// A 200-character page name would widen a sidebar sized to its contents. Here the sidebar stays
// SIDEBAR_WIDTH wide, the window stays 960 wide, and the right container starts right at the
// sidebar's edge.
TEST_F(AppTest, SidebarStays220WideWithALongPageName) {
    App app;
    auto* button = new StyledButton(QString(200, QChar('W')), sidebar_item_look(false), app.page_listbox);
    pack(app.page_listbox, button, Pack().fill());
    app.show();
    QApplication::processEvents();
    EXPECT_EQ(app.sidebar->width(), Theme::SIDEBAR_WIDTH);
    EXPECT_EQ(app.width(), 960);
    EXPECT_EQ(app.right_container->x(), Theme::SIDEBAR_WIDTH);
    // The window is shrunk to its minimum size, and the sidebar still keeps its fixed width.
    app.resize(850, 600);
    QApplication::processEvents();
    EXPECT_EQ(app.sidebar->width(), Theme::SIDEBAR_WIDTH);
}

// After two calls the right panel has one direct child widget, so each build replaces the panel's
// content instead of adding to it.
TEST_F(AppTest, EmptyStateTwiceLeavesOnePrompt) {
    App app;
    app._build_empty_state();
    app._build_empty_state();
    EXPECT_EQ(prompts(app).size(), 1);
    EXPECT_EQ(app.right_panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
}

// Each tool button's style follows only its own row's active flag. The stylesheet of the inactive
// Reddit button serves as the reference for the inactive look.
TEST_F(AppTest, RestylersReadOnlyTheirOwnFlagAndAreStable) {
    App app;
    App::SourceRow& memes = app.source_row(ContentSource::memes());
    StyledButton* kym_btn = memes.tool_button;
    StyledButton* scraper_btn = app.source_row(ContentSource::reddit()).tool_button;
    StyledButton* yt_btn = app.source_row(ContentSource::shorts()).tool_button;
    const QString inactive = scraper_btn->styleSheet();
    memes.active = true;
    app.restyle_tool_button(ContentSource::memes());
    const QString active = kym_btn->styleSheet();
    // Restyling again with the same flag gives the same stylesheet, so repeated calls do not pile
    // up rules.
    app.restyle_tool_button(ContentSource::memes());
    EXPECT_EQ(kym_btn->styleSheet(), active);
    EXPECT_NE(active, inactive);
    EXPECT_EQ(kym_btn->look().fill, Theme::SIDEBAR_ITEM_ACTIVE);
    EXPECT_EQ(kym_btn->look().text_color, Theme::ACCENT_BLUE);
    EXPECT_EQ(kym_btn->look().hover, Theme::SIDEBAR_ITEM_HOVER);
    EXPECT_EQ(kym_btn->height(), 34);
    app.restyle_tool_button(ContentSource::reddit());
    app.restyle_tool_button(ContentSource::shorts());
    EXPECT_EQ(scraper_btn->styleSheet(), inactive);
    EXPECT_EQ(yt_btn->styleSheet(), inactive);
    // Clearing the flag and restyling brings back exactly the inactive stylesheet.
    memes.active = false;
    app.restyle_tool_button(ContentSource::memes());
    EXPECT_EQ(kym_btn->styleSheet(), inactive);
}

// Tab stops only at controls: never at the scroll areas of the page list and of the right
// panel, which say and show nothing of their own, whatever the panel shows.
TEST_F(AppTest, TabNeverStopsAtAScrollArea) {
    // The graph host points at a loopback port with nothing listening, so opening the settings
    // panel's token check does not hold up the test.
    endpoints().graph_host = "127.0.0.1:" + std::to_string(unused_port());  // token checks fail at once
    const auto alpha = db::add_page("Alpha", "1", "t");
    db::add_page("Bravo", "2", "t");
    App app;
    app.show();
    app.activateWindow();
    // Tab traversal and keyboard focus need an active window, so the test waits for activation
    // before walking the tab order.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app));
    struct Case {
        const char* panel;
        std::function<void()> show;
    };
    // The cases run in order on the same App, and each one replaces whatever the right panel
    // showed before.
    const Case cases[] = {
        {"empty state", [&] { app._build_empty_state(); }},
        {"settings panel", [&] { app._select_page(*db::get_page(alpha)); }},
        {"source panel", [&] { app.show_source(ContentSource::reddit()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        c.show();
        pump(20);
        // The round starts at the first source's tool button. More than six stops shows that the
        // round passed through the panel's controls as well as the sidebar.
        const std::vector<QWidget*> round = tab_round(app.sources.front().tool_button);
        EXPECT_GT(round.size(), 6u);
        for (QWidget* stop : round) {
            EXPECT_FALSE(qobject_cast<QAbstractScrollArea*>(stop)) << stop->metaObject()->className();
        }
    }
}

// The logo is heard as the application's name, picture or text mark.
TEST_F(AppTest, TheLogoIsNamedForTheApplication) {
    // The empty folder is created outside the loop, so it exists while the second App, the one
    // without a picture, is built.
    TempDir empty;
    for (const bool picture : {true, false}) {
        if (!picture) seams::set_assets_dir(empty.path());
        App app;
        EXPECT_EQ(app.logo_label->pixmap().isNull(), !picture);
        EXPECT_EQ(atspi_name(app.logo_label), "Larkspire") << picture;
    }
}

TEST_F(AppTest, TextMarkWhenTheLogoIsMissing) {
    TempDir empty;
    seams::set_assets_dir(empty.path());
    App app;
    // With no logo file the label shows the text mark "LKS" in the accent colour. No window icon
    // is set, and the sidebar width is unchanged.
    EXPECT_EQ(app.logo_label->text(), "LKS");
    EXPECT_TRUE(app.logo_label->pixmap().isNull());
    EXPECT_TRUE(app.logo_label->styleSheet().contains(Theme::ACCENT_BLUE));
    EXPECT_TRUE(app.windowIcon().isNull());
    EXPECT_EQ(app.sidebar->width(), Theme::SIDEBAR_WIDTH);
}

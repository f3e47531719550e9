// The main window shell: size limits, sidebar width, empty state, tool-button styles.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <gtest/gtest.h>

#include "core/config.h"
#include "core/db.h"
#include "core/seams.h"
#include "tests/support/test_env.h"
#include "ui/app.h"
#include "ui/pages/page_list_box.h"
#include "ui/pages/update_banner.h"
#include "ui/theme.h"
#include "ui/widgets/pack.h"
#include "ui/widgets/styled_button.h"

using namespace larkspire;
using namespace larkspire::testsupport;

namespace {

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        seams::set_version_check(false);
        db::init_db();  // the constructor fills the page list from the database
        seams::set_assets_dir(std::filesystem::path(std::getenv("LARKSPIRE_BUILD_DIR")) / "assets");
    }
    TempHome home;
};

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
    EXPECT_FALSE(app.selected_page);
    for (const std::atomic<bool>* flag :
         {&app._scheduling, &app._schedule_cancel, &app._scraping, &app._scrape_cancel,
          &app._scraper_active, &app._kym_active, &app._kym_scraping, &app._kym_cancel,
          &app._yt_active, &app._yt_scraping, &app._yt_cancel}) {
        EXPECT_FALSE(*flag);
    }
    EXPECT_EQ(app._scraper_btn->text(), "Reddit Scraper");
    EXPECT_EQ(app._kym_btn->text(), "Know Your Meme Scraper");
    EXPECT_EQ(app._yt_btn->text(), "YouTube Shorts Scraper");
    EXPECT_TRUE(app._update_banner->isHidden());
    EXPECT_EQ(prompts(app).size(), 1);
    EXPECT_FALSE(app.logo_label->pixmap().isNull());
    EXPECT_FALSE(app.windowIcon().isNull());
}

TEST_F(AppTest, StartsWithStoredPagesListedAndNothingMarked) {
    db::add_page("Bravo", "2", "t");
    db::add_page("Alpha", "1", "t");
    App app;
    QStringList labels;
    for (auto* b : app.page_listbox->findChildren<StyledButton*>(Qt::FindDirectChildrenOnly)) {
        labels << b->text();
        EXPECT_EQ(b->look(), App::sidebar_item_look(false));
    }
    EXPECT_EQ(labels, (QStringList{"Alpha", "Bravo"}));
    for (StyledButton* tool : {app._scraper_btn.data(), app._kym_btn.data(), app._yt_btn.data()}) {
        EXPECT_EQ(tool->look(), App::sidebar_item_look(false));
    }
    EXPECT_FALSE(app.selected_page);
    EXPECT_EQ(prompts(app).size(), 1);
}

TEST_F(AppTest, CannotBeMadeSmallerThan850By600) {
    App app;
    app.show();
    app.resize(300, 200);
    QApplication::processEvents();
    EXPECT_EQ(app.size(), QSize(850, 600));
    app.resize(849, 900);
    EXPECT_EQ(app.width(), 850);
}

TEST_F(AppTest, SidebarStays220WideWithALongPageName) {
    App app;
    auto* button = new StyledButton(QString(200, QChar('W')), App::sidebar_item_look(false),
                                    app.page_listbox);
    pack(app.page_listbox, button, Pack().fill());
    app.show();
    QApplication::processEvents();
    EXPECT_EQ(app.sidebar->width(), Theme::SIDEBAR_WIDTH);
    EXPECT_EQ(app.width(), 960);
    EXPECT_EQ(app.right_container->x(), Theme::SIDEBAR_WIDTH);
    app.resize(850, 600);
    QApplication::processEvents();
    EXPECT_EQ(app.sidebar->width(), Theme::SIDEBAR_WIDTH);
}

TEST_F(AppTest, EmptyStateTwiceLeavesOnePrompt) {
    App app;
    app._build_empty_state();
    app._build_empty_state();
    EXPECT_EQ(prompts(app).size(), 1);
    EXPECT_EQ(app.right_panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(AppTest, RestylersReadOnlyTheirOwnFlagAndAreStable) {
    App app;
    const QString inactive = app._scraper_btn->styleSheet();
    app._kym_active = true;
    app._update_kym_btn();
    const QString active = app._kym_btn->styleSheet();
    app._update_kym_btn();
    EXPECT_EQ(app._kym_btn->styleSheet(), active);
    EXPECT_NE(active, inactive);
    EXPECT_EQ(app._kym_btn->look().fill, Theme::SIDEBAR_ITEM_ACTIVE);
    EXPECT_EQ(app._kym_btn->look().text_color, Theme::ACCENT_BLUE);
    EXPECT_EQ(app._kym_btn->look().hover, Theme::SIDEBAR_ITEM_HOVER);
    EXPECT_EQ(app._kym_btn->height(), 34);
    app._update_scraper_btn();
    app._update_yt_btn();
    EXPECT_EQ(app._scraper_btn->styleSheet(), inactive);
    EXPECT_EQ(app._yt_btn->styleSheet(), inactive);
    app._kym_active = false;
    app._update_kym_btn();
    EXPECT_EQ(app._kym_btn->styleSheet(), inactive);
}

TEST_F(AppTest, TextMarkWhenTheLogoIsMissing) {
    TempDir empty;
    seams::set_assets_dir(empty.path());
    App app;
    EXPECT_EQ(app.logo_label->text(), "LKS");
    EXPECT_TRUE(app.logo_label->pixmap().isNull());
    EXPECT_TRUE(app.logo_label->styleSheet().contains(Theme::ACCENT_BLUE));
    EXPECT_TRUE(app.windowIcon().isNull());
    EXPECT_EQ(app.sidebar->width(), Theme::SIDEBAR_WIDTH);
}

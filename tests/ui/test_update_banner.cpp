// The update banner: the version-check worker against a fake backend, the banner's colour,
// text and buttons, and "Dismiss" giving its room back to the right panel.
#include <QAbstractButton>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "core/config.h"
#include "core/db.h"
#include "core/seams.h"
#include "core/updater.h"
#include "tests/support/fake_server.h"
#include "tests/support/test_env.h"
#include "tests/ui/ui_expect.h"
#include "tests/ui/ui_support.h"
#include "ui/app.h"
#include "ui/pages/page_list_box.h"
#include "ui/pages/update_banner.h"
#include "ui/scrapers/content_source.h"
#include "ui/theme.h"
#include "ui/widgets/styled_button.h"

using namespace larkspire;
using namespace larkspire::testsupport;

namespace {

// Both helpers search below the banner by object name and return nullptr when the current banner
// has no such child, which the case table uses to tell which buttons exist.
QLabel* banner_text(App& app) { return app._update_banner->findChild<QLabel*>("banner_text"); }
StyledButton* banner_button(App& app, const char* name) {
    return app._update_banner->findChild<StyledButton*>(name);
}

// Members are built in declaration order, so the temporary home and the database exist before App
// is built, and App is destroyed first; open_link is replaced so that each Download click appends
// its url to opened.
class BannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.open_link = [this](const std::string& url) { opened.push_back(url); };
        app.show();
        pump(20);
    }
    TempHome home;
    ReadyDatabase database{false};
    App app;
    std::vector<std::string> opened;
};

// Fills UpdateInfo by position in the order available, force, version, message, url.
updater::UpdateInfo info(bool available, bool force, std::optional<std::string> version,
                         std::optional<std::string> message, std::optional<std::string> url) {
    return {available, force, std::move(version), std::move(message), std::move(url)};
}

}  // namespace

TEST_F(BannerTest, ColourTextAndButtonsFollowTheAnswer) {
    struct Case {
        updater::UpdateInfo info;
        const char* color;
        QString text;
        bool dismiss, download;
    };
    const QString dash = QString::fromUtf8(" \u2014 ");
    // Rules the table checks: force makes it red even when available is false; only an offered
    // update has Dismiss; Download needs a non-empty url; a non-empty message follows an em dash;
    // a missing version leaves a bare "v".
    const std::vector<Case> cases = {
        {info(false, true, "2.0.0", "", "https://dl.example/a"), Theme::ACCENT_RED,
         "Critical update required (v2.0.0)", false, true},
        {info(true, true, "2.0.0", "Security fix", std::nullopt), Theme::ACCENT_RED,
         "Critical update required (v2.0.0)" + dash + "Security fix", false, false},
        {info(true, false, "1.2.0", "", "https://dl.example/b"), Theme::ACCENT_BLUE,
         "Update available: v1.2.0", true, true},
        {info(true, false, "1.2.0", "Faster uploads", "https://dl.example/b"), Theme::ACCENT_BLUE,
         "Update available: v1.2.0" + dash + "Faster uploads", true, true},
        {info(true, false, "1.2.0", std::nullopt, ""), Theme::ACCENT_BLUE, "Update available: v1.2.0", true, false},
        {info(true, false, std::nullopt, std::nullopt, std::nullopt), Theme::ACCENT_BLUE, "Update available: v",
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // One App serves every case, so each call must rebuild the banner's children; a button
        // left over from an earlier case would fail the nullptr checks.
        app._show_update_banner(c.info);
        pump(10);
        ASSERT_TRUE(app._update_banner->isVisible());
        EXPECT_EQ(app._update_banner->property("banner_color").toString(), c.color);
        EXPECT_TRUE(app._update_banner->styleSheet().contains(c.color));
        ASSERT_NE(banner_text(app), nullptr);
        EXPECT_EQ(banner_text(app)->text(), c.text);
        StyledButton* dismiss = banner_button(app, "banner_dismiss");
        StyledButton* download = banner_button(app, "banner_download");
        EXPECT_EQ(dismiss != nullptr, c.dismiss);
        EXPECT_EQ(download != nullptr, c.download);
        if (download) {
            EXPECT_EQ(download->text(), "Download");
            EXPECT_EQ(download->look().text_color, c.color);
            EXPECT_EQ(download->size(), QSize(90, 28));
        }
        if (dismiss) {
            EXPECT_EQ(dismiss->text(), "Dismiss");
            EXPECT_EQ(dismiss->size(), QSize(70, 28));
        }
        // Right edge: "Download" rightmost, "Dismiss" left of it.
        QWidget* inner = app._update_banner->findChild<QWidget*>("banner_inner");
        // right() is x + width - 1, so the rightmost button ends on the inner widget's last
        // column.
        QWidget* rightmost = download ? static_cast<QWidget*>(download) : dismiss;
        if (rightmost) {
            EXPECT_EQ(rightmost->geometry().right(), inner->width() - 1);
        }
        if (download && dismiss) {
            // For example, if Dismiss ends at column 100, Download starts at 109, leaving columns
            // 101 to 108 as an 8-pixel gap.
            EXPECT_EQ(dismiss->geometry().right() + 8, download->geometry().left() - 1);
        }
    }
}

TEST_F(BannerTest, DownloadOpensTheLinkEachTimeAndTheBannerStays) {
    app._show_update_banner(info(true, false, "1.2.0", "", "https://dl.example/x"));
    // Two clicks must record the same url twice, and the banner stays up.
    banner_button(app, "banner_download")->click();
    banner_button(app, "banner_download")->click();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://dl.example/x", "https://dl.example/x"}));
    EXPECT_TRUE(app._update_banner->isVisible());
}

TEST_F(BannerTest, DismissGivesTheRoomBackToTheRightPanel) {
    app._show_update_banner(info(true, false, "1.2.0", "", "https://dl.example/x"));
    pump(20);
    const int banner_height = app._update_banner->height();
    // Taller than the 28-pixel buttons, and the right panel starts directly below it.
    EXPECT_GT(banner_height, 28);
    EXPECT_EQ(app.right_scroll->y(), banner_height);

    banner_button(app, "banner_dismiss")->click();
    pump(20);
    EXPECT_FALSE(app._update_banner->isVisible());
    EXPECT_EQ(app.right_scroll->y(), 0);
    EXPECT_EQ(app.right_scroll->height(), app.right_container->height());

    // Selecting a page and rebuilding the empty state must not bring a dismissed banner back.
    const auto id = db::add_page("Alpha", "1", "t");
    app._select_page(*db::get_page(id));
    app._build_empty_state();
    pump(20);
    EXPECT_FALSE(app._update_banner->isVisible());
}

// "Dismiss" pressed by the keyboard hands the focus to the first control of the panel below,
// whatever the panel shows; the banner's place is no Tab stop once it is gone.
TEST_F(BannerTest, DismissByKeyboardPutsTheFocusOnThePanelsFirstControl) {
    const auto id = db::add_page("Alpha", "1", "t");
    struct Case {
        const char* panel;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"settings panel", [&] { app._select_page(*db::get_page(id)); }},
        {"source panel", [&] { app.show_source(ContentSource::reddit()); }},
    };
    app.activateWindow();
    // Keyboard focus moves only inside the active window, so the window is made active before any
    // key is sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        c.show();
        app._show_update_banner(info(true, false, "1.2.0", "", "https://dl.example/x"));
        pump(20);
        banner_button(app, "banner_dismiss")->setFocus(Qt::TabFocusReason);
        // Space on the focused Dismiss button presses it, the same as a keyboard user would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        pump(20);
        ASSERT_FALSE(app._update_banner->isVisible());
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        EXPECT_TRUE(app.right_panel->isAncestorOf(focused)) << focused->metaObject()->className();
        // The first: Shift+Tab goes back to the sidebar's last button.
        QTest::keyClick(focused, Qt::Key_Backtab);
        auto* back = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->text(), "Remove Page");
    }
}

TEST_F(BannerTest, TabFollowsTheScreenThroughABannerShownAfterThePanel) {
    struct Case {
        const char* name;
        updater::UpdateInfo update;
    };
    const Case cases[] = {
        {"offered", info(true, false, "1.2.0", "", "https://dl.example/x")},
        {"required", info(false, true, "2.0.0", "", "https://dl.example/x")},
    };
    app.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app));
    const auto id = db::add_page("Alpha", "1", "t");
    app._refresh_page_list();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clicking the page's button in the list selects it, so the settings panel is built before
        // the banner arrives.
        QTest::mouseClick(app.page_listbox->findChild<StyledButton*>(), Qt::LeftButton);
        ASSERT_EQ(app.selected_page->id, id);
        // The version check's answer comes when the panel stands.
        app._show_update_banner(c.update);
        expect_tab_follows_screen(app);
    }
}

TEST_F(BannerTest, ALongMessageWrapsWholeWithTheButtonsInView) {
    const std::string message =
        "The way pages connect to Facebook has changed; please update now to keep scheduling your "
        "posts, or every batch planned from this version will be refused by the Graph API until "
        "you install the new release from the download page.";
    // Each of the two window sizes is tried with both a required and an offered banner.
    for (const QSize size : {QSize(960, 700), QSize(850, 600)}) {
        for (const bool required : {true, false}) {
            SCOPED_TRACE(std::to_string(size.width()) + (required ? " required" : " offered"));
            app.resize(size);
            app._show_update_banner(info(!required, required, "2.0.0", message, "https://dl.example/x"));
            pump(20);
            QLabel* label = banner_text(app);
            ASSERT_TRUE(label);

            // The whole announcement fits the label at its width, on more than one line.
            const QRect text_box = label->contentsRect();
            // The text box is laid out at the label's width in a 10000-pixel-tall box, so its
            // height is what a full word-wrapped layout needs.
            const QRect needed = label->fontMetrics().boundingRect(
                QRect(0, 0, text_box.width(), 10000), Qt::TextWordWrap, label->text());
            EXPECT_LE(needed.height(), text_box.height());
            EXPECT_GT(needed.height(), label->fontMetrics().lineSpacing());

            // Drawn: white text reaches down to a second line.
            const QImage drawn = app._update_banner->grab().toImage();
            const QRect in_banner(label->mapTo(app._update_banner, QPoint(0, 0)), label->size());
            int lowest_text_row = -1;
            for (int y = in_banner.top(); y <= in_banner.bottom(); ++y) {
                for (int x = in_banner.left(); x <= in_banner.right(); ++x) {
                    // Pixels with lightness above 200 count as the white text, and the lowest such
                    // row must lie at least one line spacing below the label's top, so a second
                    // line was drawn.
                    if (drawn.pixelColor(x, y).lightness() > 200) lowest_text_row = y;
                }
            }
            EXPECT_GE(lowest_text_row - in_banner.top(), label->fontMetrics().lineSpacing());

            // The buttons stay whole inside the banner, right of the text.
            for (const char* name : {"banner_download", "banner_dismiss"}) {
                StyledButton* button = banner_button(app, name);
                if (!button) continue;
                const QRect r(button->mapTo(app._update_banner, QPoint(0, 0)), button->size());
                EXPECT_TRUE(app._update_banner->rect().contains(r)) << name;
                EXPECT_TRUE(button->isVisible()) << name;
                // Each existing button must sit whole inside the banner and start right of the
                // label's last column.
                EXPECT_LT(in_banner.right(), r.left()) << name;
            }
        }
    }
}

// At the smallest window a long announcement keeps to a few lines of the banner, wrapped whole
// in the room left of the buttons; the rest is read by scrolling inside the banner.
TEST_F(BannerTest, ALongAnnouncementKeepsToAFewLinesAndScrollsInsideTheBanner) {
    const QString sentence =
        "Scheduling through the Graph API changes with this release, so please update now. ";
    struct Case {
        const char* name;
        QString message;
    };
    const std::vector<Case> cases = {
        {"about 2,900 characters", sentence.repeated(35)},
        {"about 6,800 characters", sentence.repeated(82)},
        {"a link without blanks", "Get it at https://dl.example/" + QString("release-2.0.0/").repeated(30)},
    };
    app.resize(850, 600);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app._show_update_banner(info(false, true, "2.0.0", c.message.toStdString(), "https://dl.example/x"));
        pump(20);
        QLabel* label = banner_text(app);
        ASSERT_TRUE(label);
        const int line = label->fontMetrics().height();
        // The right panel keeps at least 200 pixels, and the banner stays within 16 pixels plus
        // six lines; at a 17-pixel line that is 118.
        EXPECT_GE(app.right_scroll->height(), 200);
        EXPECT_LE(app._update_banner->height(), 16 + 6 * line);

        // Its lines hold the whole text, each inside the room left of "Download".
        EXPECT_GE(label->contentsRect().height(), every_line_height(label));
        const int download_left =
            banner_button(app, "banner_download")->mapTo(app._update_banner, QPoint(0, 0)).x();
        EXPECT_LT(label->mapTo(app._update_banner, QPoint(label->width(), 0)).x(), download_left);

        // Scrolled to its end, the banner shows the last line.
        QRect shown = app._update_banner->rect();
        // Walks from the label's parent up to the banner, scrolls each scroll area it passes to
        // the bottom, and takes that area's viewport as the part of the banner that is shown.
        for (QWidget* w = label->parentWidget(); w != app._update_banner; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                shown = QRect(area->viewport()->mapTo(app._update_banner, QPoint(0, 0)),
                              area->viewport()->size());
            }
        }
        pump(10);
        const QRect r(label->mapTo(app._update_banner, QPoint(0, 0)), label->size());
        EXPECT_TRUE(shown.contains(QPoint(r.left(), r.bottom())));
        const QImage drawn = app._update_banner->grab().toImage();
        bool ink = false;
        // Only the label's last line height is scanned, so light pixels there show that its last
        // line is drawn inside the shown area.
        for (int y = r.bottom() - line + 1; y <= r.bottom() && !ink; ++y) {
            for (int x = r.left(); x <= r.right() && !ink; ++x)
                ink = drawn.pixelColor(x, y).lightness() > 200;
        }
        EXPECT_TRUE(ink);
    }
}

// The worker started by the layout, against the backend's version answer.
struct VersionCase {
    const char* name;
    const char* body;
    const char* expected_color;  // nullptr: no banner
};
// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }
class VersionCheckTest : public ::testing::TestWithParam<VersionCase> {};

// The backend url is set before App is built, since the layout starts the version worker; exactly
// one request must arrive, and then a banner of the expected colour or, after 200 ms of pumping,
// none.
TEST_P(VersionCheckTest, TheLayoutsWorkerShowsTheBannerOnlyForAnUpdate) {
    const auto [name, body, expected_color] = GetParam();
    TempHome home;
    ReadyDatabase database{true};
    FakeServer server;
    trust_test_ca();
    endpoints().backend_url = server.base_url();
    server.on("GET", "/version", [body = std::string(body)](const RecordedRequest&, httplib::Response& res) {
        res.set_content(body, "application/json");
    });
    App app;
    app.show();
    ASSERT_TRUE(wait_until([&] { return server.request_count() == 1; }));
    if (expected_color) {
        ASSERT_TRUE(wait_until([&] { return app._update_banner->isVisible(); }));
        EXPECT_EQ(app._update_banner->property("banner_color").toString(), expected_color);
    } else {
        pump(200);
        EXPECT_FALSE(app._update_banner->isVisible());
    }
}

// A minimum version above the latest still gives red, and a body that is not JSON gives no banner;
// the generator names each test after its case, such as
// Answers/VersionCheckTest.TheLayoutsWorkerShowsTheBannerOnlyForAnUpdate/Offered.
INSTANTIATE_TEST_SUITE_P(
    Answers, VersionCheckTest,
    ::testing::Values(VersionCase{"Current", R"({"latest_version": "1.0.0"})", nullptr},
                      VersionCase{"Offered", R"({"latest_version": "1.2.0", "message": "New"})", Theme::ACCENT_BLUE},
                      VersionCase{"Required", R"({"latest_version": "1.0.0", "min_version": "1.1.0"})",
                                  Theme::ACCENT_RED},
                      VersionCase{"Unreadable", "not json", nullptr}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

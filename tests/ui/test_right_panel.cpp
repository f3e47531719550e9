// The right-hand side as the user meets it: every panel opens at its top, a long page name
// never makes the panel wider than its view, and option-menu lists hover in their colour.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "core/db.h"
#include "tests/support/test_env.h"
#include "tests/ui/ui_support.h"
#include "ui/app.h"

using namespace larkspire;
using namespace larkspire::testsupport;

namespace {

class RightPanelTest : public ::testing::Test {
protected:
    // The window as the user has it: shown, active, at `size`. The token check fails at once,
    // so the settings panel shows its widest header ("Token Expired" and Reconnect).
    void start(QSize size = QSize(960, 700)) {
        app = std::make_unique<App>();
        app->resize(size);
        app->show();
        app->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
    }

    StyledButton* page_button(const QString& label) {
        for (auto* b : app->page_listbox->findChildren<StyledButton*>(Qt::FindDirectChildrenOnly)) {
            if (b->text() == label) return b;
        }
        return nullptr;
    }
    void click(QWidget* w) {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        pump(30);
    }
    QScrollBar* panel_bar() { return app->_right_scroll->verticalScrollBar(); }
    QScrollBar* list_bar() { return app->_page_list_scroll->verticalScrollBar(); }
    QWidget* view() { return app->_right_scroll->viewport(); }

    // Where `w` lies in the right-hand view.
    QRect in_view(QWidget* w) { return QRect(w->mapTo(view(), QPoint(0, 0)), w->size()); }

    TempHome home;
    ReadyDatabase database;
    std::unique_ptr<App> app;
};

std::string colour_at(const QImage& image, QPoint at) { return image.pixelColor(at).name().toStdString(); }

// The user has worked at the bottom of the shown panel: scrolled down, the last control focused.
void work_at_the_bottom(App& app) {
    QWidget* last = nullptr;
    for (auto* w : app.right_panel->findChildren<QWidget*>()) {
        if (w->isVisible() && w->focusPolicy() != Qt::NoFocus) last = w;
    }
    if (last) {
        last->setFocus();
        app._right_scroll->ensureWidgetVisible(last);
    }
    app._right_scroll->verticalScrollBar()->setValue(app._right_scroll->verticalScrollBar()->maximum());
}

}  // namespace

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
        {"Reddit Scraper", [&] { return app->_scraper_btn.data(); }},
        {"Know Your Meme Scraper", [&] { return app->_kym_btn.data(); }},
        {"YouTube Shorts Scraper", [&] { return app->_yt_btn.data(); }},
        {"a page after a tool", [&] { return page_button("Bravo"); }},
    };
    for (const Step& step : steps) {
        work_at_the_bottom(*app);
        click(step.button());
        EXPECT_EQ(panel_bar()->value(), 0) << step.what;
        // The first widget of the panel (the header) is in view.
        QWidget* first = app->right_panel->layout()->itemAt(0)->widget();
        ASSERT_TRUE(first) << step.what;
        EXPECT_GE(in_view(first).top(), 0) << step.what;
    }
    // The settings panel is taller than the view: opening it at the top was not a given.
    EXPECT_GT(panel_bar()->maximum(), 0);
}

TEST_F(RightPanelTest, PickingAPageLeavesThePageListWhereItWas) {
    for (int i = 0; i < 30; ++i) db::add_page(QStringLiteral("Page %1").arg(i, 2, 10, QChar('0')).toStdString(), std::to_string(i), "t");
    start(QSize(850, 600));
    ASSERT_GT(list_bar()->maximum(), 0);

    click(page_button("Page 00"));
    EXPECT_EQ(list_bar()->value(), 0);

    list_bar()->setValue(list_bar()->maximum() / 2);
    const int middle = list_bar()->value();
    StyledButton* shown = nullptr;
    for (auto* b : app->page_listbox->findChildren<StyledButton*>(Qt::FindDirectChildrenOnly)) {
        const QPoint top = b->mapTo(app->_page_list_scroll->viewport(), QPoint(0, 0));
        if (!shown && top.y() >= 0) shown = b;
    }
    ASSERT_TRUE(shown);
    const QString label = shown->text();
    click(shown);
    EXPECT_EQ(list_bar()->value(), middle);
    EXPECT_EQ(app->selected_page->name, label.toStdString());
}

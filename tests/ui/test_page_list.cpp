// The sidebar's page list: order, labels, marking, selecting the stored row, removing pages.
#include <QLabel>
#include <gtest/gtest.h>

#include "core/browser.h"
#include "core/db.h"
#include "tests/support/test_env.h"
#include "tests/ui/ui_support.h"
#include "ui/app.h"
#include "ui/connect_dialog.h"

using namespace larkspire;
using namespace larkspire::testsupport;

namespace {

struct Question {
    QString title, message;
};

class PageListTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.ask_yes_no = [this](const QString& title, const QString& message) {
            questions.push_back({title, message});
            return answer;
        };
    }

    QList<StyledButton*> buttons() {
        return app.page_listbox->findChildren<StyledButton*>(Qt::FindDirectChildrenOnly);
    }
    QStringList labels() {
        QStringList out;
        for (auto* b : buttons()) out << b->text();
        return out;
    }
    StyledButton* button_named(const QString& label) {
        for (auto* b : buttons()) {
            if (b->text() == label) return b;
        }
        return nullptr;
    }
    bool shows_empty_state() { return app.right_panel->findChild<QLabel*>("empty_state") != nullptr; }

    TempHome home;
    ReadyDatabase database;
    App app;
    std::vector<Question> questions;
    bool answer = false;
};

}  // namespace

TEST_F(PageListTest, AnEmptyDatabaseGivesAnEmptyListAndRemoveDoesNothing) {
    EXPECT_TRUE(buttons().isEmpty());
    app._remove_page();
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(shows_empty_state());
}

TEST_F(PageListTest, ListsPagesByNameWithLongNamesCut) {
    db::add_page("Charlie", "3", "t");
    db::add_page("Alpha", "1", "t");
    db::add_page(std::string(22, 'B'), "2", "t");                      // 22 characters: whole
    db::add_page("Bz" + std::string(21, 'x'), "4", "t");                // 23 characters: cut
    db::add_page("D\u00e9j\u00e0 vu \U0001F600 memes and more!!", "5", "t");  // 26 code points
    app._refresh_page_list();
    EXPECT_EQ(labels(), (QStringList{"Alpha", QString(22, 'B'), "Bz" + QString(18, 'x') + "...", "Charlie",
                                     QString::fromUtf8("D\u00e9j\u00e0 vu \U0001F600 memes and ...")}));
    for (auto* b : buttons()) {
        EXPECT_EQ(b->look(), App::sidebar_item_look(false)) << b->text().toStdString();
        EXPECT_EQ(b->height(), 34);
    }
}

TEST_F(PageListTest, PressingAButtonSelectsTheStoredRowAndMarksIt) {
    const auto alpha = db::add_page("Alpha", "1", "t");
    const auto bravo = db::add_page("Bravo", "2", "t");
    app._refresh_page_list();
    app._kym_active = true;
    app._update_kym_btn();

    // Stored after the list was built: the press reads it anew.
    db::update_page(bravo, {{"image_folder", std::string("/media/bravo")}});
    button_named("Bravo")->click();
    ASSERT_TRUE(app.selected_page);
    EXPECT_EQ(app.selected_page->id, bravo);
    EXPECT_EQ(app.selected_page->image_folder, "/media/bravo");
    EXPECT_FALSE(app._kym_active);
    EXPECT_EQ(app._kym_btn->look().fill, QString("transparent"));

    ASSERT_EQ(labels(), (QStringList{"Alpha", "Bravo"}));
    EXPECT_EQ(button_named("Bravo")->look(), App::sidebar_item_look(true));
    EXPECT_EQ(button_named("Alpha")->look(), App::sidebar_item_look(false));
    EXPECT_EQ(App::sidebar_item_look(true).fill, Theme::SIDEBAR_ITEM_ACTIVE);
    EXPECT_EQ(App::sidebar_item_look(true).text_color, Theme::ACCENT_BLUE);
    EXPECT_EQ(App::sidebar_item_look(true).font, (FontSpec{Theme::FONT_FAMILY, 12, true}));

    // A button whose row is gone does nothing.
    StyledButton* stale = button_named("Alpha");
    db::delete_page(alpha);
    stale->click();
    EXPECT_EQ(app.selected_page->id, bravo);
}

TEST_F(PageListTest, RemoveAsksFirstAndDeletesOnlyOnYes) {
    const auto keep = db::add_page("Keep", "1", "t");
    const auto gone = db::add_page("Old Page", "2", "t");
    db::log_post(gone, "a.jpg", "hi", "2030-01-01T11:45:00+00:00", "p1");
    app._refresh_page_list();
    button_named("Old Page")->click();

    answer = false;
    app._remove_page();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "Remove Page");
    EXPECT_EQ(questions[0].message, "Remove 'Old Page'?\nThis deletes the page config and all post logs.");
    EXPECT_TRUE(db::get_page(gone));
    EXPECT_EQ(db::get_post_log(gone).size(), 1u);
    EXPECT_EQ(app.selected_page->id, gone);
    EXPECT_EQ(labels(), (QStringList{"Keep", "Old Page"}));

    answer = true;
    app._remove_page();
    EXPECT_FALSE(db::get_page(gone));
    EXPECT_TRUE(db::get_post_log(gone).empty());
    EXPECT_TRUE(db::get_page(keep));
    EXPECT_FALSE(app.selected_page);
    EXPECT_EQ(labels(), QStringList{"Keep"});
    EXPECT_EQ(button_named("Keep")->look(), App::sidebar_item_look(false));
    pump();
    EXPECT_TRUE(shows_empty_state());
}

TEST_F(PageListTest, TheMessageNamesTheWholePageName) {
    const std::string name = "A page with a rather long name of forty";
    db::add_page(name, "1", "t");
    app._refresh_page_list();
    buttons()[0]->click();
    app._remove_page();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].message.startsWith("Remove '" + QString::fromStdString(name) + "'?\n"));
}

TEST_F(PageListTest, AddPageOpensTheConnectDialogOverTheWindow) {
    app.show();
    const auto alpha = db::add_page("Alpha", "1", "t");
    app._refresh_page_list();
    app._select_page(*db::get_page(alpha));
    app._add_page_btn->click();
    auto* dialog = app.findChild<ConnectFacebookDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // Pages added meanwhile show after the completion callback; the selection stays marked.
    db::add_page("Bravo", "2", "t");
    dialog->on_save();
    EXPECT_EQ(labels(), (QStringList{"Alpha", "Bravo"}));
    EXPECT_EQ(button_named("Alpha")->look(), App::sidebar_item_look(true));
    EXPECT_EQ(app.selected_page->id, alpha);
    dialog->close();
    pump();
}

TEST_F(PageListTest, OpenLinkUsesTheSharedBrowserOpener) {
    std::vector<std::string> opened;
    browser::testing::set_opener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    app.open_link("https://example.com/download");
    app.open_link("file:///etc/passwd");
    browser::testing::set_opener({});
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/download"});
}

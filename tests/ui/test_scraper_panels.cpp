// The three content-source panels: layout and navigation, runs with progress and cancel, and
// the assign card, against the fake sites over HTTPS.
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QTest>
#include <cmath>
#include <map>
#include <set>

#include "core/errors.h"
#include "tests/ui/scraper_panel_fixture.h"
#include "tests/ui/spoken.h"
#include "tests/ui/ui_expect.h"
#include "tests/ui/ui_support.h"

using namespace larkspire;
using namespace larkspire::testsupport;
namespace fs = std::filesystem;

namespace {

// Drives the Reddit, meme and Shorts source panels through the app fixture. Each test switches
// panels with show_source, fills a panel's fields, starts a run with start_reddit and waits on
// run_ended, then checks widget texts, colours, database rows and the files written under
// folder(). Gates keyed by request path hold a listing or image request open, so a test can
// cancel, switch panels or drop the window while a run is under way. StateRecorder snapshots
// status, colour, bar and percentage after each panel update, and Spoken collects what is
// announced to a screen reader. The helpers here return a menu's item texts in index order, the
// widgets placed in a layout, and the texts of labels.
QStringList items_of(const QComboBox* menu) {
    QStringList items;
    for (int i = 0; i < menu->count(); ++i) items << menu->itemText(i);
    return items;
}

// The texts of the labels directly inside `w`, in placement order of the layout.
QList<QWidget*> placed_children(QWidget* w) {
    // Walks the widget's own layout items in order and keeps only widget items. Spacers and nested
    // layouts are skipped, and a child that exists but was never added to the layout, as the
    // hidden assign card is, is left out. The widget must have a layout, since layout() is
    // dereferenced without a check.
    QList<QWidget*> out;
    for (int i = 0; i < w->layout()->count(); ++i) {
        if (QWidget* child = w->layout()->itemAt(i)->widget()) out << child;
    }
    return out;
}

// True when the label draws its text as typed, markup included, rather than as rich text.
bool shown_as_typed(QLabel* label) {
    // Polishing first applies the style, so sizeHint and fontMetrics use the final font. A label
    // that rendered the markup would drop tags such as <b> and hint narrower than the raw text's
    // advance. A hint at least as wide as the raw string therefore means the tags are drawn as
    // characters.
    label->ensurePolished();
    return label->sizeHint().width() >= label->fontMetrics().horizontalAdvance(label->text());
}

// findChildren searches at any depth, so the title and hint labels nested inside a card's own
// containers are found, not only direct children.
QStringList label_texts(QWidget* w) {
    QStringList texts;
    for (auto* label : w->findChildren<QLabel*>()) texts << label->text();
    return texts;
}

}  // namespace

// ---- Layout and navigation ----

TEST_F(ScraperPanelTest, RedditPanelFieldsTextsAndOrder) {
    // This domain reappears in the source field's placeholder checked below.
    endpoints().reddit_domain = "reddit.example";
    // A page is selected beforehand so the test can show that opening a source panel clears the
    // selection.
    app->selected_page = db::PageRecord{};
    app->show_source(ContentSource::reddit());
    EXPECT_FALSE(app->selected_page);
    EXPECT_TRUE(app->source_row(ContentSource::reddit()).active);
    EXPECT_FALSE(app->source_row(ContentSource::memes()).active);
    EXPECT_FALSE(app->source_row(ContentSource::shorts()).active);
    // The active source's tool button uses the accent colour and the other two use the secondary
    // text colour; the same rule is checked again for memes and Shorts later.
    EXPECT_EQ(app->source_row(ContentSource::reddit()).tool_button->look().text_color, Theme::ACCENT_BLUE);
    EXPECT_EQ(app->source_row(ContentSource::memes()).tool_button->look().text_color, Theme::TEXT_SECONDARY);
    EXPECT_EQ(app->source_row(ContentSource::shorts()).tool_button->look().text_color, Theme::TEXT_SECONDARY);

    EXPECT_EQ(reddit_panel()->source_var->text(), "");
    EXPECT_EQ(reddit_panel()->source_var->placeholderText(), "e.g. pugs, reddit.example/r/memes, r/funny");
    EXPECT_EQ(reddit_panel()->source_var->width(), 420);
    EXPECT_EQ(items_of(reddit_panel()->filter_var),
              (QStringList{"Top All Time", "Top This Year", "Top This Month", "Top This Week", "Hot", "New"}));
    EXPECT_EQ(reddit_panel()->filter_var->currentText(), "Top All Time");
    EXPECT_EQ(reddit_panel()->filter_var->width(), 180);
    EXPECT_EQ(reddit_panel()->count_var->text(), "200");
    EXPECT_EQ(reddit_panel()->count_var->width(), 80);
    EXPECT_TRUE(reddit_panel()->captions_var->isChecked());
    EXPECT_EQ(reddit_panel()->captions_var->text(), "Save Reddit post titles as captions");
    EXPECT_EQ(reddit_panel()->folder_var->text(), "");
    EXPECT_EQ(reddit_panel()->folder_var->placeholderText(), "Auto-generated from subreddit name");
    EXPECT_EQ(reddit_panel()->progress_label->text(), "Ready to scrape");
    EXPECT_EQ(reddit_panel()->progress_label->color(), Theme::TEXT_SECONDARY);
    EXPECT_EQ(reddit_panel()->pct_label->text(), "");
    EXPECT_EQ(reddit_panel()->pct_label->color(), Theme::ACCENT_BLUE);
    EXPECT_EQ(reddit_panel()->progress_bar->value(), 0);
    EXPECT_EQ(reddit_panel()->progress_bar->height(), Theme::PROGRESS_HEIGHT);
    EXPECT_EQ(reddit_panel()->action_btn->text(), "Scrape Images");
    EXPECT_TRUE(reddit_panel()->action_btn->isEnabled());
    EXPECT_EQ(reddit_panel()->action_btn->width(), 160);
    EXPECT_EQ(reddit_panel()->cancel_btn->text(), "Cancel");
    EXPECT_FALSE(reddit_panel()->cancel_btn->isEnabled());
    EXPECT_EQ(reddit_panel()->cancel_btn->width(), 100);
    EXPECT_TRUE(reddit_panel()->assign_card->isHidden());
    // dropdown and page_var are two names for one combo box, so checks may use either.
    EXPECT_EQ(reddit_panel()->assign_card->dropdown, reddit_panel()->assign_card->page_var);
    // With no pages in the database the menu holds one placeholder entry while page_ids stays
    // empty, so the placeholder maps to no page id.
    EXPECT_EQ(items_of(reddit_panel()->assign_card->dropdown), QStringList{"No pages yet"});
    EXPECT_EQ(reddit_panel()->assign_card->page_var->currentText(), "No pages yet");
    EXPECT_TRUE(reddit_panel()->assign_card->page_ids.empty());
    EXPECT_EQ(reddit_panel()->assign_card->status_label->text(), "");

    // Placed top to bottom: header, subtitle, four cards, action row, tip; the card unplaced.
    const QList<QWidget*> placed = placed_children(reddit_panel());
    // Eight placed widgets at indices 0 to 7, in the order given above; the assign card already
    // exists as a child but is not in the layout yet.
    ASSERT_EQ(placed.size(), 8);
    EXPECT_EQ(label_texts(placed[0]), QStringList{"Reddit Image Scraper"});
    EXPECT_EQ(qobject_cast<QLabel*>(placed[1])->text(), "Download images from any subreddit");
    EXPECT_TRUE(label_texts(placed[2]).contains("Subreddit"));
    EXPECT_TRUE(label_texts(placed[2]).contains("Paste a subreddit URL or just type the name"));
    EXPECT_TRUE(label_texts(placed[3]).contains("Settings"));
    EXPECT_TRUE(label_texts(placed[3]).contains("Sort by:"));
    EXPECT_TRUE(label_texts(placed[3]).contains("(up to 1,000)"));
    EXPECT_TRUE(label_texts(placed[3]).contains("(saved as captions.txt)"));
    EXPECT_TRUE(label_texts(placed[4]).contains("Leave blank to auto-save to Desktop/<subreddit>/"));
    EXPECT_TRUE(label_texts(placed[5]).contains("Progress"));
    // The action row is a plain container with no label text, so it is identified by holding the
    // action button.
    EXPECT_TRUE(placed[6]->isAncestorOf(reddit_panel()->action_btn));
    EXPECT_EQ(qobject_cast<QLabel*>(placed[7])->text(),
              "Tip: With captions enabled, set your page's caption mode to \"From captions.txt\" to use Reddit "
              "titles as post captions.");
    // The card is a child of the panel but not a layout item until a run shows it.
    EXPECT_FALSE(placed.contains(static_cast<QWidget*>(reddit_panel()->assign_card)));
    EXPECT_TRUE(label_texts(reddit_panel()->assign_card).contains("Use as Media Folder"));
    EXPECT_TRUE(label_texts(reddit_panel()->assign_card)
                    .contains("Assign this folder to a page so you can schedule these images."));
}

// show_source builds a new panel each time, so edits made before switching away are not carried
// over and the defaults return.
TEST_F(ScraperPanelTest, ShowingAgainStartsFromTheDefaults) {
    app->show_source(ContentSource::reddit());
    reddit_panel()->source_var->setText("pics");
    reddit_panel()->filter_var->setCurrentText("New");
    reddit_panel()->count_var->setText("7");
    reddit_panel()->captions_var->setChecked(false);
    reddit_panel()->folder_var->setText("/somewhere");
    app->show_source(ContentSource::shorts());
    app->show_source(ContentSource::reddit());
    // Pending events are processed so that only the rebuilt panel's widgets remain under
    // right_panel when they are counted below.
    QApplication::processEvents();
    EXPECT_EQ(reddit_panel()->source_var->text(), "");
    EXPECT_EQ(reddit_panel()->filter_var->currentText(), "Top All Time");
    EXPECT_EQ(reddit_panel()->count_var->text(), "200");
    EXPECT_TRUE(reddit_panel()->captions_var->isChecked());
    EXPECT_EQ(reddit_panel()->folder_var->text(), "");
    // Only the new panel's widgets remain.
    EXPECT_EQ(app->right_panel->findChildren<QLineEdit*>().size(), 3);
}

// Checks the memes and Shorts panels only in the texts, defaults and layout places where they
// differ from the Reddit panel.
TEST_F(ScraperPanelTest, TheOtherMembersDifferOnlyWhereTheirTableSays) {
    // The YouTube domain appears in the Shorts channel placeholder.
    endpoints().youtube_domain = "video.example";
    app->show_source(ContentSource::memes());
    EXPECT_TRUE(app->source_row(ContentSource::memes()).active);
    EXPECT_FALSE(app->source_row(ContentSource::reddit()).active);
    EXPECT_EQ(app->source_row(ContentSource::memes()).tool_button->look().text_color, Theme::ACCENT_BLUE);
    EXPECT_EQ(app->source_row(ContentSource::reddit()).tool_button->look().text_color, Theme::TEXT_SECONDARY);
    EXPECT_EQ(items_of(memes_panel()->filter_var), (QStringList{"Popular", "Top", "Recent"}));
    EXPECT_EQ(memes_panel()->count_var->text(), "200");
    EXPECT_EQ(memes_panel()->captions_var->text(), "Save meme titles as captions");
    EXPECT_EQ(memes_panel()->folder_var->placeholderText(), "Auto-saved to Desktop/KnowYourMeme/");
    EXPECT_EQ(memes_panel()->action_btn->text(), "Scrape Memes");
    EXPECT_EQ(memes_panel()->progress_label->text(), "Ready to scrape");
    // Without a source card, every later place shifts down by one compared with the Reddit panel:
    // Settings at 2, Save To at 3, the tip at 6.
    QList<QWidget*> placed = placed_children(memes_panel());
    ASSERT_EQ(placed.size(), 7);  // no source card
    EXPECT_EQ(label_texts(placed[0]), QStringList{"Meme Scraper"});
    EXPECT_TRUE(label_texts(placed[2]).contains("Settings"));
    EXPECT_TRUE(label_texts(placed[3]).contains("Leave blank to auto-save to Desktop/KnowYourMeme/"));
    // Index 6 is the memes tip, the last of its seven placed widgets.
    EXPECT_TRUE(qobject_cast<QLabel*>(placed[6])->text().contains("use meme titles"));

    app->show_source(ContentSource::shorts());
    EXPECT_TRUE(app->source_row(ContentSource::shorts()).active);
    EXPECT_FALSE(app->source_row(ContentSource::memes()).active);
    EXPECT_EQ(app->source_row(ContentSource::shorts()).tool_button->look().text_color, Theme::ACCENT_BLUE);
    EXPECT_EQ(app->source_row(ContentSource::memes()).tool_button->look().text_color, Theme::TEXT_SECONDARY);
    EXPECT_EQ(shorts_panel()->source_var->placeholderText(), "e.g. @Tamberlyn, video.example/@Tamberlyn");
    // Shorts defaults to 50, unlike the 200 of the two image sources.
    EXPECT_EQ(shorts_panel()->count_var->text(), "50");
    EXPECT_EQ(shorts_panel()->folder_var->placeholderText(), "Auto-generated from channel name");
    EXPECT_EQ(shorts_panel()->action_btn->text(), "Download Shorts");
    EXPECT_EQ(shorts_panel()->progress_label->text(), "Ready to download");
    EXPECT_TRUE(label_texts(shorts_panel()->assign_card)
                    .contains("Assign this folder to a page so you can schedule these videos."));
    placed = placed_children(shorts_panel());
    ASSERT_EQ(placed.size(), 7);  // no tip
    EXPECT_EQ(label_texts(placed[0]), QStringList{"YouTube Shorts Scraper"});
    EXPECT_TRUE(label_texts(placed[2]).contains("Channel"));
    EXPECT_TRUE(label_texts(placed[2]).contains("Paste a YouTube channel URL or just type the @handle"));
    EXPECT_TRUE(label_texts(placed[3]).contains("Max videos:"));
    EXPECT_TRUE(label_texts(placed[3]).contains("(up to 200)"));
    EXPECT_FALSE(label_texts(placed[3]).contains("Sort by:"));
    // Shorts has no sort menu, so the assign card's page menu is the only combo box under
    // right_panel.
    EXPECT_EQ(app->right_panel->findChildren<QComboBox*>().size(), 1);  // the assign menu only
    // Without a tip, the action row is the last of the seven placed widgets.
    EXPECT_TRUE(placed[6]->isAncestorOf(shorts_panel()->action_btn));
}

// A screen reader hears each field and menu of a panel by the label beside it, with its value (a
// menu's in its name, as Qt's AT-SPI bridge passes on no value text), and the bar by its card.
TEST_F(ScraperPanelTest, FieldsAndMenusAreNamedForAScreenReader) {
    // One expectation per field: the panel, a key into the field map below, and the accessible
    // name and value a screen reader should get.
    struct Case {
        const ContentSource& source;
        const char* field;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {ContentSource::reddit(), "source", "Subreddit", ""},
        {ContentSource::reddit(), "sort", "Sort by, Top All Time", "Top All Time"},
        {ContentSource::reddit(), "count", "Max images", "200"},
        {ContentSource::reddit(), "folder", "Save To", ""},
        {ContentSource::reddit(), "bar", "Progress", "0"},
        {ContentSource::memes(), "sort", "Sort by, Popular", "Popular"},
        {ContentSource::memes(), "count", "Max images", "200"},
        {ContentSource::memes(), "folder", "Save To", ""},
        {ContentSource::memes(), "bar", "Progress", "0"},
        {ContentSource::shorts(), "source", "Channel", ""},
        {ContentSource::shorts(), "count", "Max videos", "50"},
        {ContentSource::shorts(), "folder", "Save To", ""},
        {ContentSource::shorts(), "bar", "Progress", "0"},
    };
    // The field map is rebuilt on each case because show_source makes a new panel each time;
    // fields.at throws on a key absent from the map.
    for (const Case& c : cases) {
        app->show_source(c.source);
        const SourcePanel* panel = app->source_panel(c.source);
        const std::map<std::string, QWidget*> fields{{"source", panel->source_var},
                                                     {"sort", panel->filter_var},
                                                     {"count", panel->count_var},
                                                     {"folder", panel->folder_var},
                                                     {"bar", panel->progress_bar}};
        // A null interface would mean the widget is invisible to assistive technology, so the test
        // stops that case there.
        QAccessibleInterface* told = QAccessible::queryAccessibleInterface(fields.at(c.field));
        ASSERT_TRUE(told) << c.name;
        // For a menu the name carries the current item after a comma, e.g. "Sort by, Top All
        // Time", and the value repeats it.
        EXPECT_EQ(told->text(QAccessible::Name).toStdString(), c.name);
        EXPECT_EQ(told->text(QAccessible::Value).toStdString(), c.value) << c.name;
    }
    // The assign card's menu of pages.
    db::add_page("Alpha", "1", "t");
    app->show_source(ContentSource::reddit());
    reddit_panel()->show_assign_card();
    EXPECT_EQ(atspi_name(reddit_panel()->assign_card->dropdown), "Page, Alpha");
}

// A chosen folder replaces the field; a cancelled picker (nullopt) and an empty answer both leave
// the field as it was.
TEST_F(ScraperPanelTest, BrowseReplacesTheFolderAndACancelledPickerKeepsIt) {
    std::optional<QString> answer = "/chosen/folder";
    // The lambda captures answer by reference, so each reassignment below changes what the next
    // browse_folder call receives.
    app->ask_directory = [&] { return answer; };
    app->show_source(ContentSource::reddit());
    reddit_panel()->folder_var->setText("/from/a/run");
    reddit_panel()->browse_folder();
    EXPECT_EQ(reddit_panel()->folder_var->text(), "/chosen/folder");
    answer.reset();
    reddit_panel()->browse_folder();
    EXPECT_EQ(reddit_panel()->folder_var->text(), "/chosen/folder");
    answer = "";
    reddit_panel()->browse_folder();
    EXPECT_EQ(reddit_panel()->folder_var->text(), "/chosen/folder");
}

// ---- Runs ----

TEST_F(ScraperPanelTest, RedditRunEndToEnd) {
    // Alpha's id is kept so its stored folder can be read back after Set Folder is pressed.
    const std::int64_t alpha = db::add_page("Alpha", "1", "t");
    db::add_page("Beta", "2", "t");
    // The fake listing names three images and serve_images serves their bodies.
    serve_listing({"1.jpg", "2.jpg", "3.jpg"});
    serve_images();
    app->show_source(ContentSource::reddit());
    // The recorder is attached before the run starts so it sees every update from the first report
    // onwards.
    StateRecorder recorder(*app, ContentSource::reddit());
    // The subreddit is typed with spaces around it; the messages say r/pics and the folder is
    // named pics, so the run uses the trimmed name.
    start_reddit("  pics ", "200", folder().c_str());
    EXPECT_FALSE(reddit_panel()->action_btn->isEnabled());
    EXPECT_EQ(reddit_panel()->action_btn->text(), "Scraping...");
    EXPECT_TRUE(reddit_panel()->cancel_btn->isEnabled());
    EXPECT_EQ(reddit_panel()->pct_label->text(), "0%");
    // The recorder's final snapshot is taken only after the run has ended, so it shows the outcome
    // state.
    ASSERT_TRUE(run_ended(ContentSource::reddit()));
    recorder.states.push_back(recorder.now());

    // The output folder is the chosen folder plus the subreddit name.
    const QString out = QString::fromStdString((folder() / "pics").string());
    const QString primary = Theme::TEXT_PRIMARY;
    // After each report's three updates: its message, bar and percentage.
    const std::vector<PanelState> reports = {
        {"Fetching images from r/pics...", primary, 0, "0%"},
        {"Scanning page 1... (0 images found)", primary, 0, "0%"},
        {"Found 3 images", primary, 15, "2%"},
        {"Downloading 1/3: 1.jpg", primary, 0, "0%"},
        {"Downloading 2/3: 2.jpg", primary, 333, "33%"},
        {"Downloading 3/3: 3.jpg", primary, 667, "67%"},
        {"Done! 3 downloaded, 0 skipped, 0 failed", primary, 1000, "100%"},
    };
    // 3 per report, the outcome, folder, bar, percentage, card, then the two closing updates.
    ASSERT_EQ(recorder.states.size(), 3 * reports.size() + 1 + 4 + 2 + 1);
    // Each report leaves three snapshots, so report k is compared at index 3k+3. Worked numbers:
    // "Found 3 images" with a maximum of 200 puts the bar at 1000*3/200 = 15, shown as 2% since
    // 1.5% rounds up; "Downloading k/3" shows the share done before file k, so 2/3 gives 1000*1/3
    // ≈ 333 and 33%.
    for (std::size_t k = 0; k < reports.size(); ++k) EXPECT_EQ(recorder.states[3 * k + 3], reports[k]) << k;
    // The outcome replaces the worker's own done line with the saved-to message in green, and the
    // bar ends full.
    const PanelState done{"Done! 3 images saved to " + out, Theme::ACCENT_GREEN, 1000, "100%"};
    EXPECT_EQ(recorder.states.back(), done);

    // After a successful run the folder field holds the actual output folder, not the parent that
    // was typed.
    EXPECT_EQ(reddit_panel()->folder_var->text(), out);
    EXPECT_TRUE(reddit_panel()->action_btn->isEnabled());
    EXPECT_EQ(reddit_panel()->action_btn->text(), "Scrape Images");
    EXPECT_FALSE(reddit_panel()->cancel_btn->isEnabled());
    EXPECT_TRUE(fs::exists(folder() / "pics" / "3.jpg"));
    // captions.txt gets one name|title line per downloaded image, in listing order, because
    // captions are on by default.
    EXPECT_EQ(read_file(folder() / "pics" / "captions.txt"), "1.jpg|Title 1.jpg\n2.jpg|Title 2.jpg\n3.jpg|Title 3.jpg\n");

    // The assign card, last in the panel, offers the pages; "Set Folder" stores the folder.
    ASSERT_FALSE(reddit_panel()->assign_card->isHidden());
    // A run that downloaded files appends the assign card at the end of the layout.
    EXPECT_EQ(placed_children(reddit_panel()).back(), static_cast<QWidget*>(reddit_panel()->assign_card));
    // The menu lists the pages by name, and the first entry is selected.
    EXPECT_EQ(items_of(reddit_panel()->assign_card->dropdown), (QStringList{"Alpha", "Beta"}));
    EXPECT_EQ(reddit_panel()->assign_card->page_var->currentText(), "Alpha");
    // The card's first styled button is the one that assigns the folder.
    QTest::mouseClick(reddit_panel()->assign_card->findChildren<StyledButton*>().front(), Qt::LeftButton);
    EXPECT_EQ(reddit_panel()->assign_card->status_label->text(), "Folder set for Alpha!");
    EXPECT_EQ(reddit_panel()->assign_card->status_label->color(), Theme::ACCENT_GREEN);
    // The stored folder is the output folder shown in the field.
    EXPECT_EQ(db::get_page(alpha)->image_folder, out.toStdString());
    // Assigning a folder does not select the page in the app.
    EXPECT_FALSE(app->selected_page);
}

// Every status text of a source panel is spoken as it is shown, the outcome last.
TEST_F(ScraperPanelTest, EveryStatusTextIsSpokenTheOutcomeLast) {
    // Two listings: the default one with two images, and one named "empty" that lists nothing.
    serve_listing({"1.jpg", "2.jpg"});
    serve_listing({}, "empty");
    serve_images();
    app->show();
    app->show_source(ContentSource::reddit());
    const std::string out = (folder() / "pics").string();
    struct Case {
        const char* sub;
        const char* count;
        std::vector<std::string> said;
    };
    // Input errors announce a single message and start no run. A full run announces every progress
    // report and then the outcome, so the worker's done line comes before the panel's saved-to
    // line. An empty run's two "No images found" lines differ only in their ending.
    const Case cases[] = {
        {"", "200", {"Enter a subreddit first"}},
        {"pics", "2.5", {"Enter a valid number for max images"}},
        {"pics",
         "200",
         {"Fetching images from r/pics...", "Scanning page 1... (0 images found)", "Found 2 images",
          "Downloading 1/2: 1.jpg", "Downloading 2/2: 2.jpg", "Done! 2 downloaded, 0 skipped, 0 failed",
          "Done! 2 images saved to " + out}},
        {"empty",
         "200",
         {"Fetching images from r/empty...", "Scanning page 1... (0 images found)", "Found 0 images",
          "No images found in r/empty. Try a different filter.",
          "No images found in r/empty. Try a different filter or subreddit."}},
    };
    for (const Case& c : cases) {
        // A fresh Spoken per case makes take() return only that case's announcements.
        Spoken spoken;
        start_reddit(c.sub, c.count, folder().c_str());
        ASSERT_TRUE(run_ended(ContentSource::reddit()));
        QApplication::processEvents();
        EXPECT_EQ(spoken.take(), c.said) << c.sub;
        // The label ends on the last thing spoken, the outcome.
        EXPECT_EQ(reddit_panel()->progress_label->text().toStdString(), c.said.back());
    }
}

TEST_F(ScraperPanelTest, AWindowGoneDuringARunLeavesTheRunToEnd) {
    // Only image 2 is gated, so image 1 downloads and the run then blocks on the second request.
    Gate& image_gate = *(image_gates["/img/2.jpg"] = std::make_unique<Gate>());
    serve_listing({"1.jpg", "2.jpg"});
    serve_images();
    app->show_source(ContentSource::reddit());
    // The run flags are held here through a shared pointer, so they can still be read after the
    // window that owns the source row is destroyed.
    const std::shared_ptr<RunFlags> flags = app->source_row(ContentSource::reddit()).run;
    start_reddit("pics", "200", folder().c_str());
    ASSERT_TRUE(wait_until([&] { return image_gate.entered(); }));

    // The window is destroyed while the worker waits at the gate.
    app.reset();
    image_gate.open();
    // worker::running() drops to zero once the worker thread finishes; updates it posted
    // afterwards have no window to reach.
    ASSERT_TRUE(wait_until([] { return worker::running() == 0; }));
    QApplication::processEvents();  // its updates find no window
    // The run still clears its running flag and finishes the download under way.
    EXPECT_FALSE(flags->running);
    EXPECT_TRUE(fs::exists(folder() / "pics" / "2.jpg"));
}

// Inputs are checked before anything is requested. A subreddit that is blank after trimming is
// reported before the count is looked at, so "" with "4.5" names the subreddit. The count must be
// a whole number: decimals, grouping commas, an empty field and words are all rejected.
TEST_F(ScraperPanelTest, InputMessagesStartNothing) {
    struct Case {
        QString sub, count, message;
    };
    const std::vector<Case> cases = {
        {"", "200", "Enter a subreddit first"},
        {" \t ", "200", "Enter a subreddit first"},
        {"", "4.5", "Enter a subreddit first"},
        {"pics", "4.5", "Enter a valid number for max images"},
        {"pics", "1,000", "Enter a valid number for max images"},
        {"pics", "", "Enter a valid number for max images"},
        {"pics", "ten", "Enter a valid number for max images"},
    };
    app->show_source(ContentSource::reddit());
    for (const Case& c : cases) {
        start_reddit(c.sub, c.count, "");
        EXPECT_EQ(reddit_panel()->progress_label->text(), c.message)
            << c.sub.toStdString() << "|" << c.count.toStdString();
        EXPECT_EQ(reddit_panel()->progress_label->color(), Theme::ACCENT_ORANGE);
        // An invalid count is left in the field as typed.
        EXPECT_EQ(reddit_panel()->count_var->text(), c.count);
        EXPECT_FALSE(run_of(ContentSource::reddit()).running);
        EXPECT_TRUE(reddit_panel()->action_btn->isEnabled());
        EXPECT_FALSE(reddit_panel()->cancel_btn->isEnabled());
        EXPECT_EQ(reddit_panel()->pct_label->text(), "");
    }
    QApplication::processEvents();
    // Not one request reached the fake server across all seven cases.
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(ScraperPanelTest, CountsAreReadAsWholeNumbersAndClamped) {
    // Three images listed; the "Found 3 images" report shows 3 of the maximum in the bar.
    serve_listing({"1.jpg", "2.jpg", "3.jpg"});
    serve_images();
    // Below 1 is raised to 1, and above 1000 is cut to 1000, including the 20-digit value too
    // large for a machine integer. Surrounding spaces, a plus sign, an underscore separator and
    // the non-ASCII digit string (expected to give 42) are accepted.
    const std::vector<std::pair<QString, int>> cases = {
        {"0", 1}, {"-5", 1}, {"5000", 1000}, {" 42 ", 42}, {"+42", 42}, {"1_000", 1000},
        {"99999999999999999999", 1000}, {"\u0664\u0662", 42}, {"2", 2},
    };
    app->show_source(ContentSource::reddit());
    int n = 0;
    for (const auto& [text, expected] : cases) {
        // Each case downloads into its own numbered folder, so images from an earlier case are not
        // found already present and skipped.
        const fs::path out = folder() / std::to_string(++n);
        StateRecorder recorder(*app, ContentSource::reddit());
        start_reddit("pics", text, out.c_str());
        ASSERT_TRUE(run_ended(ContentSource::reddit())) << text.toStdString();
        // Only three images are listed, so fewer are found only when the maximum is smaller: "2"
        // finds 2 and "0" (raised to 1) finds 1.
        const int found = std::min(3, expected);
        // The state after the third report ("Found N images").
        ASSERT_GT(recorder.states.size(), 9u);
        EXPECT_EQ(recorder.states[9].status, QString("Found %1 images").arg(found));
        // Worked numbers: "5000" gives a maximum of 1000, 3 found and bar lround(3000/1000) = 3;
        // "2" gives 2 found and bar 1000; "-5" gives 1 found and bar 1000.
        EXPECT_EQ(recorder.states[9].bar, std::lround(1000.0 * found / expected)) << text.toStdString();
        EXPECT_EQ(reddit_panel()->progress_label->text(),
                  QString("Done! %1 images saved to %2").arg(found).arg((out / "pics").c_str()));
        // The field keeps the text as typed, not the clamped value.
        EXPECT_EQ(reddit_panel()->count_var->text(), text);
    }
}

TEST_F(ScraperPanelTest, CancelDuringTheScanDownloadsNothing) {
    // The gate holds the listing request open, so the cancel arrives during the scan.
    listing_gate = std::make_unique<Gate>();
    serve_listing({"1.jpg", "2.jpg"});
    serve_images();
    app->show_source(ContentSource::reddit());
    start_reddit("pics", "200", folder().c_str());
    ASSERT_TRUE(wait_until([&] { return listing_gate->entered(); }));
    QTest::mouseClick(reddit_panel()->cancel_btn, Qt::LeftButton);
    // Pressing cancel only sets the flag; the cancel button stays enabled until the run actually
    // ends.
    EXPECT_TRUE(run_of(ContentSource::reddit()).cancel);
    EXPECT_TRUE(reddit_panel()->cancel_btn->isEnabled());
    listing_gate->open();
    ASSERT_TRUE(run_ended(ContentSource::reddit()));
    QApplication::processEvents();
    EXPECT_EQ(reddit_panel()->progress_label->text(), "Scrape cancelled");
    EXPECT_EQ(reddit_panel()->progress_label->color(), Theme::ACCENT_ORANGE);
    EXPECT_TRUE(reddit_panel()->assign_card->isHidden());
    // A cancelled scan creates no folder, so the field keeps the typed parent folder and the card
    // stays hidden.
    EXPECT_EQ(reddit_panel()->folder_var->text(), folder().c_str());
    EXPECT_FALSE(fs::exists(folder() / "pics"));
    EXPECT_TRUE(reddit_panel()->action_btn->isEnabled());
    EXPECT_FALSE(reddit_panel()->cancel_btn->isEnabled());
}

TEST_F(ScraperPanelTest, CancelAfterSomeDownloadsStillOffersTheFolder) {
    // Gating image 2 means image 1 is saved before the cancel arrives.
    Gate& image_gate = *(image_gates["/img/2.jpg"] = std::make_unique<Gate>());
    serve_listing({"1.jpg", "2.jpg", "3.jpg"});
    serve_images();
    app->show_source(ContentSource::reddit());
    start_reddit("pics", "200", folder().c_str());
    ASSERT_TRUE(wait_until([&] { return image_gate.entered(); }));
    reddit_panel()->cancel_btn->click();
    image_gate.open();
    ASSERT_TRUE(run_ended(ContentSource::reddit()));
    QApplication::processEvents();
    const fs::path out = folder() / "pics";
    EXPECT_EQ(reddit_panel()->progress_label->text(), "Scrape cancelled");
    EXPECT_EQ(reddit_panel()->progress_label->color(), Theme::ACCENT_ORANGE);
    EXPECT_EQ(reddit_panel()->folder_var->text(), out.c_str());
    // A cancel after downloads still fills the bar, and the card is shown because files were saved
    // in the output folder.
    EXPECT_EQ(reddit_panel()->progress_bar->value(), 1000);
    EXPECT_EQ(reddit_panel()->pct_label->text(), "100%");
    EXPECT_FALSE(reddit_panel()->assign_card->isHidden());
    EXPECT_TRUE(fs::exists(out / "2.jpg"));  // the download under way completes
    EXPECT_FALSE(fs::exists(out / "3.jpg"));
}

// Files already present under the same names are skipped rather than overwritten. A run that saves
// nothing takes the same orange "No images found" outcome as an empty listing, and the folder
// field is not updated.
TEST_F(ScraperPanelTest, EverythingAlreadyThereIsTheEmptyOutcome) {
    serve_listing({"1.jpg", "2.jpg"});
    serve_images();
    write_file(folder() / "pics" / "1.jpg", "old");
    write_file(folder() / "pics" / "2.jpg", "old");
    app->show_source(ContentSource::reddit());
    start_reddit("pics", "200", folder().c_str());
    ASSERT_TRUE(run_ended(ContentSource::reddit()));
    QApplication::processEvents();
    EXPECT_EQ(reddit_panel()->progress_label->text(),
              "No images found in r/pics. Try a different filter or subreddit.");
    EXPECT_EQ(reddit_panel()->progress_label->color(), Theme::ACCENT_ORANGE);
    EXPECT_TRUE(reddit_panel()->assign_card->isHidden());
    EXPECT_EQ(reddit_panel()->folder_var->text(), folder().c_str());
    EXPECT_EQ(read_file(folder() / "pics" / "1.jpg"), "old");
}

TEST_F(ScraperPanelTest, FailuresShowInRedAndTheButtonsComeBack) {
    app->show_source(ContentSource::reddit());
    // A subreddit that cannot be parsed ends the run with a red error, and both buttons return to
    // their idle states.
    start_reddit("not a subreddit!", "200", "");
    ASSERT_TRUE(run_ended(ContentSource::reddit()));
    QApplication::processEvents();
    EXPECT_EQ(reddit_panel()->progress_label->text(), "Could not parse subreddit from: not a subreddit!");
    EXPECT_EQ(reddit_panel()->progress_label->color(), Theme::ACCENT_RED);
    EXPECT_TRUE(reddit_panel()->action_btn->isEnabled());
    EXPECT_EQ(reddit_panel()->action_btn->text(), "Scrape Images");
    EXPECT_FALSE(reddit_panel()->cancel_btn->isEnabled());

    // Outside text is never read as markup.
    start_reddit("<b>bold</b> &amp; co", "200", "");
    ASSERT_TRUE(run_ended(ContentSource::reddit()));
    QApplication::processEvents();
    EXPECT_EQ(reddit_panel()->progress_label->text(), "Could not parse subreddit from: <b>bold</b> &amp; co");
    EXPECT_TRUE(shown_as_typed(reddit_panel()->progress_label));

    // A folder that cannot be made: the file-system error, cut to 80 characters, and whole on
    // standard error.
    serve_listing({"1.jpg"});
    serve_images();
    // A regular file stands where a directory has to be created, so making the output folder
    // fails.
    write_file(folder() / "blocker", "a file");
    // The 120-character name keeps the whole message well over 80 characters, so the label's copy
    // ends partway through the path.
    const std::string deep = (folder() / "blocker" / std::string(120, 'x')).string();
    // Standard error is captured around the run because the full message is logged there.
    testing::internal::CaptureStderr();
    start_reddit("pics", "200", QString::fromStdString(deep));
    const bool ended = run_ended(ContentSource::reddit());
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    QApplication::processEvents();
    const QString text = reddit_panel()->progress_label->text();
    // in the program's own words: why, what could not be done, then where
    const std::string whole = "Not a folder: cannot create the folder " + deep + "/pics";
    EXPECT_EQ(text, "Error: " + QString::fromStdString(whole.substr(0, 80)));
    EXPECT_NE(errors.find("[error] " + whole + "\n"), std::string::npos) << errors;
    EXPECT_EQ(reddit_panel()->progress_label->color(), Theme::ACCENT_RED);
    EXPECT_TRUE(reddit_panel()->assign_card->isHidden());
    EXPECT_TRUE(reddit_panel()->action_btn->isEnabled());
}

// The longest text the entry takes is read without deep recursion on the worker: a name, or
// the value error in red, and the window goes on.
TEST_F(ScraperPanelTest, LongestSubredditTextsEndTheirRunsNormally) {
    app->show_source(ContentSource::reddit());
    // 32000 letters and a "!" fit within the field and cannot be parsed; the red message echoes
    // the whole text back.
    const QString unreadable = QString(32000, 'a') + "!";
    start_reddit(unreadable, "200", "");
    ASSERT_TRUE(run_ended(ContentSource::reddit()));
    QApplication::processEvents();
    EXPECT_EQ(reddit_panel()->progress_label->text(), "Could not parse subreddit from: " + unreadable);
    EXPECT_EQ(reddit_panel()->progress_label->color(), Theme::ACCENT_RED);

    // The field truncates the 100000-character paste to its maxLength before the run reads it.
    start_reddit(QString(100000, 'b'), "200", "");
    // The name is read back from the field because only the truncated text reaches the run.
    const QString name = reddit_panel()->source_var->text();
    EXPECT_EQ(name, QString(reddit_panel()->source_var->maxLength(), 'b'));
    ASSERT_TRUE(run_ended(ContentSource::reddit()));
    QApplication::processEvents();
    // The truncated name parses, and its run ends as an ordinary empty run in orange.
    EXPECT_EQ(reddit_panel()->progress_label->text(),
              "No images found in r/" + name + ". Try a different filter or subreddit.");
    EXPECT_EQ(reddit_panel()->progress_label->color(), Theme::ACCENT_ORANGE);
    EXPECT_TRUE(reddit_panel()->action_btn->isEnabled());
}

TEST_F(ScraperPanelTest, LeavingDuringARunAndComingBack) {
    // Image 2 is gated so the run is still going while the panel is switched away and rebuilt.
    Gate& image_gate = *(image_gates["/img/2.jpg"] = std::make_unique<Gate>());
    serve_listing({"1.jpg", "2.jpg"});
    serve_images();
    app->show_source(ContentSource::reddit());
    start_reddit("pics", "200", folder().c_str());
    ASSERT_TRUE(wait_until([&] { return image_gate.entered(); }));

    app->show_source(ContentSource::memes());
    QApplication::processEvents();
    app->show_source(ContentSource::reddit());
    QApplication::processEvents();
    // The rebuilt panel shows the run under way; starting another does nothing meanwhile.
    EXPECT_EQ(reddit_panel()->progress_label->text(), "Ready to scrape");
    EXPECT_TRUE(reddit_panel()->cancel_btn->isEnabled());
    EXPECT_FALSE(reddit_panel()->action_btn->isEnabled());
    EXPECT_EQ(reddit_panel()->action_btn->text(), "Scraping...");
    reddit_panel()->source_var->setText("other");
    // start() returns without doing anything while the run is going, so the new subreddit text is
    // never requested.
    reddit_panel()->start();
    EXPECT_TRUE(run_of(ContentSource::reddit()).running);
    EXPECT_EQ(reddit_panel()->action_btn->text(), "Scraping...");

    image_gate.open();
    // Waiting for the card shows that updates from the old run reach the rebuilt panel.
    ASSERT_TRUE(wait_until([&] { return !reddit_panel()->assign_card->isHidden(); }));
    ASSERT_TRUE(run_ended(ContentSource::reddit()));
    QApplication::processEvents();
    EXPECT_EQ(reddit_panel()->progress_label->text(),
              QString("Done! 2 images saved to %1").arg((folder() / "pics").c_str()));
    EXPECT_EQ(reddit_panel()->folder_var->text(), (folder() / "pics").c_str());
    EXPECT_EQ(reddit_panel()->pct_label->text(), "100%");
    EXPECT_FALSE(reddit_panel()->cancel_btn->isEnabled());
    EXPECT_TRUE(reddit_panel()->action_btn->isEnabled());
    EXPECT_EQ(server.requests().front().path, "/r/pics/top.json");
    // Three requests: the pics listing and its two images; nothing was requested for "other".
    EXPECT_EQ(server.request_count(), 3u);  // the press in the rebuilt panel started nothing
}

TEST_F(ScraperPanelTest, APanelBuiltDuringItsRunShowsItAndItsCancelStopsIt) {
    serve_listing({"1.jpg", "2.jpg", "3.jpg"});
    serve_images();
    struct Case {
        const char* how;
        // Pressing the Reddit tool while its panel is already shown also rebuilds the panel.
        std::vector<StyledButton*> tools;  // pressed in order; the last shows the Reddit panel
    };
    // The tool buttons belong to the source rows rather than to the rebuilt panel, so these
    // pointers stay usable across both cases.
    const Case cases[] = {
        {"another tool, then back",
         {app->source_row(ContentSource::memes()).tool_button,
          app->source_row(ContentSource::reddit()).tool_button}},
        {"its own tool again", {app->source_row(ContentSource::reddit()).tool_button}},
    };
    app->show_source(ContentSource::reddit());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // A fresh gate replaces the one left over from the previous case.
        Gate& image_gate = *(image_gates["/img/2.jpg"] = std::make_unique<Gate>());
        // Each case writes to its own folder, so image 2 from the first case does not already
        // exist for the second.
        const fs::path out = folder() / std::to_string(++n);
        start_reddit("pics", "200", out.c_str());
        ASSERT_TRUE(wait_until([&] { return image_gate.entered(); }));
        const SourcePanel* before = reddit_panel();
        for (StyledButton* tool : c.tools) QTest::mouseClick(tool, Qt::LeftButton);
        QApplication::processEvents();
        // A different pointer shows that a new panel was built while the run was under way.
        ASSERT_TRUE(reddit_panel() && reddit_panel() != before);

        EXPECT_FALSE(reddit_panel()->action_btn->isEnabled());
        EXPECT_EQ(reddit_panel()->action_btn->text(), "Scraping...");
        ASSERT_TRUE(reddit_panel()->cancel_btn->isEnabled());
        QTest::mouseClick(reddit_panel()->cancel_btn, Qt::LeftButton);
        // Cancel in the rebuilt panel sets the flag of the run started from the old one.
        EXPECT_TRUE(run_of(ContentSource::reddit()).cancel);
        image_gate.open();
        ASSERT_TRUE(run_ended(ContentSource::reddit()));
        QApplication::processEvents();

        EXPECT_EQ(reddit_panel()->progress_label->text(), "Scrape cancelled");
        EXPECT_EQ(reddit_panel()->progress_label->color(), Theme::ACCENT_ORANGE);
        EXPECT_TRUE(fs::exists(out / "pics" / "2.jpg"));  // the download under way completes
        EXPECT_FALSE(fs::exists(out / "pics" / "3.jpg"));
        EXPECT_TRUE(reddit_panel()->action_btn->isEnabled());
        EXPECT_EQ(reddit_panel()->action_btn->text(), "Scrape Images");
        EXPECT_FALSE(reddit_panel()->cancel_btn->isEnabled());
    }
}

TEST_F(ScraperPanelTest, ALongOutcomeWrapsInItsCardAndThePercentageKeepsItsPlace) {
    serve_listing({"1.jpg", "2.jpg"});
    serve_images();
    // A fixed 960-pixel window with a deep output path makes the outcome text longer than the card
    // is wide.
    app->resize(960, 700);
    app->show();
    app->show_source(ContentSource::reddit());
    const fs::path deep = folder() / "downloads_with_a_really_long_folder_name_for_testing_where_files_go" /
                          "and_a_second_folder_whose_name_is_just_as_long_as_the_first";
    // Both long folder names are created under the chosen path before pics is added.
    start_reddit("pics", "200", deep.c_str());
    ASSERT_TRUE(run_ended(ContentSource::reddit()));
    pump();

    ThemedLabel* label = reddit_panel()->progress_label;
    QLabel* pct = reddit_panel()->pct_label;
    QWidget* row = pct->parentWidget();
    // The percentage's parent is the row; the row's grandparent is the progress card.
    QWidget* card = row->parentWidget()->parentWidget();
    EXPECT_EQ(label->text(), "Done! 2 images saved to " + QString::fromStdString((deep / "pics").string()));
    EXPECT_EQ(pct->text(), "100%");
    EXPECT_EQ(app->width(), 960);
    QWidget* view = app->right_scroll->viewport();
    // The card's right edge stays inside the viewport, so the long text did not widen the window
    // or the card.
    EXPECT_LT(card->mapTo(view, QPoint(card->width() - 1, 0)).x(), view->width());
    // The row is as wide as the bar; the percentage ends it, the text wraps short of it.
    EXPECT_EQ(row->width(), reddit_panel()->progress_bar->width());
    EXPECT_EQ(pct->geometry().right(), row->width() - 1);
    // The label stops at least 8 pixels before the percentage's left edge.
    EXPECT_LE(label->geometry().right() + 8, pct->geometry().left() - 1);
    expect_wrapped_within(label, card);
}

TEST_F(ScraperPanelTest, UpdatesOfAReplacedPanelGoNowhere) {
    // Only image 1 is gated, so the run waits on its first download.
    Gate& image_gate = *(image_gates["/img/1.jpg"] = std::make_unique<Gate>());
    serve_listing({"1.jpg"});
    serve_images();
    app->show_source(ContentSource::reddit());
    start_reddit("pics", "200", folder().c_str());
    ASSERT_TRUE(wait_until([&] { return image_gate.entered(); }));
    app->show_source(ContentSource::memes());  // the old Reddit widgets wait for deletion while the run ends
    image_gate.open();
    ASSERT_TRUE(run_ended(ContentSource::reddit()));
    QApplication::processEvents();
    // Deferred deletions are delivered now so the old Reddit widgets are gone before the new panel
    // is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(memes_panel()->progress_label->text(), "Ready to scrape");
    EXPECT_EQ(memes_panel()->progress_bar->value(), 0);
    EXPECT_TRUE(memes_panel()->assign_card->isHidden());
    // The memes panel keeps its seven placed widgets, so no card was appended to it.
    EXPECT_EQ(placed_children(memes_panel()).size(), 7);
    // At least one label must exist, or the loop below would pass without checking anything.
    EXPECT_TRUE(app->right_panel->findChildren<QLabel*>().size() > 0);
    for (auto* label : app->right_panel->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().startsWith("Done!")) << label->text().toStdString();
    }
    EXPECT_TRUE(fs::exists(folder() / "pics" / "1.jpg"));
    // Coming back after the run: only the defaults.
    app->show_source(ContentSource::reddit());
    // A panel built after the run has ended shows only the defaults, not the last outcome.
    EXPECT_EQ(reddit_panel()->progress_label->text(), "Ready to scrape");
    EXPECT_TRUE(reddit_panel()->assign_card->isHidden());
}

// ---- Assign card ----

TEST_F(ScraperPanelTest, AssignCardWithoutPages) {
    app->show_source(ContentSource::reddit());
    reddit_panel()->show_assign_card();
    EXPECT_FALSE(reddit_panel()->assign_card->isHidden());
    EXPECT_EQ(items_of(reddit_panel()->assign_card->dropdown), QStringList{"No pages yet"});
    // The page check comes first, so "Add a page first" appears whether or not a folder is filled
    // in.
    reddit_panel()->assign_card->assign_folder_to_page();  // the page test comes before the folder test
    EXPECT_EQ(reddit_panel()->assign_card->status_label->text(), "Add a page first");
    EXPECT_EQ(reddit_panel()->assign_card->status_label->color(), Theme::ACCENT_ORANGE);
    reddit_panel()->folder_var->setText("/some/folder");
    reddit_panel()->assign_card->assign_folder_to_page();
    EXPECT_EQ(reddit_panel()->assign_card->status_label->text(), "Add a page first");
    // A page added meanwhile is offered once the card is shown again; the status is cleared.
    db::add_page("Later", "9", "t");
    // A page added to the database does not reach the card until it is shown again, so the menu
    // and page_ids are unchanged.
    reddit_panel()->assign_card->assign_folder_to_page();
    EXPECT_EQ(reddit_panel()->assign_card->status_label->text(), "Add a page first");
    reddit_panel()->show_assign_card();
    EXPECT_EQ(items_of(reddit_panel()->assign_card->dropdown), QStringList{"Later"});
    // Showing the card again refills the menu and clears the previous status.
    EXPECT_EQ(reddit_panel()->assign_card->status_label->text(), "");
    EXPECT_EQ(placed_children(reddit_panel()).back(), static_cast<QWidget*>(reddit_panel()->assign_card));
}

TEST_F(ScraperPanelTest, TabFollowsTheScreenThroughTheShownAssignCard) {
    db::add_page("Alpha", "1", "t");
    app->show();
    app->activateWindow();
    // The window has to be active for keyboard focus to move when Tab is pressed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
    for (const ContentSource* source : ContentSource::all()) {
        SCOPED_TRACE(source->title);
        app->show_source(*source);
        // As after a run that downloaded files.
        app->source_panel(*source)->show_assign_card();
        expect_tab_follows_screen(*app);
    }
}

TEST_F(ScraperPanelTest, AssignCardWithTwoPagesOfOneName) {
    db::add_page("Same", "1", "t");
    db::add_page("Same", "2", "t");
    db::add_page("Alpha", "3", "t");
    app->show_source(ContentSource::reddit());
    reddit_panel()->show_assign_card();
    AssignCard& card = *reddit_panel()->assign_card;
    // Pages are listed by name, so both "Same" entries follow "Alpha"; page_ids maps each index to
    // its own page.
    EXPECT_EQ(items_of(card.dropdown), (QStringList{"Alpha", "Same", "Same"}));

    card.dropdown->setCurrentIndex(1);
    // A folder of spaces only counts as no folder, and nothing is stored.
    reddit_panel()->folder_var->setText("   ");
    card.assign_folder_to_page();
    EXPECT_EQ(card.status_label->text(), "No folder to assign");
    EXPECT_EQ(card.status_label->color(), Theme::ACCENT_ORANGE);

    // Each entry sets the folder of its own page.
    for (int index : {1, 2}) {
        card.dropdown->setCurrentIndex(index);
        // The surrounding spaces are trimmed before storing, as the "/media/1" and "/media/2"
        // values below show.
        reddit_panel()->folder_var->setText(QString("  /media/%1  ").arg(index));
        card.assign_folder_to_page();
        EXPECT_EQ(card.status_label->text(), "Folder set for Same!");
    }
    std::map<std::string, std::string> folders;  // fb page id → folder
    for (const db::PageRecord& page : db::get_all_pages()) folders[page.fb_page_id] = page.image_folder;
    // A set is compared because which "Same" page ends up at index 1 is not fixed; page_ids then
    // ties each index to its folder exactly.
    const std::set<std::string> same{folders["1"], folders["2"]};
    EXPECT_EQ(same, (std::set<std::string>{"/media/1", "/media/2"}));
    // The Alpha page is never touched, so its folder stays empty.
    EXPECT_EQ(folders["3"], "");
    for (int index : {1, 2}) {
        EXPECT_EQ(db::get_page(card.page_ids[std::size_t(index)])->image_folder,
                  "/media/" + std::to_string(index));
    }

    // Showing the card again puts the choice back on the first entry.
    reddit_panel()->show_assign_card();
    EXPECT_EQ(card.page_var->currentText(), "Alpha");
}

// The second of two pages of one name, picked from the open list by keyboard or by a click, is
// the one whose folder "Set Folder" sets; the card says so, and a screen reader hears it.
TEST_F(ScraperPanelTest, TheSecondOfTwoPagesOfOneNamePickedFromTheListGetsTheFolder) {
    db::add_page("Same", "1", "t");
    db::add_page("Same", "2", "t");
    db::add_page("Alpha", "3", "t");
    app->show();
    app->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
    struct Case {
        const char* how;
        std::function<void(QAbstractItemView*)> pick_the_last;
    };
    const Case cases[] = {
        {"keyboard",
         [](QAbstractItemView* list) {
             QTest::keyClick(list, Qt::Key_Down);
             QTest::keyClick(list, Qt::Key_Down);
             QTest::keyClick(list, Qt::Key_Return);
         }},
        {"click",
         [](QAbstractItemView* list) {
             // Click case: the centre of row 2's rectangle in the popup list is clicked.
             const QPoint row = list->visualRect(list->model()->index(2, 0)).center();
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
         }},
    };
    for (const Case& c : cases) {
        app->show_source(ContentSource::reddit());
        reddit_panel()->show_assign_card();
        AssignCard& card = *reddit_panel()->assign_card;
        ASSERT_EQ(items_of(card.dropdown), (QStringList{"Alpha", "Same", "Same"}));
        // Every listed page's folder is cleared, so the second case cannot pass on the first
        // case's write.
        for (std::int64_t id : card.page_ids) db::update_page(id, {{"image_folder", std::string()}});
        card.dropdown->setFocus();
        // Alt+Down opens the menu's popup list.
        QTest::keyClick(card.dropdown, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(card.dropdown->view()->isVisible()) << c.how;
        c.pick_the_last(card.dropdown->view());
        EXPECT_FALSE(card.dropdown->view()->isVisible()) << c.how;
        EXPECT_EQ(card.dropdown->currentIndex(), 2) << c.how;

        reddit_panel()->folder_var->setText("/media/picked");
        Spoken spoken;
        QTest::mouseClick(card.findChildren<StyledButton*>().front(), Qt::LeftButton);
        EXPECT_EQ(db::get_page(card.page_ids[2])->image_folder, "/media/picked") << c.how;
        // The other page of the same name keeps its empty folder, so the folder went by id, not by
        // name.
        EXPECT_EQ(db::get_page(card.page_ids[1])->image_folder, "") << c.how;
        // Exactly one announcement, the card's status, is spoken for the press.
        EXPECT_EQ(spoken.take(), std::vector<std::string>{"Folder set for Same!"}) << c.how;
    }
}

// The panel of a content source: header, source and settings cards, the Save To and Progress
// cards, the action row, the assign card and the tip. One class for the three sources; a
// ContentSource says what tells them apart. A run belongs to the window: it shows itself in
// whichever panel of its source is shown when each of its updates runs.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "ui/scrapers/content_source.h"

class QComboBox;
class QLineEdit;
class QProgressBar;

namespace larkspire {

class App;
class AssignCard;
struct RunFlags;
class StyledButton;
class ThemedCheckBox;
class ThemedLabel;

class SourcePanel : public QWidget {
    Q_OBJECT

public:
    // An empty panel of `source` in `parent`; build() fills it.
    SourcePanel(App& app, const ContentSource& source, QWidget* parent);
    // Builds the panel with its defaults; while a run of its source is under way, its buttons
    // show that run (action disabled with its running text, Cancel enabled).
    void build();

    const ContentSource& source;

    // The panel's widgets as built. Entries, the sort menu and the check box are their own
    // variables.
    QLineEdit* source_var = nullptr;         // subreddit or channel; none for the memes
    QComboBox* filter_var = nullptr;         // sort order; none for the Shorts
    QLineEdit* count_var = nullptr;
    ThemedCheckBox* captions_var = nullptr;  // none for the Shorts
    QLineEdit* folder_var = nullptr;
    ThemedLabel* progress_label = nullptr;   // the panel's status line
    ThemedLabel* pct_label = nullptr;
    QProgressBar* progress_bar = nullptr;
    StyledButton* action_btn = nullptr;
    StyledButton* cancel_btn = nullptr;
    AssignCard* assign_card = nullptr;       // hidden until a run has filled the folder

    // Sets the status line's text and colour; a screen reader speaks the text.
    void set_status(const QString& text, const QString& color);
    // Writes a folder picked with the window's folder picker into folder_var.
    void browse_folder();
    // The action button: nothing while the source runs; checks the inputs, then marks the
    // run, shows it started and hands the inputs to a worker running run().
    void start();
    // Cancel: asks the source's run to stop at its next check.
    void cancel();
    // Fills and shows the assign card.
    void show_assign_card();

    // The worker's body: calls the source's scraper and hands its progress, its outcome and
    // the restored buttons back to the window; clears the run flag at the end. It holds the
    // window only through `app` (built on the event loop) and the flags it shares with it.
    static void run(QPointer<App> app, std::shared_ptr<RunFlags> flags, const ContentSource& source,
                    RunInputs inputs);

private:
    // The action button disabled with its running text, Cancel enabled.
    void show_running();

    App& app_;
};

}  // namespace larkspire

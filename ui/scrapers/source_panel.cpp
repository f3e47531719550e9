/*
 * Builds and runs the panel of one content source from its ContentSource description. build lays
 * the cards out top to bottom, and the description's null fields decide which optional parts
 * appear: the source card, the sort row, the captions row and the tip. start reads and checks the
 * inputs, marks the shared RunFlags and hands the inputs to a worker that runs the static run. run
 * never holds the panel. It hands each update back to the window, which passes it to whichever
 * panel of the source is shown at that moment. That way a panel built after the run started still
 * gets the progress, the outcome and the restored buttons.
 */
#include "ui/scrapers/source_panel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QStringList>
#include <iostream>

#include "core/errors.h"
#include "core/text.h"
#include "ui/app.h"
#include "ui/qt_text.h"
#include "ui/scrapers/assign_card.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/option_menu.h"
#include "ui/widgets/pack.h"
#include "ui/widgets/progress_bar.h"
#include "ui/widgets/styled_button.h"
#include "ui/widgets/styled_entry.h"
#include "ui/widgets/themed_check_box.h"
#include "ui/widgets/themed_label.h"
#include "ui/widgets/wrapping_label.h"
#include "ui/worker.h"

namespace larkspire {

namespace {

// The label is created as a child of parent, so Qt deletes it along with the card or panel it sits
// in.
ThemedLabel* label(QWidget* parent, const QString& text, const char* color, const FontSpec& font) {
    return new ThemedLabel(text, color, font, parent);
}

// Used for text that sits on the left of a full-width column rather than being centred in it.
Pack left_aligned() { return Pack().anchor(Qt::AlignLeft); }

}  // namespace

// ---- Building ----

SourcePanel::SourcePanel(App& app, const ContentSource& source_, QWidget* parent)
    : QWidget(parent), source(source_), app_(app) {
    stack(this);
}

// Each pack call places its widget below the previous one, so the order of the steps here is the
// order on screen. Calling build a second time would add a second set of cards.
void SourcePanel::build() {
    const ContentSource& s = source;
    QWidget* panel = this;
    const int outer = Theme::CARD_PAD_OUTER;

    QWidget* header = transparent_frame(panel, Qt::Horizontal);
    pack(panel, header, Pack().fill().padx(outer).pady(outer, 4));
    pack(header, label(header, s.title, Theme::TEXT_PRIMARY, Theme::FONT_HEADING_XL));

    pack(panel, label(panel, s.subtitle, Theme::TEXT_SECONDARY, Theme::FONT_BODY),
         left_aligned().padx(outer).pady(0, Theme::SECTION_GAP));

    // When the source has no source_card_title, source_var stays null, and start then skips the
    // empty-source check.
    if (s.source_card_title) {
        auto [card, content] = _make_card(panel, QString(s.source_card_title));
        QWidget* row = transparent_frame(content, Qt::Horizontal);
        pack(content, row, Pack().fill().pady(0, Theme::ELEMENT_GAP));
        source_var = _styled_entry(row, QString(), s.source_placeholder(), 420);
        source_var->setAccessibleName(s.source_card_title);
        pack(row, source_var);
        pack(content, label(content, s.source_hint, Theme::TEXT_TERTIARY, Theme::FONT_CAPTION), left_aligned());
    }

    auto [settings_card, settings_content] = _make_card(panel, QString("Settings"));
    // Each call adds a new full-width row under the last one in the Settings card, with
    // ELEMENT_GAP below it.
    auto settings_row = [&] {
        QWidget* row = transparent_frame(settings_content, Qt::Horizontal);
        pack(settings_content, row, Pack().fill().pady(0, Theme::ELEMENT_GAP));
        return row;
    };
    // The sort row exists only when the description has filter_labels. The labels are fetched
    // once, at build time.
    if (s.filter_labels) {
        QWidget* filter_row = settings_row();
        pack(filter_row, label(filter_row, "Sort by:", Theme::TEXT_SECONDARY, Theme::FONT_BODY));
        QStringList labels;
        for (const std::string& l : s.filter_labels()) labels << qs(l);
        filter_var = themed_option_menu(filter_row, labels, 180);
        filter_var->setCurrentText(s.filter_default);
        filter_var->setAccessibleName("Sort by");
        pack(filter_row, filter_var, Pack().padx(8, 0));
    }
    {
        QWidget* count_row = settings_row();
        pack(count_row, label(count_row, s.count_label, Theme::TEXT_SECONDARY, Theme::FONT_BODY));
        count_var = _styled_entry(count_row, QString(s.count_default), std::nullopt, 80);
        // The accessible name is the label with every colon removed, so a label such as "Count:"
        // is read as "Count".
        count_var->setAccessibleName(QString(s.count_label).remove(':'));
        pack(count_row, count_var, Pack().padx(8, 12));
        pack(count_row, label(count_row, s.count_range_hint, Theme::TEXT_TERTIARY, Theme::FONT_CAPTION));
    }
    if (s.captions_text) {
        QWidget* caption_row = settings_row();
        captions_var = new ThemedCheckBox(s.captions_text, caption_row);
        // The captions box starts checked on every build, whatever the previous panel of this
        // source showed.
        captions_var->setChecked(true);
        pack(caption_row, captions_var);
        pack(caption_row, label(caption_row, "(saved as captions.txt)", Theme::TEXT_TERTIARY, Theme::FONT_CAPTION),
             Pack().padx(8, 0));
    }

    auto [folder_card, folder_content] = _make_card(panel, QString("Save To"));
    QWidget* folder_row = transparent_frame(folder_content, Qt::Horizontal);
    pack(folder_content, folder_row, Pack().fill().pady(0, Theme::ELEMENT_GAP));
    folder_var = _styled_entry(folder_row, QString(), QString(s.folder_placeholder), 380);
    folder_var->setAccessibleName("Save To");
    pack(folder_row, folder_var);
    // The button captures this, so it writes into this panel's own folder field.
    pack(folder_row, _styled_button(folder_row, "Browse", "secondary", 80, [this] { browse_folder(); }),
         Pack().padx(8, 0));
    pack(folder_content, label(folder_content, s.folder_hint, Theme::TEXT_TERTIARY, Theme::FONT_CAPTION),
         left_aligned());

    const QString progress_title = "Progress";
    auto [progress_card, progress_content] = _make_card(panel, progress_title);
    QWidget* progress_info = transparent_frame(progress_content, Qt::Horizontal);
    pack(progress_content, progress_info, Pack().fill().pady(0, 6));
    // An outcome may name a long folder: it wraps beside the percentage, which keeps its place.
    progress_label = new WrappingLabel(s.idle_text, Theme::TEXT_SECONDARY, Theme::FONT_BODY, progress_info);
    pack(progress_info, progress_label);
    pct_label = label(progress_info, QString(), Theme::ACCENT_BLUE, FontSpec{Theme::FONT_FAMILY, 13, true});
    // The percentage sits at the far end of the row and keeps to the top when the status beside it
    // wraps onto more lines.
    pack(progress_info, pct_label, Pack().at_end().padx(8, 0).anchor(Qt::AlignTop));
    progress_bar = themed_progress_bar(progress_content, progress_title);
    pack(progress_content, progress_bar, Pack().fill());

    QWidget* action_row = transparent_frame(panel, Qt::Horizontal);
    pack(panel, action_row, Pack().fill().padx(outer).pady(Theme::SECTION_GAP, 0));
    action_btn = _styled_button(action_row, s.action_text, "primary", 160, [this] { start(); });
    pack(action_row, action_btn, Pack().padx(0, 8));
    cancel_btn = _styled_button(action_row, "Cancel", "secondary", 100, [this] { cancel(); });
    pack(action_row, cancel_btn);
    // Cancel starts disabled. Only show_running enables it, and the run's closing update disables
    // it again.
    cancel_btn->setEnabled(false);
    // A run of this source under way shows itself here and can be cancelled from here; its
    // closing updates restore the buttons.
    if (app_.source_row(source).run->running) show_running();

    // Built now, placed only when a run has filled the folder.
    assign_card = new AssignCard(s.assign_explanation, [this] { return folder_var->text(); }, panel);

    // When a tip is set it is packed last, so it sits below the action row.
    if (s.tip) {
        ThemedLabel* tip_label = label(panel, s.tip, Theme::TEXT_TERTIARY, Theme::FONT_CAPTION);
        tip_label->set_wrap_length(500);
        tip_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        pack(panel, tip_label, left_aligned().padx(outer).pady(Theme::SECTION_GAP, Theme::SECTION_GAP));
    }
}

// ---- Commands ----

void SourcePanel::set_status(const QString& text, const QString& color) {
    progress_label->show_status(text, color);
}

void SourcePanel::browse_folder() { pick_folder_into(app_.ask_directory, folder_var); }

// Only the flags come from the window's row for this source. They are a shared_ptr that the worker
// also holds, so they outlive this panel.
void SourcePanel::start() {
    std::shared_ptr<RunFlags> flags = app_.source_row(source).run;
    // A run of this source that is already under way makes the button do nothing, even if that run
    // was started from an earlier panel.
    if (flags->running) return;

    RunInputs inputs;
    // The inputs are checked in order: source text first, then count. The first failure shows an
    // orange message and returns before any run state changes.
    if (source_var) {
        const QString raw = source_var->text().trimmed();
        if (raw.isEmpty()) {
            set_status(source.source_empty_message, Theme::ACCENT_ORANGE);
            return;
        }
        inputs.raw_input = raw.toStdString();
    }
    // A count that does not parse, for example text with letters in it, shows the source's count
    // message instead.
    const std::optional<text::WholeNumber> count = text::parse_whole_number(count_var->text().toStdString());
    if (!count) {
        set_status(source.count_message, Theme::ACCENT_ORANGE);
        return;
    }
    // The parsed count is clamped with the bounds 1 and the source's count_max before it is
    // narrowed to int.
    inputs.count = static_cast<int>(count->clamped(1, source.count_max));
    // A blank folder leaves output_dir unset. The folder the scraper actually used comes back in
    // the result.
    if (const QString folder = folder_var->text().trimmed(); !folder.isEmpty()) {
        inputs.output_dir = folder.toStdString();
    }
    // Sources without a sort row or captions row keep the defaults: an empty filter name and
    // false.
    if (filter_var) inputs.filter_name = filter_var->currentText().toStdString();
    if (captions_var) inputs.save_captions = captions_var->isChecked();

    // running is set before the worker starts, so a second press returns at the check above.
    // cancel is cleared so that a cancel left over from the last run does not stop this one
    // straight away.
    flags->running = true;
    flags->cancel = false;
    show_running();
    set_bar_fraction(progress_bar, 0);
    pct_label->setText("0%");
    // The worker captures the window as a QPointer, the shared flags, a reference to the source
    // description and the moved inputs, but never the panel, which may be destroyed while the
    // worker runs.
    worker::start(
        [app = QPointer<App>(&app_), flags, &source = source, inputs = std::move(inputs)]() mutable {
            run(std::move(app), std::move(flags), source, std::move(inputs));
        });
}

// The flag is reached through the window's row, so any shown panel of the source can cancel the
// run, even one built after it started.
void SourcePanel::cancel() { app_.source_row(source).run->cancel = true; }

// Cancel is enabled first so that it can take the focus before the action button is disabled.
// Called both by start and by build when it finds a run under way.
void SourcePanel::show_running() {
    // The focus goes from the disabled button to Cancel while the run lasts.
    cancel_btn->setEnabled(true);
    pass_focus(action_btn, cancel_btn);
    action_btn->setEnabled(false);
    action_btn->setText(source.running_text);
}

void SourcePanel::show_assign_card() { assign_card->show_card(); }

// ---- The run ----

// On the worker thread: it touches no widget. Every update is handed back to the window and
// finds the panel of this source shown when it runs.
void SourcePanel::run(QPointer<App> window, std::shared_ptr<RunFlags> flags, const ContentSource& source,
                      RunInputs inputs) {
    // A reference into the flags object, which the shared_ptr parameter keeps alive for the whole
    // call.
    const std::atomic<bool>& cancelled = flags->cancel;
    // Each update is wrapped for hand_back. When it runs, the shown window looks up its current
    // panel of this source. If there is none, the update is dropped.
    const auto to_panel = [&window, &source](std::function<void(SourcePanel&)> update) {
        worker::hand_back(window, [&source, update = std::move(update)](App& shown) {
            if (SourcePanel* panel = shown.source_panel(source)) update(*panel);
        });
    };
    const auto set_status = [&](QString text, const char* color) {
        to_panel([text = std::move(text), color](SourcePanel& panel) { panel.set_status(text, color); });
    };
    const auto set_bar = [&](double fraction) {
        to_panel([fraction](SourcePanel& panel) { set_bar_fraction(panel.progress_bar, fraction); });
    };
    const auto set_pct = [&](QString text) {
        to_panel([text = std::move(text)](SourcePanel& panel) { panel.pct_label->setText(text); });
    };

    // Example: current 3 of total 12 gives 0.25, shown as "25%". A total of 0 or less gives 0, so
    // there is no division by zero. The done flag is not used.
    const scraping::ProgressCallback progress = [&](const std::string& msg, int current, int total,
                                                    bool /*done*/) {
        const double pct = total > 0 ? static_cast<double>(current) / total : 0.0;
        set_status(qs(msg), Theme::TEXT_PRIMARY);
        set_bar(pct);
        set_pct(qs(text::percent_text(pct)));
    };
    // The scraper polls this at its own checkpoints. cancel() sets the flag from the event loop,
    // so the read is an atomic load.
    const scraping::CancelCheck cancel_check = [&cancelled] { return cancelled.load(); };

    try {
        // The description's scrape function receives the inputs read by start and calls the
        // source's scraper.
        const scraping::ScrapeResult result = source.scrape(inputs, progress, cancel_check);
        // Cancellation is checked before the counts, so a cancelled run reports itself as
        // cancelled even if it saved files.
        if (cancelled) {
            set_status(source.cancelled_text, Theme::ACCENT_ORANGE);
        } else if (result.downloaded == 0 && result.failed == 0) {
            QString text = source.empty_before;
            if (source.empty_after) {
                text += qs(result.source.value_or("")) + source.empty_after;
            }
            set_status(text, Theme::ACCENT_ORANGE);
        } else {
            set_status(QStringLiteral("Done! %1 %2 saved to %3")
                           .arg(result.downloaded)
                           .arg(source.done_noun, qs(result.output_dir)),
                       Theme::ACCENT_GREEN);
        }
        // Only a run that saved at least one file fills the folder field with the folder used,
        // shows a full bar and places the assign card. A run with only failures leaves the bar
        // where it was.
        if (result.downloaded > 0) {
            to_panel([folder = qs(result.output_dir)](SourcePanel& panel) {
                panel.folder_var->setText(folder);
            });
            set_bar(1.0);
            set_pct("100%");
            to_panel([](SourcePanel& panel) { panel.show_assign_card(); });
        }
    } catch (const ValueError& e) {
        // A ValueError's text is shown whole. Other exceptions are cut to 80 code points behind
        // "Error: ".
        set_status(qs(e.what()), Theme::ACCENT_RED);
    } catch (const std::exception& e) {
        std::cerr << "[error] " << e.what() << "\n";  // whole, where the panel shows its start
        set_status("Error: " + qs(text::first_chars(e.what(), 80)), Theme::ACCENT_RED);
    } catch (...) {
        set_status("Error: unknown error", Theme::ACCENT_RED);
    }

    // Cleared on every path, after the outcome updates have been handed back, so the source can be
    // started again.
    flags->running = false;
    // The running text is replaced by the action text of the panel that receives the update.
    to_panel([](SourcePanel& panel) {
        panel.action_btn->setEnabled(true);
        panel.action_btn->setText(panel.source.action_text);
    });
    to_panel([](SourcePanel& panel) {
        // The focus still on Cancel goes back to the button that started the run.
        pass_focus(panel.cancel_btn, panel.action_btn);
        panel.cancel_btn->setEnabled(false);
    });
}

}  // namespace larkspire

#include "ui/pages/schedule_run.h"

#include <QLabel>
#include <QPointer>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <unordered_set>

#include "core/batch_plan.h"
#include "core/captions.h"
#include "core/db.h"
#include "core/graph.h"
#include "core/media.h"
#include "core/regular_file.h"
#include "core/seams.h"
#include "core/text.h"
#include "ui/app.h"
#include "ui/pages/settings_panel.h"
#include "ui/qt_text.h"
#include "ui/theme.h"
#include "ui/widgets/progress_bar.h"
#include "ui/worker.h"

namespace larkspire::schedule_run {

using namespace batch_plan;

namespace {

// Between two items of a batch.
constexpr seams::Seconds ITEM_PAUSE{2};

// Shows a status text in the settings panel, when one is shown.
void show_status(App& app, const QString& text, const char* color) {
    if (SettingsPanel* panel = app.settings_panel()) panel->set_status(text, color);
}

// Ends the click's work on an error that planning does not expect, saying why.
void show_error(App& app, const std::string& reason) {
    if (SettingsPanel* panel = app.settings_panel()) panel->show_error(reason);
}

// How a run reaches the window from its worker. Every text that it shows or writes out passes
// through hidden(): services may echo the page's token in their error texts.
struct RunReport {
    const QPointer<App>& window;
    const std::string& token;

    // Queues `update` for the settings panel shown when it runs.
    void to_panel(std::function<void(SettingsPanel&)> update) const {
        worker::hand_back(window, [update = std::move(update)](App& shown) {
            if (SettingsPanel* panel = shown.settings_panel()) update(*panel);
        });
    }
    std::string hidden(std::string text) const { return text::replace_all(std::move(text), token, "***"); }
    void status(std::string text, const char* color) const {
        to_panel([text = qs(hidden(std::move(text))), color](SettingsPanel& panel) {
            panel.set_status(text, color);
        });
    }
    void log_error(std::string text) const { std::cerr << "[error] " << hidden(std::move(text)) << "\n"; }
};

// What the items posted so far came to.
struct Tally {
    std::size_t successes = 0;
    std::size_t failures = 0;
    std::string last_error;
};

// A post that the service accepted and whose row could not be completed. Its row stays as
// first written, "failed", so the file is never offered again; the run stops.
class Unrecorded : public std::runtime_error {
public:
    Unrecorded(const std::string& file_name, const std::string& post_id, const std::string& reason)
        : std::runtime_error(file_name + " was scheduled but could not be recorded: " + reason),
          logged(file_name + " was scheduled as post " + post_id + " but could not be recorded: " + reason) {}
    std::string logged;  // what() with the post's identifier, for standard error
};

// Why a run stopped: for the status label, and for standard error.
struct Stop {
    std::string shown;
    std::string logged;
};

// Item `index` of `total`: shows it under way, checks that its file can be read, writes its
// row, publishes it and completes the row with the service's answer. A file that the page's
// log names by now (another run of the page got there first) is skipped.
void post_item(const RunReport& report, const db::PageRecord& page, const BatchItem& item, std::size_t index,
               std::size_t total, const std::string& folder, const std::string& media_mode, Tally& tally) {
    const std::int64_t unix_seconds = slot_unix_seconds(item.slot);
    const std::filesystem::path path = std::filesystem::path(folder) / item.file_name;

    report.status(progress_status_text(index, total, item.file_name), Theme::TEXT_PRIMARY);

    // A file that cannot be read stops the run before its row is written: nothing was sent, and
    // the next batch offers it again.
    RegularFile{path};
    const std::optional<std::int64_t> row =
        db::log_attempt(page.id, item.file_name, item.caption, slot_iso(item.slot));
    if (!row) {
        report.status("Skipped " + std::to_string(index + 1) + "/" + std::to_string(total) + ": " +
                          item.file_name + " is already posted",
                      Theme::TEXT_PRIMARY);
        return;
    }

    const graph::PublishResult result =
        graph::post_media(page.fb_page_id, page.page_token, path, item.caption, unix_seconds, media_mode);
    if (result.error) {
        ++tally.failures;  // the row already says so
        tally.last_error = *result.error;
        return;
    }
    const std::string post_id = result.post_id.value_or("unknown");
    try {
        db::mark_scheduled(*row, post_id);
    } catch (const std::exception& e) {
        throw Unrecorded(item.file_name, post_id, e.what());
    }
    ++tally.successes;
}

// The counter, bar and percentage once item `index` of `total` is done.
void show_progress(const RunReport& report, std::size_t index, std::size_t total, std::size_t successes) {
    report.to_panel([text = qs(counter_text(successes, total))](SettingsPanel& panel) {
        panel.progress_label->setText(text);
    });
    report.to_panel([fraction = progress_fraction(index, total)](SettingsPanel& panel) {
        set_bar_fraction(panel.progress_bar, fraction);
    });
    report.to_panel([text = qs(percent_text(index, total))](SettingsPanel& panel) {
        panel.progress_pct_label->setText(text);
    });
}

// The end of a run: the restored buttons and the summary, or why it stopped. A cancelled run's
// cancel flag is cleared on the event loop, unless another run has started by then.
void show_summary(const RunReport& report, const std::shared_ptr<RunFlags>& flags, const Tally& tally,
                  const std::optional<Stop>& stopped) {
    std::string status;
    const char* color = Theme::ACCENT_RED;
    if (stopped) {
        status = "Scheduling stopped: " + stopped->shown;
        report.log_error("Scheduling stopped: " + stopped->logged);
    } else {
        // Hidden before the summary cuts it, so that no piece of the token is left.
        RunSummary summary =
            run_summary(flags->cancel, tally.successes, tally.failures, report.hidden(tally.last_error));
        if (summary.kind == SummaryKind::Cancelled) {
            worker::hand_back(report.window, [flags](App&) {
                if (!flags->running) flags->cancel = false;
            });
        }
        status = std::move(summary.text);
        color = summary.kind == SummaryKind::Done ? Theme::ACCENT_GREEN : Theme::ACCENT_ORANGE;
    }

    report.to_panel([](SettingsPanel& panel) { panel.show_schedule_idle(); });
    report.to_panel([](SettingsPanel& panel) { panel.show_cancel_idle(); });
    report.status(std::move(status), color);
}

// Reloads the page from the database into the window's selected page, when it is still the
// selected one once the update runs.
void refresh_selected_page(const RunReport& report, std::int64_t page_id) {
    std::optional<db::PageRecord> fresh;
    try {
        fresh = db::get_page(page_id);
    } catch (const std::exception& e) {
        report.log_error(std::string("Reading the page after scheduling failed: ") + e.what());
    }
    if (fresh) {
        worker::hand_back(report.window, [fresh = std::move(*fresh)](App& shown) {
            if (shown.selected_page && shown.selected_page->id == fresh.id) shown.selected_page = fresh;
        });
    }
}

}  // namespace

void schedule_batch(App& app) {
    if (app._schedule->running) return;
    if (!app.selected_page) return;
    if (SettingsPanel* panel = app.settings_panel()) {
        if (panel->save_settings() == SettingsPanel::SaveOutcome::Failed) return;
    }
    if (!app.selected_page) return;
    // From here on only the stored record counts, never the panel's fields.
    const db::PageRecord page = *app.selected_page;
    const std::string folder = page.image_folder;

    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
        show_status(app, "Set a valid media folder first", Theme::ACCENT_ORANGE);
        return;
    }
    const std::string media_mode = page.media_mode;

    std::vector<std::string> listed;
    try {
        listed = get_media_in_folder(folder, media_mode);
    } catch (const std::exception& e) {
        show_error(app, e.what());  // a folder that cannot be listed
        return;
    }
    std::unordered_set<std::string> posted;
    try {
        posted = db::get_posted_filenames(page.id);
    } catch (const std::exception& e) {
        show_error(app, std::string("Database error: ") + e.what());
        return;
    }
    const auto now = seams::now();
    // In caption mode "file" a captions.txt that cannot be read stops the batch, saying why.
    std::variant<BatchPlan, std::string> planned;
    try {
        planned = plan_batch(page, listed, posted, now, local_date(now),
                             caption_chooser(page.caption_mode, folder));
    } catch (const captions::DecodeError& e) {
        show_status(app, qs(e.what()), Theme::ACCENT_RED);
        return;
    } catch (const std::filesystem::filesystem_error& e) {
        show_status(app, qs(e.what()), Theme::ACCENT_RED);
        return;
    } catch (const std::exception& e) {
        show_error(app, e.what());  // an unknown zone, unreadable posting times
        return;
    }
    if (const auto* message = std::get_if<std::string>(&planned)) {
        show_status(app, qs(*message), Theme::ACCENT_ORANGE);
        return;
    }
    BatchPlan& plan = std::get<BatchPlan>(planned);
    if (!app.ask_yes_no("Confirm Scheduling", qs(plan.question))) return;

    app._schedule->running = true;
    app._schedule->cancel = false;
    if (SettingsPanel* panel = app.settings_panel()) panel->show_run_started(plan.batch.size());

    worker::start([window = QPointer<App>(&app), flags = app._schedule, page, batch = std::move(plan.batch),
                   folder, media_mode]() mutable {
        run(std::move(window), std::move(flags), std::move(page), std::move(batch), std::move(folder),
            std::move(media_mode));
    });
}

// On the worker thread: it touches no widget. Every update is handed back to the window and
// finds the settings panel shown when it runs.
void run(QPointer<App> window, std::shared_ptr<RunFlags> flags, db::PageRecord page,
         std::vector<BatchItem> batch, std::string folder, std::string media_mode) {
    const RunReport report{window, page.page_token};
    const std::size_t total = batch.size();
    Tally tally;
    std::optional<Stop> stopped;  // what raised, when a step did

    try {
        for (std::size_t i = 0; i < total; ++i) {
            if (flags->cancel) break;
            post_item(report, page, batch[i], i, total, folder, media_mode, tally);
            show_progress(report, i, total, tally.successes);
            if (i + 1 < total) seams::pause(ITEM_PAUSE);
        }
    } catch (const Unrecorded& e) {
        stopped = Stop{e.what(), e.logged};
    } catch (const std::exception& e) {
        stopped = Stop{e.what(), e.what()};
    } catch (...) {
        stopped = Stop{"unexpected error", "unexpected error"};
    }

    flags->running = false;
    show_summary(report, flags, tally, stopped);
    if (!stopped) refresh_selected_page(report, page.id);
}

void cancel(App& app) {
    app._schedule->cancel = true;
    if (SettingsPanel* panel = app.settings_panel()) {
        panel->show_cancel_idle();
        panel->set_status("Cancelling...", Theme::ACCENT_ORANGE);
    }
}

}  // namespace larkspire::schedule_run

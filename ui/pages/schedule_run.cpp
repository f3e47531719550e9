#include "ui/pages/schedule_run.h"

#include <QLabel>
#include <QPointer>
#include <filesystem>
#include <iostream>

#include "core/batch_plan.h"
#include "core/captions.h"
#include "core/db.h"
#include "core/graph.h"
#include "core/media.h"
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

}  // namespace

void schedule_batch(App& app) {
    if (app._scheduling) return;
    if (!app.selected_page) return;
    app._save_settings();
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

    const std::vector<std::string> listed = get_media_in_folder(folder, media_mode);
    const auto posted = db::get_posted_filenames(page.id);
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
    }
    if (const auto* message = std::get_if<std::string>(&planned)) {
        show_status(app, qs(*message), Theme::ACCENT_ORANGE);
        return;
    }
    BatchPlan& plan = std::get<BatchPlan>(planned);
    if (!app.ask_yes_no("Confirm Scheduling", qs(plan.question))) return;

    app._scheduling = true;
    app._schedule_cancel = false;
    if (SettingsPanel* panel = app.settings_panel()) panel->show_run_started(plan.batch.size());

    worker::start([&app, page, batch = std::move(plan.batch), folder, media_mode]() mutable {
        app._run_schedule(std::move(page), std::move(batch), std::move(folder), std::move(media_mode));
    });
}

// On the worker thread: it touches no widget. Every update is handed back to the window and
// finds the settings panel shown when it runs.
void run(App& app, db::PageRecord page, std::vector<BatchItem> batch, std::string folder,
         std::string media_mode) {
    const QPointer<App> window(&app);
    const auto to_panel = [&window](std::function<void(SettingsPanel&)> update) {
        worker::hand_back(window, [update = std::move(update)](App& shown) {
            if (SettingsPanel* panel = shown.settings_panel()) update(*panel);
        });
    };
    // Every text that a run shows or writes out passes through here: services may echo the
    // page's token in their error texts.
    const auto hidden = [&token = page.page_token](std::string text) {
        return text::replace_all(std::move(text), token, "***");
    };
    const auto queue_status = [&](std::string text, const char* color) {
        to_panel([text = qs(hidden(std::move(text))), color](SettingsPanel& panel) {
            panel.set_status(text, color);
        });
    };
    const auto log_error = [&hidden](std::string text) {
        std::cerr << "[error] " << hidden(std::move(text)) << "\n";
    };

    const std::size_t total = batch.size();
    std::size_t successes = 0;
    std::size_t failures = 0;
    std::string last_error;
    std::optional<std::string> stopped;  // what raised, when a step did

    try {
        for (std::size_t i = 0; i < total; ++i) {
            if (app._schedule_cancel) break;
            const BatchItem& item = batch[i];
            const std::int64_t unix_seconds = slot_unix_seconds(item.slot);
            const std::filesystem::path path = std::filesystem::path(folder) / item.file_name;

            queue_status(progress_status_text(i, total, item.file_name), Theme::TEXT_PRIMARY);

            const graph::PublishResult result = graph::post_media(
                page.fb_page_id, page.page_token, path, item.caption, unix_seconds, media_mode);
            if (result.error) {
                db::log_post(page.id, item.file_name, item.caption, slot_iso(item.slot), std::nullopt,
                             db::POST_FAILED);
                ++failures;
                last_error = *result.error;
            } else {
                db::log_post(page.id, item.file_name, item.caption, slot_iso(item.slot), result.post_id,
                             db::POST_SCHEDULED);
                ++successes;
            }

            to_panel([text = qs(counter_text(successes, total))](SettingsPanel& panel) {
                panel.progress_label->setText(text);
            });
            to_panel([fraction = progress_fraction(i, total)](SettingsPanel& panel) {
                set_bar_fraction(panel.progress_bar, fraction);
            });
            to_panel([text = qs(percent_text(i, total))](SettingsPanel& panel) {
                panel.progress_pct_label->setText(text);
            });

            if (i + 1 < total) seams::pause(ITEM_PAUSE);
        }
    } catch (const std::exception& e) {
        stopped = e.what();
    } catch (...) {
        stopped = "unexpected error";
    }

    app._scheduling = false;

    std::string status;
    const char* color = Theme::ACCENT_RED;
    if (stopped) {
        status = "Scheduling stopped: " + *stopped;
        log_error(status);
    } else {
        // Hidden before the summary cuts it, so that no piece of the token is left.
        RunSummary summary = run_summary(app._schedule_cancel, successes, failures, hidden(last_error));
        if (summary.kind == SummaryKind::Cancelled) app._schedule_cancel = false;
        status = std::move(summary.text);
        color = summary.kind == SummaryKind::Done ? Theme::ACCENT_GREEN : Theme::ACCENT_ORANGE;
    }

    to_panel([](SettingsPanel& panel) { panel.show_schedule_idle(); });
    to_panel([](SettingsPanel& panel) { panel.show_cancel_idle(); });
    queue_status(std::move(status), color);

    if (!stopped) {
        std::optional<db::PageRecord> fresh;
        try {
            fresh = db::get_page(page.id);
        } catch (const std::exception& e) {
            log_error(std::string("Reading the page after scheduling failed: ") + e.what());
        }
        if (fresh) {
            worker::hand_back(window, [fresh = std::move(*fresh)](App& shown) {
                if (shown.selected_page && shown.selected_page->id == fresh.id) shown.selected_page = fresh;
            });
        }
    }
}

void cancel(App& app) {
    app._schedule_cancel = true;
    if (SettingsPanel* panel = app.settings_panel()) {
        panel->show_cancel_idle();
        panel->set_status("Cancelling...", Theme::ACCENT_ORANGE);
    }
}

}  // namespace larkspire::schedule_run

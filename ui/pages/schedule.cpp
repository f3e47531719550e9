// Scheduling a batch: planning and the question on the event loop, the worker that publishes
// the items one by one, and Cancel.
#include <filesystem>
#include <iostream>
#include <thread>

#include "ui/worker.h"

#include "core/captions.h"
#include "core/graph.h"
#include "core/media.h"
#include "core/text.h"
#include "ui/app.h"

namespace larkspire {

using namespace batch_plan;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Cancel's fill and text colour; the rest of its look stays as built.
void set_cancel_colors(StyledButton* button, const char* fill, const char* text_color) {
    // A button that does not exist is ignored, so the look can be set before or after the panel is
    // built.
    if (!button) return;
    ButtonLook look = button->look();
    look.fill = fill;
    look.text_color = text_color;
    button->set_look(look);
}

// Cancel's idle look is disabled with the grey fill and tertiary text; _schedule_batch switches it
// back to red while a run lasts.
void set_cancel_idle(StyledButton* button) {
    if (!button) return;
    button->setEnabled(false);
    set_cancel_colors(button, Theme::BTN_SECONDARY_BG, Theme::TEXT_TERTIARY);
}

}  // namespace

void App::_schedule_batch() {
    // _scheduling is set just before the worker starts and cleared by the worker at the run's end,
    // so a second press during a run does nothing.
    if (_scheduling) return;
    if (!selected_page) return;
    // A refused save only shows a status and leaves the stored row as it was; planning then goes
    // on from that stored row.
    _save_settings();
    // The reload inside _save_settings replaces selected_page, so the page is checked again before
    // it is copied.
    if (!selected_page) return;
    // From here on only the stored record counts, never the panel's fields.
    const db::PageRecord page = *selected_page;
    const std::string folder = page.image_folder;

    std::error_code ec;
    // With an error_code, is_directory does not throw; a path that cannot be checked counts as not
    // a folder.
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
        _set_status("Set a valid media folder first", Theme::ACCENT_ORANGE);
        return;
    }
    const std::string media_mode = page.media_mode;

    const std::vector<std::string> listed = get_media_in_folder(folder, media_mode);
    const auto posted = db::get_posted_filenames(page.id);
    // _schedule_clock, when set, replaces the system clock for planning; both the moment and its
    // local date come from this one value.
    const auto now = _schedule_clock ? _schedule_clock() : std::chrono::system_clock::now();
    // In caption mode "file" a captions.txt that cannot be read stops the batch, saying why.
    std::variant<BatchPlan, std::string> planned;
    try {
        planned = plan_batch(page, listed, posted, now, local_date(now),
                             caption_chooser(page.caption_mode, folder));
    } catch (const captions::DecodeError& e) {
        _set_status(qs(e.what()), Theme::ACCENT_RED);
        return;
    } catch (const std::filesystem::filesystem_error& e) {
        _set_status(qs(e.what()), Theme::ACCENT_RED);
        return;
    }
    // plan_batch answers with either a plan or a message saying why there is nothing to schedule;
    // the message is shown in orange and nothing starts.
    if (const auto* message = std::get_if<std::string>(&planned)) {
        _set_status(qs(*message), Theme::ACCENT_ORANGE);
        return;
    }
    BatchPlan& plan = std::get<BatchPlan>(planned);
    // Declining the question leaves the flags, buttons and progress as they were.
    if (!ask_yes_no("Confirm Scheduling", qs(plan.question))) return;

    _scheduling = true;
    // A cancel left over from an earlier run is cleared, or the new run would stop before its
    // first item.
    _schedule_cancel = false;
    if (schedule_btn) {
        schedule_btn->setEnabled(false);
        schedule_btn->setText("Scheduling...");
    }
    if (schedule_cancel_btn) {
        schedule_cancel_btn->setEnabled(true);
        set_cancel_colors(schedule_cancel_btn, Theme::ACCENT_RED, "#ffffff");
    }
    if (progress_label) {
        progress_label->setText(qs(counter_text(0, plan.batch.size())));
        style_label(progress_label, Theme::FONT_BODY, Theme::TEXT_PRIMARY);
    }
    if (progress_pct_label) progress_pct_label->setText("0%");
    if (progress_bar) progress_bar->setValue(0);

    // The page, folder and mode are copied into the worker and the batch is moved out of the plan,
    // so the worker reads no panel field; `this` is kept for the flags and post().
    worker::start([this, page, batch = std::move(plan.batch), folder, media_mode]() mutable {
        _run_schedule(std::move(page), std::move(batch), std::move(folder), std::move(media_mode));
    });
}

// Runs on the worker thread: it touches no widget; every update is queued with post() and
// looks its widget up when it runs.
void App::_run_schedule(db::PageRecord page, std::vector<batch_plan::BatchItem> batch, std::string folder,
                        std::string media_mode) {
    // Every text that a run shows or writes out passes through here: services may echo the
    // page's token in their error texts.
    const auto hidden = [&token = page.page_token](std::string text) {
        return text::replace_all(std::move(text), token, "***");
    };
    // The text is hidden and turned into a QString on the worker, then captured by value, so the
    // queued update does not depend on the worker's locals.
    const auto show_status = [this, &hidden](std::string text, const char* color) {
        post([this, text = qs(hidden(std::move(text))), color] { _set_status(text, color); });
    };
    const auto log_error = [&hidden](std::string text) {
        std::cerr << "[error] " << hidden(std::move(text)) << "\n";
    };

    const std::size_t total = batch.size();
    const std::chrono::milliseconds pause = _schedule_pause;
    std::size_t successes = 0;
    std::size_t failures = 0;
    std::string last_error;
    std::optional<std::string> stopped;  // what raised, when a step did

    try {
        for (std::size_t i = 0; i < total; ++i) {
            // The flag is read only before each item, so an item already being published finishes
            // and is logged before the run stops.
            if (_schedule_cancel) break;
            const BatchItem& item = batch[i];
            const std::int64_t unix_seconds = slot_unix_seconds(item.slot);
            const std::filesystem::path path = std::filesystem::path(folder) / item.file_name;

            show_status(progress_status_text(i, total, item.file_name), Theme::TEXT_PRIMARY);

            const graph::PublishResult result = graph::post_media(
                page.fb_page_id, page.page_token, path, item.caption, unix_seconds, media_mode);
            if (result.error) {
                db::log_post(page.id, item.file_name, item.caption, slot_iso(item.slot),
                             std::nullopt, "failed");
                ++failures;
                last_error = *result.error;
            } else {
                db::log_post(page.id, item.file_name, item.caption, slot_iso(item.slot),
                             result.post_id, "scheduled");
                ++successes;
            }

            // The counts are captured when the update is queued, so each update shows the state
            // after item i even if the worker has moved on by the time it runs.
            post([this, text = qs(counter_text(successes, total))] {
                if (progress_label) progress_label->setText(text);
            });
            post([this, fraction = progress_fraction(i, total)] {
                if (progress_bar) set_bar_fraction(progress_bar, fraction);
            });
            post([this, text = qs(percent_text(i, total))] {
                if (progress_pct_label) progress_pct_label->setText(text);
            });

            // No pause after the last item, so the summary follows it at once.
            if (i + 1 < total) std::this_thread::sleep_for(pause);
        }
    } catch (const std::exception& e) {
        stopped = e.what();
    } catch (...) {
        stopped = "unexpected error";
    }

    // Cleared on the worker before the final updates are queued; from here a new press of Schedule
    // can start another run.
    _scheduling = false;

    std::string status;
    const char* color = Theme::ACCENT_RED;
    if (stopped) {
        status = "Scheduling stopped: " + *stopped;
        log_error(status);
    } else {
        // Hidden before the summary cuts it, so that no piece of the token is left.
        RunSummary summary = run_summary(_schedule_cancel, successes, failures, hidden(last_error));
        if (summary.kind == SummaryKind::Cancelled) _schedule_cancel = false;
        status = std::move(summary.text);
        color = summary.kind == SummaryKind::Done ? Theme::ACCENT_GREEN : Theme::ACCENT_ORANGE;
    }

    post([this] {
        if (!schedule_btn) return;
        schedule_btn->setEnabled(true);
        schedule_btn->setText("Schedule Next Batch");
    });
    post([this] { set_cancel_idle(schedule_cancel_btn); });
    // Queued after the button updates, so the summary is the last status of the run.
    show_status(std::move(status), color);

    // The page is reloaded only when no step raised; a run that stopped leaves selected_page as it
    // was.
    if (!stopped) {
        std::optional<db::PageRecord> fresh;
        try {
            fresh = db::get_page(page.id);
        } catch (const std::exception& e) {
            log_error(std::string("Reading the page after scheduling failed: ") + e.what());
        }
        if (fresh) {
            post([this, fresh = std::move(*fresh)] {
                // Applied only if the same page is still selected when the update runs; a page
                // chosen meanwhile is not overwritten.
                if (selected_page && selected_page->id == fresh.id) selected_page = fresh;
            });
        }
    }
}

void App::_cancel_schedule() {
    // The worker reads this flag before its next item; the button goes idle at once instead of
    // waiting for the run's end.
    _schedule_cancel = true;
    set_cancel_idle(schedule_cancel_btn);
    _set_status("Cancelling...", Theme::ACCENT_ORANGE);
}

}  // namespace larkspire

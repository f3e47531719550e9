// Scraper runs: start and cancel commands on the event loop, the workers on their own threads.
#include <QString>

#include "core/errors.h"
#include "scrapers/kym.h"
#include "scrapers/reddit.h"
#include "scrapers/shorts.h"
#include "ui/scrapers/scraper_panel.h"
#include "ui/text_cut.h"

namespace larkspire {

using scraping::CancelCheck;
using scraping::ProgressCallback;
using scraping::ScrapeResult;

// Each start command passes its member description to the shared _start_source, so the three
// sources differ only in the data their member holds.
void App::_start_scrape() { _start_source(reddit_member()); }
void App::_start_kym() { _start_source(kym_member()); }
void App::_start_yt() { _start_source(yt_member()); }

// Cancel only raises the member's flag. The worker sees it at its next cancel check, and the
// cancelled message is chosen after the scraper returns.
void App::_cancel_scrape() { _scrape_cancel = true; }
void App::_cancel_kym() { _kym_cancel = true; }
void App::_cancel_yt() { _yt_cancel = true; }

// Runs on the event loop. The source text is checked first and the count second. The first failure
// shows an orange message and returns before any run state changes.
void App::_start_source(const ScraperMember& m) {
    // A start while the member's run flag is set does nothing, so a member never has two workers
    // at once.
    if (this->*m.run_flag) return;
    ThemedLabel* status = this->*m.progress_label;
    QLineEdit* count_field = this->*m.count_var;
    QLineEdit* folder_field = this->*m.folder_var;
    if (!status || !count_field || !folder_field) return;  // no panel of this member was built

    RunInputs inputs;
    // A member with no source field leaves raw_input empty and skips the empty-text check.
    if (m.source_var) {
        const QLineEdit* source = this->*m.source_var;
        const QString raw = source ? source->text().trimmed() : QString();
        if (raw.isEmpty()) {
            status->setText(m.source_empty_message);
            status->set_color(Theme::ACCENT_ORANGE);
            return;
        }
        inputs.raw_input = raw.toStdString();
    }
    // Text that is not a whole number, such as "1.5" or "ten", yields nothing, and the member's
    // count message is shown.
    const std::optional<long long> count = parse_whole_number(count_field->text());
    if (!count) {
        status->setText(m.count_message);
        status->set_color(Theme::ACCENT_ORANGE);
        return;
    }
    // Holds the count to 1..count_max. With count_max 500, "0" or "-3" becomes 1 and "9999"
    // becomes 500.
    inputs.count = static_cast<int>(std::clamp<long long>(*count, 1, m.count_max));
    // A blank folder leaves output_dir unset. The folder actually used comes back in the result.
    if (const QString folder = folder_field->text().trimmed(); !folder.isEmpty()) {
        inputs.output_dir = folder.toStdString();
    }
    if (m.filter_var) {
        if (const QComboBox* filter = this->*m.filter_var) inputs.filter_name = filter->currentText().toStdString();
    }
    if (m.captions_var) {
        if (const ThemedCheckBox* captions = this->*m.captions_var) inputs.save_captions = captions->isChecked();
    }

    // The run flag is set before launch, so a second press returns at the first check. The cancel
    // flag is cleared so a cancel left from the last run does not stop this one at once.
    this->*m.run_flag = true;
    this->*m.cancel_flag = false;
    if (StyledButton* action = this->*m.action_btn) {
        action->setEnabled(false);
        action->setText(m.running_text);
    }
    if (StyledButton* cancel = this->*m.cancel_btn) cancel->setEnabled(true);
    if (QProgressBar* bar = this->*m.progress_bar) set_bar_fraction(bar, 0);
    if (ThemedLabel* pct = this->*m.pct_label) pct->setText("0%");
    m.launch(*this, std::move(inputs));
}

// Each worker body binds its scraper to its arguments. The by-reference capture holds because
// _run_source calls scrape before it returns.
void App::_run_scrape(std::string raw_input, std::string filter_name, int max_images,
                      std::optional<std::string> output_dir, bool save_captions) {
    _run_source(reddit_member(), [&](const ProgressCallback& progress, const CancelCheck& cancel_check) {
        return scraper::scrape_subreddit(raw_input, filter_name, max_images, output_dir, progress, cancel_check,
                                         save_captions);
    });
}

void App::_run_kym(std::string filter_name, int max_images, std::optional<std::string> output_dir,
                   bool save_captions) {
    _run_source(kym_member(), [&](const ProgressCallback& progress, const CancelCheck& cancel_check) {
        return kym_scraper::scrape_kym(filter_name, max_images, output_dir, progress, cancel_check, save_captions);
    });
}

void App::_run_yt(std::string raw_input, int max_videos, std::optional<std::string> output_dir) {
    _run_source(yt_member(), [&](const ProgressCallback& progress, const CancelCheck& cancel_check) {
        return yt_scraper::scrape_shorts(raw_input, max_videos, output_dir, progress, cancel_check);
    });
}

// Runs on the worker thread and changes widgets only through post. Each posted change looks its
// widget up when it runs and is skipped when the widget is missing.
void App::_run_source(const ScraperMember& member,
                      const std::function<ScrapeResult(const ProgressCallback&, const CancelCheck&)>& scrape) {
    const ScraperMember* m = &member;
    // Every widget change is queued; each looks its widget up when it runs.
    auto set_status = [this, m](QString text, const char* color) {
        post([this, m, text = std::move(text), color] {
            if (ThemedLabel* label = _panel_widget(m->progress_label)) {
                label->setText(text);
                label->set_color(color);
            }
        });
    };
    auto set_bar = [this, m](double fraction) {
        post([this, m, fraction] {
            if (QProgressBar* bar = _panel_widget(m->progress_bar)) set_bar_fraction(bar, fraction);
        });
    };
    auto set_pct = [this, m](QString text) {
        post([this, m, text = std::move(text)] {
            if (ThemedLabel* label = _panel_widget(m->pct_label)) label->setText(text);
        });
    };

    // Example: current 3 of total 12 gives 0.25, shown as "25%". A total of 0 or less gives 0
    // instead of dividing by zero.
    const ProgressCallback progress = [&](const std::string& msg, int current, int total, bool /*done*/) {
        const double pct = total > 0 ? static_cast<double>(current) / total : 0.0;
        set_status(QString::fromStdString(msg), Theme::TEXT_PRIMARY);
        set_bar(pct);
        set_pct(percent_text(pct));
    };
    // The scraper polls this. The flag is set on the event loop, so it is read with an atomic
    // load.
    const CancelCheck cancel_check = [this, m] { return (this->*m->cancel_flag).load(); };

    try {
        const ScrapeResult result = scrape(progress, cancel_check);
        // Cancellation is checked before the counts, so a cancelled run reports itself as
        // cancelled even if it saved files.
        if (this->*m->cancel_flag) {
            set_status(m->cancelled_text, Theme::ACCENT_ORANGE);
        } else if (result.downloaded == 0 && result.failed == 0) {
            QString text = m->empty_before;
            if (m->empty_after) text += QString::fromStdString(result.source.value_or("")) + m->empty_after;
            set_status(text, Theme::ACCENT_ORANGE);
        } else {
            set_status(QStringLiteral("Done! %1 %2 saved to %3")
                           .arg(result.downloaded)
                           .arg(m->done_noun, QString::fromStdString(result.output_dir)),
                       Theme::ACCENT_GREEN);
        }
        // Only a run that saved at least one file fills the folder field, shows a full bar and
        // shows the assign card.
        if (result.downloaded > 0) {
            post([this, m, folder = QString::fromStdString(result.output_dir)] {
                if (QLineEdit* field = _panel_widget(m->folder_var)) field->setText(folder);
            });
            set_bar(1.0);
            set_pct("100%");
            post([this, m] { (this->*m->show_assign_card)(); });
        }
    } catch (const ValueError& e) {
        set_status(QString::fromStdString(e.what()), Theme::ACCENT_RED);
    } catch (const std::exception& e) {
        set_status("Error: " + first_chars(std::string(e.what()), 80), Theme::ACCENT_RED);
    } catch (...) {
        set_status("Error: unknown error", Theme::ACCENT_RED);
    }

    // Cleared on every path, after the outcome updates are posted, so the member can start again.
    this->*m->run_flag = false;
    post([this, m] {
        if (StyledButton* action = _panel_widget(m->action_btn)) {
            action->setEnabled(true);
            action->setText(m->action_text);
        }
    });
    post([this, m] {
        if (StyledButton* cancel = _panel_widget(m->cancel_btn)) cancel->setEnabled(false);
    });
}

}  // namespace larkspire

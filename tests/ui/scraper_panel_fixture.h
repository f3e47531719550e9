// Shared pieces of the scraper panel tests: a window over a temporary HOME, the fake Reddit and
// meme sites over HTTPS, gates that hold a request until the test opens them, and a recorder of
// the panel state between the queued updates of a run.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/db.h"
#include "core/seams.h"
#include "scrapers/download.h"
#include "tests/support/fake_server.h"
#include "tests/support/test_env.h"
#include "tests/ui/ui_support.h"
#include "ui/app.h"
#include "ui/scrapers/assign_card.h"
#include "ui/scrapers/content_source.h"
#include "ui/scrapers/source_panel.h"
#include "ui/theme.h"
#include "ui/widgets/styled_button.h"
#include "ui/widgets/themed_check_box.h"
#include "ui/widgets/themed_label.h"
#include "ui/worker.h"

namespace larkspire::testsupport {

// What a panel shows: status text and colour, bar (0..1000) and percentage.
struct PanelState {
    QString status;
    QString color;
    int bar = -1;
    QString pct;
    bool operator==(const PanelState&) const = default;
};

inline void PrintTo(const PanelState& s, std::ostream* os) {
    *os << "{" << s.status.toStdString() << ", " << s.color.toStdString() << ", " << s.bar << ", "
        << s.pct.toStdString() << "}";
}

// Snapshots a source's shown panel before each queued call that reaches the event loop (the
// application object carries them), so that states[i] is the state after the first i queued
// updates.
class StateRecorder : public QObject {
public:
    StateRecorder(App& app, const ContentSource& source) : app_(app), source_(source) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~StateRecorder() override { QCoreApplication::instance()->removeEventFilter(this); }

    PanelState now() const {
        PanelState s;
        if (const SourcePanel* panel = app_.source_panel(source_)) {
            s.status = panel->progress_label->text();
            s.color = panel->progress_label->color();
            s.bar = panel->progress_bar->value();
            s.pct = panel->pct_label->text();
        }
        return s;
    }

    std::vector<PanelState> states;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall) {
            states.push_back(now());
        }
        return false;
    }

private:
    App& app_;
    const ContentSource& source_;
};

class ScraperPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        seams::set_version_check(false);
        trust_test_ca();
        seams::set_pause([](seams::Seconds) {});
        endpoints().reddit_host = server.host();
        endpoints().imgur_host = server.host();
        endpoints().kym_base_url = server.base_url();
        endpoints().kym_cdn_host = server.host();
        db::init_db();
        app = std::make_unique<App>();
    }

    void TearDown() override {
        // Requests held by a gate go on, and the runs end before the fake server goes; the test
        // runner then fails the test if a worker is still running.
        if (listing_gate) listing_gate->open();
        for (const auto& [path, gate] : image_gates) gate->open();
        wait_until([] { return worker::running() == 0; });
        QApplication::processEvents();
        app.reset();
    }

    // Serves r/<sub>/top.json with one image post per name, linking /img/<name> here.
    void serve_listing(const std::vector<std::string>& names, const std::string& sub = "pics") {
        nlohmann::json children = nlohmann::json::array();
        for (const std::string& name : names) {
            children.push_back({{"kind", "t3"},
                                {"data", {{"url", server.base_url() + "/img/" + name}, {"title", "Title " + name}}}});
        }
        const std::string body =
            nlohmann::json{{"kind", "Listing"}, {"data", {{"children", children}, {"after", nullptr}}}}.dump();
        server.on("GET", "/r/" + sub + "/top\\.json", [this, body](const RecordedRequest&, httplib::Response& res) {
            if (listing_gate) listing_gate->pass();
            res.set_content(body, "application/json");
        });
    }

    // Serves image bytes under /img/<name> and the meme host's /entries/icons/...; a path with
    // a gate (added before the run) waits for it first.
    void serve_images() {
        server.on("GET", "/(img|entries/icons)/.*", [this](const RecordedRequest& req, httplib::Response& res) {
            if (const auto gate = image_gates.find(req.path); gate != image_gates.end()) gate->second->pass();
            res.set_content("picture bytes of " + req.path, "image/jpeg");
        });
    }

    // Types into the Reddit panel and presses "Scrape Images".
    void start_reddit(const QString& sub, const QString& count, const QString& folder) {
        reddit_panel()->source_var->setText(sub);
        reddit_panel()->count_var->setText(count);
        reddit_panel()->folder_var->setText(folder);
        reddit_panel()->action_btn->click();
    }

    // The source's run has ended and its Cancel button, when its panel is shown, is disabled
    // again (the last update of a run).
    bool run_ended(const ContentSource& source) {
        return wait_until([&] {
            const SourcePanel* panel = app->source_panel(source);
            return !run_of(source).running && (!panel || !panel->cancel_btn->isEnabled());
        });
    }

    // The flags of a source's run.
    RunFlags& run_of(const ContentSource& source) const { return *app->source_row(source).run; }

    // The shown panel of each source, or null.
    SourcePanel* reddit_panel() const { return app->source_panel(ContentSource::reddit()); }
    SourcePanel* memes_panel() const { return app->source_panel(ContentSource::memes()); }
    SourcePanel* shorts_panel() const { return app->source_panel(ContentSource::shorts()); }

    std::filesystem::path folder() const { return temp.path(); }

    TempHome home;
    FakeServer server;
    TempDir temp;
    std::unique_ptr<App> app;
    std::unique_ptr<Gate> listing_gate;
    std::map<std::string, std::unique_ptr<Gate>> image_gates;  // by request path
};

}  // namespace larkspire::testsupport

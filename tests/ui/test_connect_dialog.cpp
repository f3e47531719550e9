// The connect dialog against a fake backend over HTTPS: session start, browser, polling worker,
// page selection, import, and closing while the worker still polls.
#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QTest>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>

#include "core/config.h"
#include "core/db.h"
#include "core/seams.h"
#include "tests/support/fake_server.h"
#include "tests/support/test_env.h"
#include "tests/ui/spoken.h"
#include "tests/ui/ui_expect.h"
#include "tests/ui/ui_support.h"
#include "ui/app.h"
#include "ui/pages/connect_facebook_dialog.h"
#include "ui/pages/page_list_box.h"
#include "ui/widgets/styled_button.h"
#include "ui/widgets/wrapping_label.h"
#include "ui/worker.h"

using namespace larkspire;
using namespace larkspire::testsupport;

namespace {

// A completed status answer with three pages, in this order. The tests read the check boxes in the
// same order, with page 222, "Cat Corner", carrying token tok-2.
const char* const THREE_PAGES = R"({"status": "completed", "pages": [
    {"page_id": "111", "page_name": "Morning Memes", "access_token": "tok-1"},
    {"page_id": "222", "page_name": "Cat Corner", "access_token": "tok-2"},
    {"page_id": "333", "page_name": "Daily Dose", "access_token": "tok-3"}]})";
// This answer keeps the poll waiting. It is the fixture's default status body.
const char* const PENDING = R"({"status": "pending"})";

// Fixture for the connect dialog against the fake backend. Tests install the start and status
// handlers they need. Members are built in declaration order, so the home, database and server
// exist before the App. The App is destroyed first.
class ConnectDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        trust_test_ca();
        endpoints().backend_url = server.base_url();
        // The pause becomes a 2 ms sleep whatever time is asked, so the poll's intervals pass
        // quickly while still yielding.
        seams::set_pause([](seams::Seconds) { QThread::msleep(2); });
        // Links are recorded instead of opened, and the opener returns true to report success. The
        // record is guarded by the same mutex that opened_links takes.
        seams::set_browser_opener([this](const std::string& url) {
            std::lock_guard lock(mutex);
            opened.push_back(url);
            return true;
        });
        // The main window is shown so that each dialog has a visible parent and can become the
        // active modal window.
        app.show();
    }
    void TearDown() override {
        // No worker may outlive the test's server and window.
        EXPECT_TRUE(wait_until([] { return worker::running() == 0; }, 10000));
        pump(20);
    }

    // The start answer is built from the session id, so session "s1" answers with session_id "s1"
    // and an auth URL ending in "/s1". The opened link can then be checked per session.
    void serve_start(const std::string& session) {
        server.on("POST", "/auth/facebook/start", [session](const RecordedRequest&, httplib::Response& res) {
            res.set_content(R"({"session_id": ")" + session + R"(", "auth_url": "https://auth.example/)" +
                                session + "\"}",
                            "application/json");
        });
    }
    // The status answer follows `status_body`, which the test may change at any time.
    void serve_status() {
        // The path pattern matches every session id. The lock pairs with set_status_body, so a
        // request never reads status_body while the test is rewriting it.
        server.on("GET", "/auth/facebook/status/.*", [this](const RecordedRequest&, httplib::Response& res) {
            std::lock_guard lock(mutex);
            res.set_content(status_body, "application/json");
        });
    }
    void set_status_body(const std::string& body) {
        std::lock_guard lock(mutex);
        status_body = body;
    }
    // Returns a copy taken under the lock, so the caller can compare it without holding the mutex.
    std::vector<std::string> opened_links() {
        std::lock_guard lock(mutex);
        return opened;
    }
    // rfind(prefix, 0) == 0 is a starts-with test, and the bool adds as 0 or 1. Start requests and
    // other paths are therefore not counted.
    std::size_t status_requests() const {
        std::size_t n = 0;
        for (const auto& r : server.requests()) n += r.path.rfind("/auth/facebook/status/", 0) == 0;
        return n;
    }
    // The dialog is parented to the App. Its callback counts saves and rebuilds the App's page
    // list, and tests that import nothing expect saves to stay 0.
    ConnectFacebookDialog* open_dialog() {
        return new ConnectFacebookDialog(&app, [this] {
            ++saves;
            app._on_page_added();
        });
    }
    // Collects the check boxes in _page_vars' own order. The tests compare that order against the
    // page order in the status answer.
    static std::vector<QCheckBox*> boxes(ConnectFacebookDialog& d) {
        std::vector<QCheckBox*> found;
        for (const auto& [page, box] : d._page_vars) found.push_back(box);
        return found;
    }

    TempHome home;
    ReadyDatabase database;
    FakeServer server;
    std::mutex mutex;
    // Defaults to the pending answer, so a poll started before any set_status_body keeps waiting.
    std::string status_body = PENDING;
    std::vector<std::string> opened;
    int saves = 0;
    // The App is declared last, so it is destroyed before the server and database it talks to.
    App app;
};

}  // namespace

TEST_F(ConnectDialogTest, BuildsAModal500By500WindowInTheReadyState) {
    QPointer<ConnectFacebookDialog> d = open_dialog();
    EXPECT_EQ(d->windowTitle(), "Connect Facebook Pages");
    EXPECT_EQ(d->size(), QSize(500, 500));
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(d->minimumSize(), d->maximumSize());
    EXPECT_EQ(d->parentWidget(), &app);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), d.data());
    EXPECT_TRUE(d->connect_btn->isEnabled());
    EXPECT_EQ(d->connect_btn->text(), "Connect Facebook Account");
    EXPECT_EQ(d->connect_btn->size(), QSize(260, 40));
    EXPECT_EQ(d->status_label->text(), "");
    EXPECT_TRUE(d->pages_frame->isHidden());
    EXPECT_TRUE(d->bottom_frame->isHidden());
    // Closing deletes the dialog once events are processed. The QPointer turning null after pump
    // shows this, and the callback never ran.
    d->close();
    pump();
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(saves, 0);
}

TEST_F(ConnectDialogTest, WholeFlowImportsTheOneTickedPage) {
    serve_status();
    // What the dialog shows while the session start is on its way.
    QPointer<ConnectFacebookDialog> d = open_dialog();
    // These are filled in by the start handler below while the click is still in progress. They
    // capture what the dialog shows during the request.
    QString seen_button, seen_status, seen_color;
    bool seen_enabled = true;
    server.on("POST", "/auth/facebook/start", [&](const RecordedRequest&, httplib::Response& res) {
        // The event loop is blocked in the session start meanwhile.
        seen_button = d->connect_btn->text();
        seen_enabled = d->connect_btn->isEnabled();
        seen_status = d->status_label->text();
        seen_color = d->status_color();
        res.set_content(R"({"session_id": "s1", "auth_url": "https://auth.example/s1"})", "application/json");
    });

    // click returns only after the start request has been answered. By then the seen values are
    // set, the auth link has been opened, and one polling worker runs.
    d->connect_btn->click();
    EXPECT_EQ(seen_button, "Connecting...");
    EXPECT_FALSE(seen_enabled);
    EXPECT_EQ(seen_status, "Starting authorization...");
    EXPECT_EQ(seen_color, Theme::TEXT_SECONDARY);
    EXPECT_EQ(opened_links(), std::vector<std::string>{"https://auth.example/s1"});
    EXPECT_EQ(worker::running(), 1);

    // Pending: the poll's status text replaces the two waiting lines.
    ASSERT_TRUE(wait_until([&] { return d->status_label->text() == "Waiting for Facebook authorization..."; }));
    EXPECT_EQ(d->status_color(), Theme::TEXT_PRIMARY);
    EXPECT_FALSE(d->connect_btn->isEnabled());
    EXPECT_EQ(d->connect_btn->text(), "Connecting...");

    // The status is changed while the worker polls, so the next poll returns the three pages.
    set_status_body(THREE_PAGES);
    ASSERT_TRUE(wait_until([&] { return d->pages_frame->isVisible(); }));
    EXPECT_TRUE(d->connect_btn->isHidden());
    EXPECT_TRUE(d->bottom_frame->isVisible());
    EXPECT_EQ(d->status_label->text(), "Found 3 page(s). Select which to import:");
    EXPECT_EQ(d->status_color(), Theme::ACCENT_GREEN);
    const auto found = boxes(*d);
    ASSERT_EQ(found.size(), 3u);
    const QStringList labels{"Morning Memes (ID: 111)", "Cat Corner (ID: 222)", "Daily Dose (ID: 333)"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(found[i]->text(), labels[i]);
        // Every page starts ticked.
        EXPECT_TRUE(found[i]->isChecked());
        EXPECT_TRUE(found[i]->isVisible());
    }

    // An empty choice is refused and changes nothing.
    for (QCheckBox* box : found) box->click();
    // All three boxes started ticked, so the clicks above untick every one. The import is then
    // refused without saving anything.
    d->import_btn->click();
    EXPECT_EQ(d->status_label->text(), "Select at least one page");
    EXPECT_EQ(d->status_color(), Theme::ACCENT_ORANGE);
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(db::get_all_pages().empty());
    EXPECT_EQ(saves, 0);

    // Ticking only the second box imports just "Cat Corner", with its ID 222 and token tok-2. The
    // callback runs once.
    found[1]->click();
    d->import_btn->click();
    const auto pages = db::get_all_pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].name, "Cat Corner");
    EXPECT_EQ(pages[0].fb_page_id, "222");
    EXPECT_EQ(pages[0].page_token, "tok-2");
    EXPECT_EQ(saves, 1);
    // Lets the dialog's deferred deletion run after the import closes it.
    pump();
    EXPECT_TRUE(d.isNull());
    // The opener's callback rebuilt the page list.
    EXPECT_EQ(app.page_listbox->findChildren<StyledButton*>(Qt::FindDirectChildrenOnly).size(), 1);
}

// The connect button, pressed by the keyboard, loses the focus while it is disabled; the end
// of the flow puts the focus where the user goes on: into the page list, or back on the button
// after an error. Tab then stops at controls only, never at the list's scroll area.
TEST_F(ConnectDialogTest, TheEndOfTheFlowPutsTheFocusWhereTheUserGoesOn) {
    struct Case {
        const char* end;
        const char* status;
        std::function<QWidget*(ConnectFacebookDialog&)> focused;
    };
    // Two ways the flow can end: pages found, where the focus goes to the first check box, or an
    // error, where it goes back to the connect button.
    const Case cases[] = {
        {"pages", THREE_PAGES, [](ConnectFacebookDialog& d) { return boxes(d).front(); }},
        {"error", R"({"status": "error", "error": "Denied"})",
         [](ConnectFacebookDialog& d) { return d.connect_btn.data(); }},
    };
    serve_start("s1");
    serve_status();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        set_status_body(c.status);
        QPointer<ConnectFacebookDialog> d = open_dialog();
        // Keyboard focus needs the dialog to be the active window before the Space key press.
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        ASSERT_EQ(QApplication::focusWidget(), d->connect_btn.data());
        // The button is pressed through the keyboard, the path in which it holds the focus while
        // it turns disabled.
        QTest::keyClick(d->connect_btn, Qt::Key_Space);
        // The worker has finished once none is running. The pump then lets the dialog's focus
        // changes land before they are checked.
        ASSERT_TRUE(wait_until([&] { return worker::running() == 0; }));
        pump(20);
        // Makes sure the poll reached an end state rather than still waiting.
        ASSERT_FALSE(d->status_label->text().startsWith("Waiting"));
        ASSERT_TRUE(c.focused(*d));
        EXPECT_EQ(QApplication::focusWidget(), c.focused(*d));
        for (QWidget* stop : tab_round(c.focused(*d))) {
            EXPECT_FALSE(qobject_cast<QAbstractScrollArea*>(stop)) << stop->metaObject()->className();
        }
        d->close();
        pump();
    }
}

// Each status of the flow is spoken as it is shown; the status that every poll repeats, once.
TEST_F(ConnectDialogTest, EachStatusIsSpokenOnce) {
    serve_start("s1");
    serve_status();
    QPointer<ConnectFacebookDialog> d = open_dialog();
    // Created after the dialog exists and before the click, so it records only statuses shown from
    // the click on.
    Spoken spoken;
    d->connect_btn->click();
    // Waiting for three status requests means the pending status came back several times. The
    // expected list still holds its one-line text only once.
    ASSERT_TRUE(wait_until([&] { return status_requests() >= 3; }));
    set_status_body(THREE_PAGES);
    ASSERT_TRUE(wait_until([&] { return d->pages_frame->isVisible(); }));
    // Every box starts ticked, so these clicks untick all of them. The import below is then
    // refused, and the refusal is spoken.
    for (QCheckBox* box : boxes(*d)) box->click();
    d->import_btn->click();
    // The two-line waiting text and the one-line text differ, so both are spoken. Each is heard
    // once, in the order shown.
    EXPECT_EQ(spoken.take(), (std::vector<std::string>{
                                 "Starting authorization...",
                                 "Waiting for Facebook authorization...\nComplete the login in your browser.",
                                 "Waiting for Facebook authorization...",
                                 "Found 3 page(s). Select which to import:",
                                 "Select at least one page",
                             }));
    d->close();
}

TEST_F(ConnectDialogTest, FailedStartShowsTheErrorAndStartsNothing) {
    server.on("POST", "/auth/facebook/start", [](const RecordedRequest&, httplib::Response& res) {
        // The start request fails with 503. The click returns with the error already shown, so no
        // waiting is needed.
        res.status = 503;
        res.set_content("down", "text/plain");
    });
    QPointer<ConnectFacebookDialog> d = open_dialog();
    d->connect_btn->click();
    EXPECT_TRUE(d->status_label->text().startsWith("Failed to connect to server: ")) << d->status_label->text().toStdString();
    EXPECT_EQ(d->status_color(), Theme::ACCENT_RED);
    EXPECT_TRUE(d->connect_btn->isEnabled());
    EXPECT_EQ(d->connect_btn->text(), "Connect Facebook Account");
    EXPECT_TRUE(opened_links().empty());
    EXPECT_EQ(worker::running(), 0);
    // The pump gives any late worker a chance to poll. Zero status requests shows that none was
    // started.
    pump();
    EXPECT_EQ(status_requests(), 0u);
}

// The backend's texts are shown as written, never as markup.
TEST_F(ConnectDialogTest, AnErrorTextWithMarkupIsShownAsWritten) {
    // This handler matches only the session id "sess-1", which serve_start below hands out. The
    // error text holds markup that must appear as written.
    server.on("GET", "/auth/facebook/status/sess-1", [](const RecordedRequest&, httplib::Response& res) {
        res.set_content(R"({"status": "error", "error": "<b>denied</b> <img src='x.png'>"})",
                        "application/json");
    });
    serve_start("sess-1");
    QPointer<ConnectFacebookDialog> d = open_dialog();
    d->connect_btn->click();
    ASSERT_TRUE(wait_until([&] { return d->status_label->text().contains("denied"); }));
    EXPECT_EQ(d->status_label->textFormat(), Qt::PlainText);
}

TEST_F(ConnectDialogTest, PageNamesShowAsWrittenBesideTheirBoxes) {
    QPointer<ConnectFacebookDialog> d = open_dialog();
    const QStringList names = marked_up_names();
    for (int i = 0; i < names.size(); ++i) {
        // Pages are put into _pages directly and the selection is built without the server. Each
        // id is the loop index, so a label reads the name plus " (ID: i)".
        d->_pages.push_back(
            {{"page_id", std::to_string(i)}, {"page_name", names[i].toStdString()}, {"access_token", "t"}});
    }
    d->_show_page_selection();
    const auto found = boxes(*d);
    ASSERT_EQ(found.size(), static_cast<std::size_t>(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        expect_button_shows(found[i], names[i] + " (ID: " + QString::number(i) + ")");
    }
    d->close();
}

// A long error wraps whole inside the dialog, also inside a word longer than a line.
TEST_F(ConnectDialogTest, ALongErrorWrapsWholeInsideTheDialog) {
    // The link is 176 characters, built from a 32-character prefix plus 9 × 16 characters. The
    // second error is a single word of 271 characters; the third is long plain prose.
    const QString link = "https://auth.example/help?state=" + QString("0123456789abcdef").repeated(9);
    const std::vector<QString> errors = {
        "Authorization failed: the backend could not verify the session. Open " + link + " for details.",
        "https://auth.example/" + QString("abcdefghij").repeated(25),
        "Authorization failed because the session was invalidated while the login was under way; "
        "close this window, sign in to Facebook again in your browser and press the button to try "
        "once more with a fresh session.",
    };
    QPointer<ConnectFacebookDialog> d = open_dialog();
    for (const QString& error : errors) {
        SCOPED_TRACE(error.left(40).toStdString());
        // The error handler is called directly, so no session or worker is involved.
        d->_on_oauth_error(error.toStdString());
        pump(20);
        EXPECT_EQ(d->status_label->text(), error);
        expect_wrapped_within(d->status_label, d);
        // Below the connect button, which stays whole.
        EXPECT_GT(d->status_label->y(), d->connect_btn->geometry().bottom());
    }
    d->close();
}

TEST_F(ConnectDialogTest, TimeOutReenablesTheButtonAndASecondPressStartsANewSession) {
    // The counter is shared through a shared_ptr so the handler can keep its own copy. It is
    // atomic because the handler runs on a server thread while the test reads it.
    auto starts = std::make_shared<std::atomic<int>>(0);
    server.on("POST", "/auth/facebook/start", [starts](const RecordedRequest&, httplib::Response& res) {
        const int n = ++*starts;
        res.set_content(R"({"session_id": "s)" + std::to_string(n) + R"(", "auth_url": "https://auth.example/x"})",
                        "application/json");
    });
    // The first session never leaves "pending"; the second is refused by the backend.
    server.on("GET", "/auth/facebook/status/s1", [](const RecordedRequest&, httplib::Response& res) {
        res.set_content(PENDING, "application/json");
    });
    server.on("GET", "/auth/facebook/status/s2", [](const RecordedRequest&, httplib::Response& res) {
        res.set_content(R"({"status": "error", "error": "User denied access"})", "application/json");
    });
    // With the pause doing nothing, the whole run of polls before the timeout finishes within the
    // 15 s wait.
    seams::set_pause([](seams::Seconds) {});

    QPointer<ConnectFacebookDialog> d = open_dialog();
    d->connect_btn->click();
    ASSERT_TRUE(wait_until([&] { return d->connect_btn->isEnabled(); }, 15000));
    EXPECT_EQ(d->status_label->text(), "Authorization timed out. Please try again.");
    EXPECT_EQ(d->status_color(), Theme::ACCENT_RED);
    EXPECT_EQ(d->connect_btn->text(), "Connect Facebook Account");
    // The number of polls is OAUTH_POLL_TIMEOUT divided by OAUTH_POLL_INTERVAL, in integer
    // division. The first session asks for its status exactly that many times before giving up.
    EXPECT_EQ(status_requests(), static_cast<std::size_t>(OAUTH_POLL_TIMEOUT / OAUTH_POLL_INTERVAL));

    // The second press makes start request number 2, which hands out session "s2". The status
    // handler for that session answers with the refusal.
    d->connect_btn->click();
    EXPECT_EQ(*starts, 2);
    ASSERT_TRUE(wait_until([&] { return d->connect_btn->isEnabled(); }));
    EXPECT_EQ(d->status_label->text(), "User denied access");
    EXPECT_EQ(d->status_color(), Theme::ACCENT_RED);
    EXPECT_TRUE(d->pages_frame->isHidden());
}

TEST_F(ConnectDialogTest, ClosingWhileTheWorkerPollsDropsItsLaterHandBacks) {
    serve_start("s1");
    serve_status();
    QPointer<ConnectFacebookDialog> d = open_dialog();
    d->connect_btn->click();
    ASSERT_TRUE(wait_until([&] { return d->status_label->text() == "Waiting for Facebook authorization..."; }));

    d->close();  // the window's close control
    pump();
    ASSERT_TRUE(d.isNull());
    // The dialog is gone, but its worker still polls.
    EXPECT_EQ(worker::running(), 1);

    // The user finishes in the browser after closing: nothing is imported, nothing shown.
    set_status_body(THREE_PAGES);
    ASSERT_TRUE(wait_until([] { return worker::running() == 0; }));
    pump();
    EXPECT_TRUE(db::get_all_pages().empty());
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(app.findChildren<ConnectFacebookDialog*>().isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ConnectDialogTest, CancelInThePageSelectionImportsNothing) {
    serve_start("s1");
    // Setting the body before installing the handler is fine, because the handler reads
    // status_body at request time.
    set_status_body(THREE_PAGES);
    serve_status();
    QPointer<ConnectFacebookDialog> d = open_dialog();
    d->connect_btn->click();
    ASSERT_TRUE(wait_until([&] { return d->pages_frame->isVisible(); }));
    d->cancel_btn->click();
    pump();
    EXPECT_TRUE(d.isNull());
    EXPECT_TRUE(db::get_all_pages().empty());
    EXPECT_EQ(saves, 0);
}

// Every answer that ends the flow without pages to choose from ends the wait: its text in red,
// and the button back, whose next press starts a new session.
TEST_F(ConnectDialogTest, EveryEndOfThePollGivesTheButtonBack) {
    const std::string unexpected = "Unexpected answer from server: ";
    // Each case pairs a status answer with the red text it shows. A missing, null or empty error
    // all read "Authorization failed"; empty, missing or null pages all read the no-pages text.
    const std::pair<const char*, std::string> cases[] = {
        {R"({"status": "completed", "pages": []})", "No Facebook Pages were found for this account."},
        {R"({"status": "completed"})", "No Facebook Pages were found for this account."},
        {R"({"status": "completed", "pages": null})", "No Facebook Pages were found for this account."},
        {R"({"status": "error"})", "Authorization failed"},
        {R"({"status": "error", "error": null})", "Authorization failed"},
        {R"({"status": "error", "error": ""})", "Authorization failed"},
        {R"(["completed"])", unexpected + "status answer is not an object"},
        {R"({"status": "completed", "pages": "all"})", unexpected + "'pages' is not a list"},
        {R"({"status": "completed", "pages": [{"page_id": "1", "access_token": "t"}]})",
         unexpected + "page item without text 'page_name'"},
    };
    serve_start("s1");
    serve_status();
    for (const auto& [body, shown] : cases) {
        SCOPED_TRACE(body);
        set_status_body(body);
        // Clears the request record so each case counts from zero.
        server.clear_requests();
        QPointer<ConnectFacebookDialog> d = open_dialog();
        for (std::size_t press = 1; press <= 2; ++press) {
            d->connect_btn->click();
            ASSERT_TRUE(wait_until([&] { return d->connect_btn->isEnabled(); }));
            EXPECT_EQ(d->status_label->text().toStdString(), shown);
            EXPECT_EQ(d->status_color(), Theme::ACCENT_RED);
            EXPECT_EQ(d->connect_btn->text(), "Connect Facebook Account");
            EXPECT_TRUE(d->connect_btn->isVisible());
            EXPECT_TRUE(d->pages_frame->isHidden());
            // Each press makes one start and one poll, so press 2 expects 4 requests.
            EXPECT_EQ(server.request_count(), 2 * press);  // one session start and one poll each time
            // The worker must have stopped before the next press starts a new session.
            ASSERT_TRUE(wait_until([] { return worker::running() == 0; }));
        }
        d->close();
        pump();
    }
    EXPECT_TRUE(db::get_all_pages().empty());
    EXPECT_EQ(saves, 0);
}

// A session start whose answer cannot be read ends like a failed one: its reason in red, the
// button back, no browser and no worker.
TEST_F(ConnectDialogTest, UnreadableSessionStartGivesTheButtonBack) {
    // The third case's 1e400 lies beyond the range of a double, so reading the answer fails. The
    // error shown starts with the given prefix.
    const std::pair<const char*, std::string> cases[] = {
        {R"({"session_id": "s1"})", "Unexpected answer from server: missing key 'auth_url'"},
        {R"(["s1", "https://auth.example/s1"])",
         "Unexpected answer from server: session start answer is not an object"},
        {R"({"session_id": "s1", "auth_url": "https://auth.example/s1", "ttl": 1e400})",
         "Failed to connect to server: Invalid JSON in answer: "},  // then the decoder's own text
    };
    for (const auto& [body, shown] : cases) {
        SCOPED_TRACE(body);
        server.on("POST", "/auth/facebook/start",
                  [body = std::string(body)](const RecordedRequest&, httplib::Response& res) {
                      res.set_content(body, "application/json");
                  });
        server.clear_requests();
        QPointer<ConnectFacebookDialog> d = open_dialog();
        for (std::size_t press = 1; press <= 2; ++press) {
            d->connect_btn->click();
            // rfind(shown, 0) == 0 is a prefix test, because the third case's text goes on with
            // the decoder's message.
            EXPECT_TRUE(d->status_label->text().toStdString().rfind(shown, 0) == 0)
                << d->status_label->text().toStdString();
            EXPECT_EQ(d->status_color(), Theme::ACCENT_RED);
            EXPECT_TRUE(d->connect_btn->isEnabled());
            EXPECT_EQ(d->connect_btn->text(), "Connect Facebook Account");
            EXPECT_EQ(worker::running(), 0);
            // One start request per press and no poll: the flow stopped before starting a worker.
            EXPECT_EQ(server.request_count(), press);
        }
        d->close();
        pump();
    }
    EXPECT_TRUE(opened_links().empty());
}

TEST_F(ConnectDialogTest, ReconnectStoresTheNewTokenAndSelectsThePageAgain) {
    // The page is stored with an old token under the ID that the status answer will return.
    const auto id = db::add_page("Cat Corner", "222", "old-token");
    // The list is refreshed so the page's button exists, and the page is then selected for
    // reconnecting.
    app._refresh_page_list();
    app._select_page(*db::get_page(id));
    serve_start("s1");
    set_status_body(THREE_PAGES);
    serve_status();

    app._reconnect_page();
    // The reconnect dialog is found as a child of the App, and it is the active modal window.
    QPointer<ConnectFacebookDialog> d = app.findChild<ConnectFacebookDialog*>();
    ASSERT_TRUE(d);
    EXPECT_EQ(QApplication::activeModalWidget(), d.data());
    d->connect_btn->click();
    ASSERT_TRUE(wait_until([&] { return d->pages_frame->isVisible(); }));
    const auto found = boxes(*d);
    found[0]->click();  // keep "Cat Corner" and "Daily Dose"
    d->import_btn->click();
    pump();
    EXPECT_TRUE(d.isNull());
    ASSERT_TRUE(app.selected_page);
    EXPECT_EQ(app.selected_page->id, id);
    EXPECT_EQ(app.selected_page->name, "Cat Corner");
    // The page keeps its row id and name but now holds the answer's token tok-2. The existing row
    // was updated, not duplicated.
    EXPECT_EQ(app.selected_page->page_token, "tok-2");
    const auto buttons = app.page_listbox->findChildren<StyledButton*>(Qt::FindDirectChildrenOnly);
    // The list now has the reconnected "Cat Corner" first, marked with the active fill, and the
    // newly added "Daily Dose".
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), "Cat Corner");
    EXPECT_EQ(buttons[0]->look().fill, Theme::SIDEBAR_ITEM_ACTIVE);
    EXPECT_EQ(buttons[1]->text(), "Daily Dose");
}

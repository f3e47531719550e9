#include "ui/pages/connect_facebook_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLayout>
#include <QScrollArea>

#include "ui/guard.h"
#include "ui/qt_text.h"
#include "ui/theme.h"
#include "ui/widgets/pack.h"
#include "ui/widgets/style_sheet.h"
#include "ui/widgets/styled_button.h"
#include "ui/widgets/themed_check_box.h"
#include "ui/widgets/themed_label.h"
#include "ui/widgets/wrapping_label.h"
#include "ui/worker.h"

namespace larkspire {

namespace {

const QString CONNECT_TEXT = QStringLiteral("Connect Facebook Account");
const char* const NO_PAGES = "No Facebook Pages were found for this account.";
const char* const NO_ERROR_TEXT = "Authorization failed";

// What the dialog shows for a backend answer of the wrong shape.
std::string unexpected_answer(const oauth::AnswerError& e) {
    return std::string("Unexpected answer from server: ") + e.what();
}

QLabel* text_label(QWidget* parent, const QString& text, const FontSpec& font, const char* color) {
    QLabel* label = themed_label(parent, text, font, color);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A page item's text value; a missing key or a value of another kind is an answer error.
QString page_text(const oauth::AuthorizedPage& page, const char* key) {
    const auto it = page.find(key);
    if (it == page.end() || !it->is_string()) {
        throw oauth::AnswerError(std::string("page item without text '") + key + "'");
    }
    return qs(it->get<std::string>());
}

// Runs `fn` on the event loop with the dialog, unless the dialog has closed by then.
void hand_back_while_open(const QPointer<ConnectFacebookDialog>& dialog,
                          std::function<void(ConnectFacebookDialog&)> fn) {
    worker::hand_back(dialog, [fn = std::move(fn)](ConnectFacebookDialog& open) {
        if (open.isVisible()) fn(open);
    });
}

// The page list's check boxes: a smaller box whose border lies on its edge, filled inside with
// the hover colour under the pointer; sized, toggled and focused as the style has check boxes.
CheckBoxLook page_box_look() {
    return {.box = 22,
            .inset = 1.5,
            .border_on_edge = true,
            .hover = Theme::BG_HOVER,
            .hover_covers_border = false,
            .tick_width = 2.2,
            .tick = {QPointF(-5.225, 0), QPointF(-1.425, 3.8), QPointF(5.7, -4.275)},
            .disabled_text = Theme::TEXT_PRIMARY,
            .label_gap = 7,
            .snug = false,
            .focus_frame = true};
}

}  // namespace

ConnectFacebookDialog::ConnectFacebookDialog(QWidget* parent, std::function<void()> on_save_)
    : QDialog(parent), on_save(std::move(on_save_)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Connect Facebook Pages");
    setFixedSize(500, 500);
    setModal(true);  // application-modal once shown
    setObjectName("connect_dialog");
    setStyleSheet(QStringLiteral("QDialog#connect_dialog { background-color: %1; }").arg(Theme::BG_PRIMARY));
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(Theme::BG_PRIMARY));
    setPalette(p);
    setAutoFillBackground(true);
    stack(this);

    pack(this, text_label(this, "Connect Facebook Pages", Theme::FONT_HEADING_LG, Theme::TEXT_PRIMARY),
         Pack().pady(20, 5));
    pack(this,
         text_label(this,
                    "Click below to connect your Facebook account.\n"
                    "You'll be redirected to Facebook to authorize\n"
                    "access to your pages.",
                    Theme::FONT_BODY, Theme::TEXT_SECONDARY),
         Pack().pady(0, 15));

    ButtonSettings large;
    large.font = FontSpec{Theme::FONT_FAMILY, 14, true};
    large.height = 40;
    connect_btn = _styled_button(
        this, CONNECT_TEXT, "primary", 260, [this] { _start_connect(); }, large);
    pack(this, connect_btn, Pack().pady(10));

    // The backend's texts as written; a long one wraps inside the fixed-size dialog, also inside
    // a long word such as a link.
    status_label = new WrappingLabel(QString(), Theme::TEXT_SECONDARY, Theme::FONT_BODY, this);
    status_label->setAlignment(Qt::AlignCenter);
    status_label->setObjectName("status_label");
    set_status(QString(), Theme::TEXT_SECONDARY);
    pack(this, status_label, Pack().fill().padx(20).pady(8));

    // Page selection: built now, placed when the poll has delivered pages.
    pages_frame = new QScrollArea(this);
    pages_frame->setObjectName("pages_frame");
    pages_frame->setFixedHeight(150);
    pages_frame->setFrameShape(QFrame::NoFrame);
    pages_frame->setWidgetResizable(true);
    pages_frame->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a Tab stop: it says and shows nothing of its own, and its check boxes take the focus.
    pages_frame->setFocusPolicy(Qt::NoFocus);
    pages_frame->setStyleSheet(
        QStringLiteral("QScrollArea#pages_frame, QScrollArea#pages_frame > QWidget > QWidget#pages_content"
                       " { background-color: %1; border: none; border-radius: 6px; }")
            .arg(Theme::BG_SURFACE) +
        scroll_bar_css(Theme::BG_SURFACE, Theme::BORDER_SUBTLE, Theme::BG_HOVER));
    pages_frame->viewport()->setStyleSheet(
        QStringLiteral("background-color: %1;").arg(Theme::BG_SURFACE));
    pages_content = new QWidget;
    pages_content->setObjectName("pages_content");
    stack(pages_content);
    pages_frame->setWidget(pages_content);
    pages_frame->hide();

    bottom_frame = new QWidget(this);
    bottom_frame->setObjectName("bottom_frame");
    bottom_frame->setStyleSheet("QWidget#bottom_frame { background: transparent; }");
    stack(bottom_frame, Qt::Horizontal);
    import_btn = _styled_button(bottom_frame, "Import Selected", "success", 140,
                                [this] { _import_selected(); });
    pack(bottom_frame, import_btn, Pack().padx(8));
    cancel_btn = _styled_button(bottom_frame, "Cancel", "secondary", 100, [this] { close(); });
    pack(bottom_frame, cancel_btn, Pack().padx(8));
    bottom_frame->hide();

    show();
}

ConnectFacebookDialog::~ConnectFacebookDialog() = default;

void ConnectFacebookDialog::set_status(const QString& text, const char* color) {
    status_color_ = color;
    status_label->show_status(text, color);
}

void ConnectFacebookDialog::_start_connect() {
    connect_btn->setEnabled(false);
    connect_btn->setText("Connecting...");
    set_status("Starting authorization...", Theme::TEXT_SECONDARY);
    // Draw both changes now: the session start below blocks the event loop.
    if (layout()) layout()->activate();
    repaint();

    oauth::OAuthStartResult result;
    try {
        result = oauth::start_oauth_flow();
    } catch (const oauth::AnswerError& e) {
        _on_oauth_error(unexpected_answer(e));
        return;
    }
    if (result.error && !result.error->empty()) {
        _on_oauth_error(*result.error);
        return;
    }
    oauth::open_browser_auth(result.auth_url.value_or(""));
    set_status("Waiting for Facebook authorization...\nComplete the login in your browser.",
               Theme::TEXT_PRIMARY);

    worker::start([dialog = QPointer<ConnectFacebookDialog>(this),
                   session_id = result.session_id.value_or("")] { _poll_thread(dialog, session_id); });
}

void ConnectFacebookDialog::_poll_thread(QPointer<ConnectFacebookDialog> dialog,
                                         std::string session_id) {
    // Every way the poll ends reaches the dialog: pages to choose from, or a text to show.
    const auto fail = [&dialog](std::string error) {
        hand_back_while_open(
            dialog, [error = std::move(error)](ConnectFacebookDialog& d) { d._on_oauth_error(error); });
    };
    oauth::OAuthPollResult result;
    try {
        result = oauth::poll_oauth_status(session_id, [&dialog](const std::string& status) {
            hand_back_while_open(dialog, [text = qs(status)](ConnectFacebookDialog& d) {
                // Each poll repeats its status: only a new one is shown, and so spoken.
                if (d.status_label->text() != text) d.set_status(text, Theme::TEXT_PRIMARY);
            });
        });
    } catch (const oauth::AnswerError& e) {
        fail(unexpected_answer(e));
        return;
    }
    if (result.error && !result.error->empty()) {
        fail(*result.error);
    } else if (result.pages && !result.pages->empty()) {
        hand_back_while_open(dialog, [pages = *result.pages](ConnectFacebookDialog& d) {
            d._pages = pages;
            d._show_page_selection();
        });
    } else {
        // Completed without pages (an account that manages no Page), or an error without text.
        fail(result.completed ? NO_PAGES : NO_ERROR_TEXT);
    }
}

void ConnectFacebookDialog::_on_oauth_error(const std::string& error) {
    connect_btn->setEnabled(true);
    connect_btn->setText(CONNECT_TEXT);
    set_status(qs(error), Theme::ACCENT_RED);
    // Disabled while connecting, the button lost the focus, which went nowhere: it takes it back.
    if (!focusWidget()) connect_btn->setFocus(Qt::OtherFocusReason);
}

void ConnectFacebookDialog::_show_page_selection() {
    // Read every item before the dialog changes: an item that cannot be shown ends the flow.
    QStringList labels;
    try {
        for (const oauth::AuthorizedPage& page : _pages)
            labels << page_text(page, "page_name") + " (ID: " + page_text(page, "page_id") + ")";
    } catch (const oauth::AnswerError& e) {
        _on_oauth_error(unexpected_answer(e));
        return;
    }
    unpack(connect_btn);
    set_status(QStringLiteral("Found %1 page(s). Select which to import:").arg(_pages.size()),
               Theme::ACCENT_GREEN);
    pack(this, pages_frame, Pack().fill().padx(20).pady(10));

    _page_vars.clear();
    clear_children(pages_content);
    for (std::size_t i = 0; i < _pages.size(); ++i) {
        auto* box = new ThemedCheckBox(labels[static_cast<qsizetype>(i)], pages_content, page_box_look());
        box->setChecked(true);
        pack(pages_content, box, Pack().anchor(Qt::AlignLeft).padx(10).pady(3));
        _page_vars.emplace_back(_pages[i], box);
    }
    pack(this, bottom_frame, Pack().pady(10));
    // The list replaces the connect button, which had the focus until it was disabled.
    if (!_page_vars.empty()) _page_vars.front().second->setFocus(Qt::OtherFocusReason);
}

void ConnectFacebookDialog::_import_selected() {
    std::vector<oauth::AuthorizedPage> chosen;
    for (const auto& [page, box] : _page_vars) {
        if (box && box->isChecked()) chosen.push_back(page);
    }
    if (chosen.empty()) {
        set_status("Select at least one page", Theme::ACCENT_ORANGE);
        return;
    }
    oauth::import_pages_from_oauth(chosen);
    if (on_save) on_save();
    close();
}

}  // namespace larkspire

#include "ui/pages/connect_facebook_dialog.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include "ui/guard.h"
#include "ui/theme.h"
#include "ui/widgets/pack.h"
#include "ui/widgets/style_sheet.h"
#include "ui/widgets/themed_label.h"
#include "ui/worker.h"

namespace larkspire {

namespace {

const QString kConnectText = QStringLiteral("Connect Facebook Account");
const char* const kNoPages = "No Facebook Pages were found for this account.";
const char* const kNoErrorText = "Authorization failed";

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
    return QString::fromStdString(it->get<std::string>());
}

// Runs `fn` on the event loop with the dialog, unless the dialog has closed by then.
void hand_back_while_open(const QPointer<ConnectFacebookDialog>& dialog,
                          std::function<void(ConnectFacebookDialog&)> fn) {
    worker::hand_back(dialog, [fn = std::move(fn)](ConnectFacebookDialog& open) {
        if (open.isVisible()) fn(open);
    });
}

}  // namespace

// Check boxes drawn as rounded squares: filled with the accent and ticked when checked, a
// border otherwise, the hover colour under the mouse.
class CheckBoxStyle : public QProxyStyle {
public:
    explicit CheckBoxStyle(QObject* owner) : QProxyStyle(QStyleFactory::create("Fusion")) {
        setParent(owner);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight) return 22;
        if (metric == PM_CheckBoxLabelSpacing) return 8;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_IndicatorCheckBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const bool checked = option->state & State_On;
        const bool hover = option->state & State_MouseOver;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
        if (checked) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(Theme::ACCENT_BLUE));
        } else {
            painter->setPen(QPen(QColor(Theme::BORDER_SUBTLE), 3));
            painter->setBrush(hover ? QColor(Theme::BG_HOVER) : QColor(Qt::transparent));
        }
        painter->drawRoundedRect(box, 6, 6);
        if (checked) {
            QPen tick(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter->setPen(tick);
            const QPointF c = box.center();
            const qreal s = box.width() / 4;
            painter->drawPolyline(QPolygonF({c + QPointF(-s * 1.1, 0), c + QPointF(-s * 0.3, s * 0.8),
                                             c + QPointF(s * 1.2, -s * 0.9)}));
        }
        painter->restore();
    }
};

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
    connect_btn = _styled_button(this, kConnectText, "primary", 260, [this] { _start_connect(); }, large);
    pack(this, connect_btn, Pack().pady(10));

    status_label = new QLabel(this);
    status_label->setAlignment(Qt::AlignCenter);
    status_label->setObjectName("status_label");
    status_label->setTextFormat(Qt::PlainText);  // the backend's texts, as written
    // Long error texts wrap inside the fixed-size dialog.
    status_label->setWordWrap(true);
    set_status(QString(), Theme::TEXT_SECONDARY);
    pack(this, status_label, Pack().fill().padx(20).pady(8));

    // Page selection: built now, placed when the poll has delivered pages.
    pages_frame = new QScrollArea(this);
    pages_frame->setObjectName("pages_frame");
    pages_frame->setFixedHeight(150);
    pages_frame->setFrameShape(QFrame::NoFrame);
    pages_frame->setWidgetResizable(true);
    pages_frame->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    status_label->setText(text);
    style_label(status_label, Theme::FONT_BODY, color);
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
            hand_back_while_open(dialog, [text = QString::fromStdString(status)](ConnectFacebookDialog& d) {
                d.set_status(text, Theme::TEXT_PRIMARY);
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
        fail(result.completed ? kNoPages : kNoErrorText);
    }
}

void ConnectFacebookDialog::_on_oauth_error(const std::string& error) {
    connect_btn->setEnabled(true);
    connect_btn->setText(kConnectText);
    set_status(QString::fromStdString(error), Theme::ACCENT_RED);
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
    if (!check_style) check_style = new CheckBoxStyle(this);
    for (std::size_t i = 0; i < _pages.size(); ++i) {
        auto* box = new QCheckBox(labels[static_cast<qsizetype>(i)], pages_content);
        box->setChecked(true);
        box->setCursor(Qt::PointingHandCursor);
        box->setStyle(check_style);
        box->setFont(Theme::FONT_BODY.qfont());
        QPalette palette = box->palette();
        palette.setColor(QPalette::WindowText, QColor(Theme::TEXT_PRIMARY));
        box->setPalette(palette);
        box->setAttribute(Qt::WA_Hover);
        pack(pages_content, box, Pack().anchor(Qt::AlignLeft).padx(10).pady(3));
        _page_vars.emplace_back(_pages[i], box);
    }
    pack(this, bottom_frame, Pack().pady(10));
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

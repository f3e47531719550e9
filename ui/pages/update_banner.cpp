#include "ui/pages/update_banner.h"

#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include "core/updater.h"
#include "ui/qt_text.h"
#include "ui/theme.h"
#include "ui/widgets/pack.h"
#include "ui/widgets/style_sheet.h"
#include "ui/widgets/styled_button.h"
#include "ui/widgets/wrapping_label.h"

namespace larkspire {

namespace {

constexpr int SHOWN_LINES = 4;  // the most lines of the announcement in view at once

// The announcement in the room left of the buttons, wrapped there whole; of a long one the
// banner shows SHOWN_LINES lines and the rest scrolls inside it. It never widens the window.
class AnnouncementView final : public QScrollArea {
public:
    AnnouncementView(WrappingLabel* text, QWidget* parent) : QScrollArea(parent), text_(text) {
        setObjectName("banner_scroll");
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setStyleSheet("QScrollArea#banner_scroll { background: transparent; border: none; }" +
                      scroll_bar_css("transparent", "#ffffff80", "#ffffffcc"));
        viewport()->setAutoFillBackground(false);
        // Held in a layout, the text gets the height of its lines at the viewport's width (a
        // label's own size policy never says it has a height for a width).
        auto* content = new QWidget;
        pack(content, text, Pack().fill());
        setWidgetResizable(true);
        setWidget(content);
        content->setAutoFillBackground(false);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return std::min(text_->heightForWidth(width), most_height());
    }
    QSize sizeHint() const override {
        const QSize text = text_->sizeHint();
        return {text.width(), std::min(text.height(), most_height())};
    }
    QSize minimumSizeHint() const override {
        return {0, std::min(text_->minimumSizeHint().height(), most_height())};
    }

private:
    int most_height() const { return SHOWN_LINES * text_->fontMetrics().height(); }

    WrappingLabel* text_;
};

}  // namespace

UpdateBanner::UpdateBanner(std::function<void(const std::string& url)> open_link, QWidget* parent)
    : QFrame(parent), open_link_(std::move(open_link)) {
    setObjectName("update_banner");
    setStyleSheet(
        QStringLiteral("QFrame#update_banner { background-color: %1; border: none; }").arg(Theme::ACCENT_BLUE));
}

void UpdateBanner::show_update(const updater::UpdateInfo& update_info) {
    clear_children(this);
    stack(this);

    const bool required = update_info.force_update;
    const char* banner_color = required ? Theme::ACCENT_RED : Theme::ACCENT_BLUE;
    setProperty("banner_color", QString(banner_color));
    setStyleSheet(
        QStringLiteral("QFrame#update_banner { background-color: %1; border: none; }").arg(banner_color));

    auto* inner = new QWidget(this);
    inner->setObjectName("banner_inner");
    inner->setStyleSheet("QWidget#banner_inner { background: transparent; }");
    stack(inner, Qt::Horizontal);
    pack(this, inner, Pack().fill().padx(16).pady(8));

    const QString version = qs(update_info.latest_version.value_or(""));
    const QString message = qs(update_info.message.value_or(""));
    QString announcement = required ? "Critical update required (v" + version + ")"
                                    : "Update available: v" + version;
    if (!message.isEmpty()) announcement += QStringLiteral(" \u2014 ") + message;

    auto* label = new WrappingLabel(announcement, "#ffffff", Theme::FONT_BODY_SM, nullptr);
    label->setObjectName("banner_text");
    auto* view = new AnnouncementView(label, inner);
    // Tab stops at the text only while it scrolls.
    view->setFocusPolicy(Qt::TabFocus);
    pack(inner, view, Pack().expand());
    const auto take_focus_while_scrolling = [view](int, int most) {
        view->setFocusPolicy(most > 0 ? Qt::TabFocus : Qt::NoFocus);
    };
    connect(view->verticalScrollBar(), &QScrollBar::rangeChanged, view, take_focus_while_scrolling);
    take_focus_while_scrolling(0, view->verticalScrollBar()->maximum());

    // Stacked from the right edge: the first placed is the rightmost.
    const std::string download_url = update_info.download_url.value_or("");
    if (!download_url.empty()) {
        auto* download = new StyledButton("Download", download_look(banner_color), inner);
        download->setObjectName("banner_download");
        download->setFixedWidth(90);
        on_click(download, [this, download_url] { open_link_(download_url); });
        pack(inner, download, Pack().at_end().padx(8, 0));
    }
    if (!required) {
        auto* dismiss = new StyledButton(
            "Dismiss",
            ButtonLook{.fill = "transparent", .hover = "#ffffff20", .text_color = "#ffffffcc",
                       .font = Theme::FONT_CAPTION, .corner_radius = 6, .height = 28},
            inner);
        dismiss->setObjectName("banner_dismiss");
        dismiss->setFixedWidth(70);
        on_click(dismiss, [this] { this->dismiss(); });
        pack(inner, dismiss, Pack().at_end());
    }

    show();
}

// Hidden widgets take no room: the right panel gets the banner's height back. The focus on a
// hidden widget goes on in the Tab chain, which leads into the right panel.
void UpdateBanner::dismiss() { hide(); }

ButtonLook UpdateBanner::download_look(const char* banner_color) {
    return {.fill = "#ffffff",
            .hover = "#e0e0e0",
            .text_color = banner_color,
            .font = Theme::FONT_BODY_SM,
            .corner_radius = 6,
            .height = 28,
            .focus_ring = Theme::FOCUS_RING_ON_WHITE};
}

}  // namespace larkspire

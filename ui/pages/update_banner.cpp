#include "ui/pages/update_banner.h"

#include <QLabel>

#include "core/updater.h"
#include "ui/theme.h"
#include "ui/widgets/pack.h"
#include "ui/widgets/styled_button.h"
#include "ui/widgets/themed_label.h"

namespace larkspire {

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

    const QString version = QString::fromStdString(update_info.latest_version.value_or(""));
    const QString message = QString::fromStdString(update_info.message.value_or(""));
    QString announcement = required ? "Critical update required (v" + version + ")"
                                    : "Update available: v" + version;
    if (!message.isEmpty()) announcement += QStringLiteral(" \u2014 ") + message;

    QLabel* label = themed_label(inner, announcement, Theme::FONT_BODY_SM, "#ffffff");
    label->setObjectName("banner_text");
    // The label takes the room left of the buttons and a long message wraps there, whole; it
    // never widens the window.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setWordWrap(true);
    pack(inner, label, Pack().expand());

    // Stacked from the right edge: the first placed is the rightmost.
    const std::string download_url = update_info.download_url.value_or("");
    if (!download_url.empty()) {
        auto* download = new StyledButton(
            "Download",
            ButtonLook{.fill = "#ffffff", .hover = "#e0e0e0", .text_color = banner_color,
                       .font = Theme::FONT_BODY_SM, .corner_radius = 6, .height = 28},
            inner);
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

// Hidden widgets take no room: the right panel gets the banner's height back.
void UpdateBanner::dismiss() { hide(); }

}  // namespace larkspire

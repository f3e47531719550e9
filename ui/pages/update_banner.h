// The update banner across the top of the right-hand side: an offered update in blue, with
// "Dismiss", or a required one in red; "Download" when the answer gave a link.
#pragma once

#include <QFrame>
#include <functional>
#include <string>

namespace larkspire {

namespace updater {
struct UpdateInfo;
}
struct ButtonLook;

class UpdateBanner : public QFrame {
    Q_OBJECT

public:
    // An empty banner, for its place to hide until an update is shown. "Download" opens its
    // link with `open_link`.
    UpdateBanner(std::function<void(const std::string& url)> open_link, QWidget* parent);

    // Fills the banner anew from `update_info` and shows it.
    void show_update(const updater::UpdateInfo& update_info);
    // Hides the banner, which then takes no room; its content stays. The focus on "Dismiss"
    // goes on to the right panel's first control.
    void dismiss();

    // The look of "Download" on a banner of `banner_color`: white, its text in the banner's
    // colour, and a dark focus ring that shows on the white and against the banner.
    static ButtonLook download_look(const char* banner_color);

private:
    std::function<void(const std::string& url)> open_link_;
};

}  // namespace larkspire

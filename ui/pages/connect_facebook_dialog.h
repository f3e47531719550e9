// The modal dialog that connects Facebook Pages: starts an authorization session, opens its
// link, polls it on a worker and imports the pages that the user ticks.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/oauth.h"

class QCheckBox;
class QScrollArea;

namespace larkspire {

class StyledButton;
class WrappingLabel;

class ConnectFacebookDialog : public QDialog {
    Q_OBJECT

public:
    // Builds and shows the dialog (modal over `parent`) and returns at once. It deletes itself
    // when closed. `on_save` runs once, after a successful import, just before it closes.
    ConnectFacebookDialog(QWidget* parent, std::function<void()> on_save);
    ~ConnectFacebookDialog() override;

    std::function<void()> on_save;
    QPointer<StyledButton> connect_btn;
    QPointer<WrappingLabel> status_label;
    QPointer<QScrollArea> pages_frame;
    QPointer<QWidget> pages_content;  // the check boxes, stacked top to bottom
    QPointer<QWidget> bottom_frame;
    QPointer<StyledButton> import_btn;
    QPointer<StyledButton> cancel_btn;
    std::vector<oauth::AuthorizedPage> _pages;
    std::vector<std::pair<oauth::AuthorizedPage, QPointer<QCheckBox>>> _page_vars;

    void _start_connect();
    // Body of the polling worker. Touches no widget: everything goes back to the event loop,
    // and is dropped there when the dialog has closed meanwhile.
    static void _poll_thread(QPointer<ConnectFacebookDialog> dialog, std::string session_id);
    void _on_oauth_error(const std::string& error);
    void _show_page_selection();
    void _import_selected();

    // The status label's text colour, as last set.
    const QString& status_color() const { return status_color_; }

private:
    void set_status(const QString& text, const char* color);

    QString status_color_;
};

}  // namespace larkspire

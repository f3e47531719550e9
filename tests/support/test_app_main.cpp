// The tests' build of the program (larkspire_test_app): the same start-up, and a report of the
// windows on standard output for start-up tests and the start-up benchmark. It prints a line
// when a window is first shown, with the texts of its labels, and takes commands on standard
// input, one a line:
//   close                      closes every window
//   shorts CHANNEL FOLDER      runs the YouTube Shorts source as a user does (its tool button,
//                              the channel and the folder typed in, its action button) and, once
//                              the run has ended, prints "[shorts] " and the panel's status line
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSocketNotifier>
#include <iostream>
#include <string>
#include <unistd.h>

#include "app/startup.h"
#include "ui/app.h"
#include "ui/scrapers/source_panel.h"
#include "ui/widgets/sidebar_item.h"
#include "ui/widgets/themed_label.h"

namespace {

using larkspire::App;
using larkspire::ContentSource;
using larkspire::SourcePanel;

class WindowReporter : public QObject {
public:
    explicit WindowReporter(QObject* parent) : QObject(parent), stdin_(0, QSocketNotifier::Read, this) {
        qApp->installEventFilter(this);
        connect(&stdin_, &QSocketNotifier::activated, this, [this] {
            char buffer[256];
            const ssize_t n = ::read(0, buffer, sizeof buffer);
            if (n > 0) input_.append(buffer, static_cast<std::size_t>(n));
            if (n <= 0) {
                stdin_.setEnabled(false);
                input_ += '\n';
            }
            for (auto end = input_.find('\n'); end != std::string::npos; end = input_.find('\n')) {
                const std::string line = input_.substr(0, end);
                input_.erase(0, end + 1);
                run_command(line);
            }
        });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && widget && widget->isWindow() &&
            !widget->property("_reported").toBool()) {
            widget->setProperty("_reported", true);
            std::cout << "[window] shown: " << widget->objectName().toStdString() << "\n";
            for (auto* label : widget->findChildren<QLabel*>()) {
                if (!label->text().isEmpty()) {
                    std::cout << "[window] text: " << label->text().toStdString() << "\n";
                }
            }
            std::cout.flush();
        }
        // A run hands its status over before it enables its action button again.
        if (event->type() == QEvent::EnabledChange && shorts_ && watched == shorts_->action_btn &&
            shorts_->action_btn->isEnabled()) {
            std::cout << "[shorts] " << shorts_->progress_label->text().toStdString() << std::endl;
            shorts_ = nullptr;
        }
        return false;
    }

private:
    void run_command(const std::string& line) {
        if (line == "close") QApplication::closeAllWindows();
        if (line.rfind("shorts ", 0) == 0) {
            const auto folder_at = line.find(' ', 7);
            run_shorts(line.substr(7, folder_at - 7),
                       folder_at == std::string::npos ? std::string() : line.substr(folder_at + 1));
        }
    }

    void run_shorts(const std::string& channel, const std::string& folder) {
        App* app = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!app) app = qobject_cast<App*>(window);
        }
        if (!app) {
            std::cout << "[shorts] no main window" << std::endl;
            return;
        }
        const ContentSource& source = ContentSource::shorts();
        app->source_row(source).tool_button->click();
        shorts_ = app->source_panel(source);
        shorts_->source_var->setText(QString::fromStdString(channel));
        shorts_->folder_var->setText(QString::fromStdString(folder));
        shorts_->action_btn->click();
    }

    QSocketNotifier stdin_;
    std::string input_;
    QPointer<SourcePanel> shorts_;  // while its run is under way
};

}  // namespace

int main(int argc, char** argv) {
    return larkspire::startup::run(argc, argv, [](QApplication& qt) { new WindowReporter(&qt); });
}

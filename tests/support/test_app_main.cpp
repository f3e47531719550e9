// The tests' build of the program (larkspire_test_app): the same start-up, and a report of the
// windows on standard output for start-up tests and the start-up benchmark. It prints a line
// when a window is first shown, with the texts of its labels, and closes every window on the
// line "close" on standard input.
#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>
#include <iostream>
#include <string>
#include <unistd.h>

#include "app/startup.h"

namespace {

class WindowReporter : public QObject {
public:
    explicit WindowReporter(QObject* parent) : QObject(parent), stdin_(0, QSocketNotifier::Read, this) {
        qApp->installEventFilter(this);
        connect(&stdin_, &QSocketNotifier::activated, this, [this] {
            char buffer[256];
            const ssize_t n = ::read(0, buffer, sizeof buffer);
            if (n <= 0) stdin_.setEnabled(false);
            if (n > 0 && std::string(buffer, n).find("close") != std::string::npos) {
                QApplication::closeAllWindows();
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
        return false;
    }

private:
    QSocketNotifier stdin_;
};

}  // namespace

int main(int argc, char** argv) {
    return larkspire::startup::run(argc, argv, [](QApplication& qt) { new WindowReporter(&qt); });
}

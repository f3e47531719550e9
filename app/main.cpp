// Start-up: fix the data folder, prepare the database, then run the main window (or, when the
// database cannot be prepared, a small error window) until it is closed.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <unistd.h>

#include "core/config.h"
#include "core/db.h"
#include "ui/app.h"

namespace larkspire {
namespace {

// For start-up tests and the benchmark only (flag --test-report-windows): prints a line when a
// window is first shown, with the texts of its labels, and closes every window on the line
// "close" on standard input.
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

void show_database_error(const std::string& message) {
    QWidget window;
    window.setObjectName("error_window");
    window.setWindowTitle(APP_NAME);
    window.setMinimumWidth(420);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    auto* label = new QLabel(QString::fromStdString("Database error: " + message), &window);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
    auto* close = new QPushButton("Close", &window);
    QObject::connect(close, &QPushButton::clicked, &window, &QWidget::close);
    layout->addWidget(close, 0, Qt::AlignRight);
    window.show();
    QApplication::exec();
}

// Constructs the main window and runs the event loop until it is closed.
void _launch_main_app() {
    // Never destroyed: the process ends right after the loop (see main), and a worker still
    // running may queue updates on the window until then.
    auto* app = new App;
    app->setObjectName("main_window");
    app->show();
    QApplication::exec();
}

void main_logic() {
    try {
        db::init_db();
    } catch (const std::exception& e) {
        std::cout << "[error] Database init failed: " << e.what() << std::endl;
        show_database_error(e.what());
        return;
    }
    _launch_main_app();
}

}  // namespace
}  // namespace larkspire

int main(int argc, char** argv) {
    // The data folder comes first; without it nothing can run.
    try {
        larkspire::db::_get_data_dir();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error: cannot prepare the data folder: %s\n", e.what());
        return EXIT_FAILURE;
    }

    QApplication qt(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--test-report-windows") new larkspire::WindowReporter(&qt);
    }
    larkspire::main_logic();

    // Leave without destructors: a worker still blocked in a request must not keep the process
    // alive or touch what is torn down.
    larkspire::App::_end_process(0);
}

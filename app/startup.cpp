#include "app/startup.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "core/config.h"
#include "core/db.h"
#include "ui/app.h"
#include "ui/qt_text.h"

namespace larkspire::startup {

namespace {

void show_database_error(const std::string& message) {
    QWidget window;
    window.setObjectName("error_window");
    window.setWindowTitle(APP_NAME);
    window.setMinimumWidth(420);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    auto* label = new QLabel(qs("Database error: " + message), &window);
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
    // Never destroyed: the process ends right after the loop (see run), and a worker still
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

int run(int argc, char** argv, const std::function<void(QApplication&)>& prepare) {
    // The data folder comes first; without it nothing can run.
    try {
        db::_get_data_dir();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error: cannot prepare the data folder: %s\n", e.what());
        return EXIT_FAILURE;
    }

    QApplication qt(argc, argv);
    if (prepare) prepare(qt);
    main_logic();

    // Leave without destructors: a worker still blocked in a request must not keep the process
    // alive or touch what is torn down.
    end_process(0);
}

void end_process(int code) {
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

}  // namespace larkspire::startup

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "ui/app.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    larkspire::App window;
    window.show();
    const int status = qt.exec();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

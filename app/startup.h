// Start-up: fix the data folder, prepare the database, then run the main window (or, when the
// database cannot be prepared, a small error window) until it is closed. The shipped program
// and the tests' build of it (tests/support/test_app_main.cpp) run this same code.
#pragma once

#include <functional>

class QApplication;

namespace larkspire::startup {

// Runs start-up. Returns a failure status only when the data folder cannot be prepared (before
// any window); otherwise the process ends (status 0) once the window it showed is closed.
// `prepare` runs when the application object exists, before any window is shown.
int run(int argc, char** argv, const std::function<void(QApplication&)>& prepare = {});

// After the event loop: flushes the standard streams and ends at once, without destructors
// that a worker still blocked in a request could touch.
[[noreturn]] void end_process(int code);

}  // namespace larkspire::startup

/*
 * Runs a callable and reports any exception that escapes it on standard error, then drops it.
 */
#include "ui/guard.h"

#include <cstdio>
#include <exception>

namespace larkspire {

void run_guarded(const std::function<void()>& fn) noexcept {
    // An empty function returns at once, so it is neither called nor reported.
    if (!fn) return;
    try {
        fn();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Exception in callback: %s\n", e.what());
        std::fflush(stderr);
    } catch (...) {
        std::fprintf(stderr, "Exception in callback: unknown error\n");
        std::fflush(stderr);
    }
}

}  // namespace larkspire

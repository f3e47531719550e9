// The callback guard: every button command, queued callable and worker body runs under it.
#pragma once

#include <functional>

namespace larkspire {

// Runs `fn`. An exception that escapes it is written to standard error and swallowed, so it
// never unwinds through Qt (or ends a worker's thread) and the event loop goes on.
void run_guarded(const std::function<void()>& fn) noexcept;

}  // namespace larkspire

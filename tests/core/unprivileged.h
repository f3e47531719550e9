// Runs a check as an ordinary user, so that permission bits apply when the tests run as root.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace larkspire::testsupport {

// True when check() returned true; as root it runs in a child process as user "nobody".
inline bool run_unprivileged(const std::function<bool()>& check) {
    if (::geteuid() != 0) return check();
    const pid_t child = ::fork();
    if (child == 0) {
        bool ok = false;
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            try {
                ok = check();
            } catch (...) {
            }
        }
        std::_Exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// True when action(), run as an ordinary user, throws the file system's "permission denied".
inline bool denied_unprivileged(const std::function<void()>& action) {
    return run_unprivileged([&] {
        try {
            action();
        } catch (const std::filesystem::filesystem_error& e) {
            return e.code() == std::errc::permission_denied;
        }
        return false;
    });
}

}  // namespace larkspire::testsupport

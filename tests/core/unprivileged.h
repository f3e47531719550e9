// Runs a check as an ordinary user, so that permission bits apply when the tests run as root.
#pragma once

#include <grp.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace larkspire::testsupport {

// The ordinary user (and group) that checks run as when the tests run as root: "nobody".
inline constexpr uid_t UNPRIVILEGED_ID = 65534;

// As root, becomes the ordinary user, without root's groups; true when the process is no
// longer root. For a child process only: there is no way back.
inline bool become_unprivileged() {
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(UNPRIVILEGED_ID) == 0 && ::setuid(UNPRIVILEGED_ID) == 0;
}

// As root, makes the ordinary user the owner of `path`, so that a check run as that user can
// use it and change its permission bits; nothing otherwise (the path is the tester's own).
inline bool give_to_unprivileged(const std::filesystem::path& path) {
    return ::geteuid() != 0 || ::chown(path.c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID) == 0;
}

// True when check() returned true; as root it runs in a child process as user "nobody".
inline bool run_unprivileged(const std::function<bool()>& check) {
    if (::geteuid() != 0) return check();
    const pid_t child = ::fork();
    if (child == 0) {
        bool ok = false;
        if (become_unprivileged()) {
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

// While it lives, permission bits hold for the thread that made it, and for the threads that
// thread starts meanwhile (a worker), also as root: the capabilities that pass over them are
// set aside. As an ordinary user it changes nothing.
class PermissionBitsHold {
public:
    PermissionBitsHold() {
        if (::geteuid() != 0) return;
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header_, saved_) != 0) std::abort();
        __user_cap_data_struct held[2] = {saved_[0], saved_[1]};
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            held[cap / 32].effective &= ~(1u << (cap % 32));
        if (::syscall(SYS_capset, &header_, held) != 0) std::abort();
        held_ = true;
    }
    ~PermissionBitsHold() {
        if (held_) ::syscall(SYS_capset, &header_, saved_);
    }
    PermissionBitsHold(const PermissionBitsHold&) = delete;
    PermissionBitsHold& operator=(const PermissionBitsHold&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool held_ = false;
};

}  // namespace larkspire::testsupport

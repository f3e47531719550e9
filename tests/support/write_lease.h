// A write lease that another process holds on a file, as a file server holds one while a client
// writes: an open of the file waits until the holder lets go, which it does on the system's
// signal a while after the open began.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

extern char** environ;

namespace larkspire::testsupport {

class WriteLease {
public:
    WriteLease(const std::filesystem::path& file, std::chrono::milliseconds hold) {
        int out[2];
        if (::pipe(out) != 0) return;
        const std::string program = LARKSPIRE_LEASE_HOLDER, path = file.string(),
                          hold_text = std::to_string(hold.count());
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()),
                        const_cast<char*>(hold_text.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_addclose(&actions, out[0]);
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
    }
    ~WriteLease() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    WriteLease(const WriteLease&) = delete;
    WriteLease& operator=(const WriteLease&) = delete;

    // Waits for the holder to say the lease is held; false when it could not take it.
    bool held() { return read_line() == "leased"; }

    // Waits for the holder to end; true when it let go after an open, as it should.
    bool released() {
        const bool said = read_line() == "released";
        int status = 0;
        const bool ended = pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return said && ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    std::string read_line() {
        std::string line;
        char c;
        while (out_ >= 0 && ::read(out_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }

    pid_t pid_ = -1;
    int out_ = -1;
};

}  // namespace larkspire::testsupport

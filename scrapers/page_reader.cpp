/*
 * Runs the page reader as a child process joined to this one by a socket pair, and feeds it one
 * page at a time while watching it. start spawns the program with the child's end of the socket as
 * its standard input and output, and passes its processor and memory caps as arguments. read sends
 * a length line and the page in non-blocking pieces, collects the answer between sends, and hands
 * the growing answer to the AnswerReader each round. Any outcome other than a complete answer
 * calls end, which kills and reaps the process, so the next read starts a fresh one; ended turns
 * an exit status into TooComplex or a Failed message.
 */
#include "scrapers/page_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "core/paths.h"
#include "core/platform.h"
#include "core/seams.h"

extern char** environ;

namespace larkspire::scraping {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// How often a working reader is checked on (cancel, backstop, its answer), and how often once it
// has closed its end, when its exit is near.
constexpr int POLL_MILLISECONDS = 10;
// Once the reader has closed its end, read watches no descriptor and only sleeps this long before
// asking waitpid again.
constexpr int ENDING_POLL_MILLISECONDS = 1;

#ifdef MSG_NOSIGNAL
constexpr int SEND_FLAGS = MSG_NOSIGNAL;
#else
constexpr int SEND_FLAGS = 0;  // SO_NOSIGPIPE is set on the socket instead
#endif

std::string system_text(int error) { return std::strerror(error); }

// Every read's result, an error only when it failed.
PageRead result(PageRead::Outcome outcome, std::string error = {}) { return {outcome, std::move(error)}; }

// Reads the descriptor's flags with get and writes them back with flags added through set; false
// if either call fails.
bool add_flags(int fd, int get, int set, int flags) {
    const int current = ::fcntl(fd, get);
    return current >= 0 && ::fcntl(fd, set, current | flags) == 0;
}

// A connected pair of sockets that other programs this process starts do not inherit; writing
// to one whose peer has gone fails without a signal.
bool socket_pair(int fds[2]) {
#ifdef SOCK_CLOEXEC
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
#else
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return false;
#endif
    // Only fds[0], this process's end, becomes non-blocking; fds[1] goes to the child as it is.
    bool ok = add_flags(fds[0], F_GETFD, F_SETFD, FD_CLOEXEC) &&
              add_flags(fds[1], F_GETFD, F_SETFD, FD_CLOEXEC) &&
              add_flags(fds[0], F_GETFL, F_SETFL, O_NONBLOCK);
#ifdef SO_NOSIGPIPE
    const int on = 1;
    ok = ok && ::setsockopt(fds[0], SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on) == 0;
#endif
    if (!ok) {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    return ok;
}

// The reader's answer, received as it arrives.
class Received {
public:
    // Takes in what the socket holds now, up to a little past limit bytes; false once the
    // reader closed its end.
    bool take(int fd, std::size_t limit) {
        // Stops reading once more than limit bytes are held, so at most one 64 KiB read lies past
        // it: with limit 100 and 70000 bytes waiting, the first recv takes up to 65536 and the
        // loop ends.
        char buffer[1 << 16];
        while (bytes_.size() <= limit) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                bytes_.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0) {
                return false;
            } else if (errno != EINTR) {
                // EAGAIN means nothing more for now while the reader is still open; any other
                // error counts as closed.
                return errno == EAGAIN || errno == EWOULDBLOCK;
            }
        }
        return true;
    }

    std::string_view bytes() const { return bytes_; }

private:
    std::string bytes_;
};

}  // namespace

fs::path page_reader_path() {
    if (auto replaced = seams::page_reader_path()) return std::move(*replaced);
    return paths::assets_folder() / PAGE_READER_NAME;
}

PageReader::~PageReader() { end(); }

PageReader::Start PageReader::start() {
    int fds[2];
    if (!socket_pair(fds)) return {false, "cannot start the page reader: " + system_text(errno)};
    const std::string program = page_reader_path().string();
    // Processor time goes as whole milliseconds, at least one: 2 seconds becomes "2000", 0.0004
    // becomes "1".
    const std::string cpu_text = std::to_string(std::max(1L, std::lround(limits_.cpu_seconds * 1000)));
    const std::string memory_text = std::to_string(limits_.memory_bytes);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(cpu_text.c_str()),
                    const_cast<char*>(memory_text.c_str()), nullptr};
    // The child gets fds[1] as both its standard input and its standard output.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // nothing else this process holds, such as a request's socket on another thread
    int spawned = platform::keep_standard_descriptors_only(&actions, &attributes);
    pid_t pid = 0;
    if (spawned == 0) spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // This process's copy of the child's end is closed either way, so the reader's exit shows here
    // as end of stream.
    if (spawned != 0) {
        ::close(fds[0]);
        return {false, "cannot start the page reader " + program + ": " + system_text(spawned)};
    }
    pid_ = pid;
    socket_ = fds[0];
    return {true, {}};
}

// Safe to call twice and from the destructor: the socket and pid are reset, and waitpid is retried
// on EINTR so the killed child is always reaped.
void PageReader::end() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    if (pid_ < 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

// The process was already reaped by waitpid, so pid_ is cleared first and end neither kills nor
// waits on that pid again.
PageRead PageReader::ended(int status) {
    pid_ = -1;
    end();
    if (WIFEXITED(status) && WEXITSTATUS(status) == PAGE_READER_OUT_OF_MEMORY) {
        return result(PageRead::Outcome::TooComplex);
    }
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (signal == SIGPROF || signal == SIGXCPU || signal == SIGKILL)
            return result(PageRead::Outcome::TooComplex);
        return result(PageRead::Outcome::Failed,
                      "the page reader failed (signal " + std::to_string(signal) + ")");
    }
    // A clean exit reaches here only when the AnswerReader did not find the answer complete.
    if (WEXITSTATUS(status) == 0)
        return result(PageRead::Outcome::Failed, "the page reader gave an unreadable answer");
    return result(PageRead::Outcome::Failed,
                  "the page reader failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")");
}

PageRead PageReader::read(std::string_view html, AnswerReader& answer, const std::function<bool()>& cancel) {
    if (pid_ < 0) {
        const Start started = start();
        if (!started.started) return result(PageRead::Outcome::Failed, started.error);
    }
    // A 12345-byte page goes as "12345\n" followed by its bytes.
    const std::string length = std::to_string(html.size()) + "\n";
    const std::string_view pieces[] = {length, html};
    std::size_t piece = 0, sent = 0;
    Received received;
    bool open = true;
    // The backstop counts from the start of this page, not from when the process started.
    const auto deadline = Clock::now() + std::chrono::duration<double>(limits_.wall_seconds);
    for (;;) {
        // Sends only what the socket takes without blocking, then goes on to collect the answer,
        // so neither side waits on the other's full buffer; piece and sent keep the place between
        // rounds.
        while (open && piece < 2) {
            const ssize_t n =
                ::send(socket_, pieces[piece].data() + sent, pieces[piece].size() - sent, SEND_FLAGS);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n < 0) {
                open = false;  // the reader is gone; its status tells why
                break;
            }
            sent += static_cast<std::size_t>(n);
            if (sent == pieces[piece].size()) {
                ++piece;
                sent = 0;
            }
        }
        // Once take reports the reader's end closed, open stays false and nothing more is sent or
        // read.
        if (open) open = received.take(socket_, limits_.answer_bytes);
        // The AnswerReader sees the whole answer so far each round.
        const AnswerReader::State state = answer.read(received.bytes());
        if (state == AnswerReader::State::Complete) return result(PageRead::Outcome::Read);
        if (state == AnswerReader::State::Malformed) {
            end();
            return result(PageRead::Outcome::Failed, "the page reader gave an unreadable answer");
        }
        // A complete answer is checked first, so it wins over the size cap, the backstop or a
        // cancel arriving in the same round.
        if (received.bytes().size() > limits_.answer_bytes || Clock::now() >= deadline) {
            end();
            return result(PageRead::Outcome::TooComplex);
        }
        if (cancel && cancel()) {
            end();
            return result(PageRead::Outcome::Cancelled);
        }
        int status = 0;
        const pid_t exited = ::waitpid(pid_, &status, WNOHANG);
        if (exited == pid_) {
            // Takes in what the reader wrote before exiting; a complete answer still counts as
            // read, and the reaped pid is cleared before end.
            if (open) received.take(socket_, limits_.answer_bytes);
            if (answer.read(received.bytes()) == AnswerReader::State::Complete) {
                pid_ = -1;
                end();
                return result(PageRead::Outcome::Read);
            }
            return ended(status);
        }
        if (exited < 0 && errno != EINTR) {
            end();
            return result(PageRead::Outcome::Failed,
                          "cannot wait for the page reader: " + system_text(errno));
        }
        // POLLOUT is asked for only while pieces remain to send; once closed, poll watches nothing
        // and just sleeps.
        pollfd ready{socket_, static_cast<short>(POLLIN | (piece < 2 ? POLLOUT : 0)), 0};
        ::poll(open ? &ready : nullptr, open ? 1 : 0, open ? POLL_MILLISECONDS : ENDING_POLL_MILLISECONDS);
    }
}

}  // namespace larkspire::scraping

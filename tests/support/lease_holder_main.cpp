// Holds a write lease on a file, as a file server does while one of its clients writes it, and
// lets go when the system signals that another process opens the file.
//
//   larkspire_lease_holder <path> <milliseconds to hold on after the signal>
//
// Prints "leased" once it holds the lease and "released" once it has let go. Exits 1 when it
// cannot take or give up the lease, 2 when no open came within 20 seconds.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
    if (argc != 3) return 1;
    // The lease's break comes as SIGIO, taken here by sigtimedwait.
    sigset_t io;
    sigemptyset(&io);
    sigaddset(&io, SIGIO);
    if (::sigprocmask(SIG_BLOCK, &io, nullptr) != 0) return 1;
    const int fd = ::open(argv[1], O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
        std::perror("larkspire_lease_holder: cannot take the lease");
        return 1;
    }
    std::puts("leased");
    std::fflush(stdout);
    const timespec limit{20, 0};
    if (::sigtimedwait(&io, nullptr, &limit) != SIGIO) return 2;
    const long milliseconds = std::atol(argv[2]);
    const timespec hold{milliseconds / 1000, milliseconds % 1000 * 1'000'000};
    ::nanosleep(&hold, nullptr);
    if (::fcntl(fd, F_SETLEASE, F_UNLCK) != 0) {
        std::perror("larkspire_lease_holder: cannot let go of the lease");
        return 1;
    }
    std::puts("released");
    std::fflush(stdout);
    return 0;
}

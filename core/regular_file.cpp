#include "core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/errors.h"

namespace larkspire {

RegularFile::RegularFile(const std::filesystem::path& path)
    : RegularFile(path, "cannot read the file " + path.string()) {}

namespace {

// Without O_NONBLOCK, opening a named pipe waits for a writer, and some devices wait too. With
// it, a regular file under another process's write lease (a file server's while a client writes)
// is refused at once: such a file is opened again, waiting as a reader of it should until the
// holder lets go.
int open_to_read(const std::filesystem::path& path) {
    constexpr int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC;
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK);
    if (fd >= 0 || errno != EWOULDBLOCK) return fd;
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) {
        errno = EWOULDBLOCK;
        return -1;
    }
    int waited;
    do {
        waited = ::open(path.c_str(), flags);
    } while (waited < 0 && errno == EINTR);
    return waited;
}

}  // namespace

RegularFile::RegularFile(const std::filesystem::path& path, const std::string& step) {
    fd_ = open_to_read(path);
    if (fd_ < 0) throw_reason_first(step, path);
    struct stat info {};
    std::error_code refused;
    if (::fstat(fd_, &info) != 0) {
        refused = std::error_code(errno, std::generic_category());
    } else if (S_ISDIR(info.st_mode)) {
        refused = std::error_code(EISDIR, std::generic_category());
    } else if (!S_ISREG(info.st_mode)) {
        refused = FileCheck::not_regular;
    } else if (const int flags = ::fcntl(fd_, F_GETFL);
               flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        refused = std::error_code(errno, std::generic_category());
    }
    if (refused) {
        ::close(std::exchange(fd_, -1));
        throw_reason_first(step, path, refused);
    }
    size_ = static_cast<std::uintmax_t>(info.st_size);
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

int RegularFile::release() { return std::exchange(fd_, -1); }

}  // namespace larkspire

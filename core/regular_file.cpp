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

RegularFile::RegularFile(const std::filesystem::path& path, const std::string& step) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer, and some devices wait too.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

// Opening a file to read without ever waiting on one that is not a regular file.
#pragma once

#include <cstdint>
#include <filesystem>

namespace larkspire {

// A regular file (links followed) open for reading; the descriptor is closed with the object
// unless it was released. The open reads nothing and waits only for a regular file that another
// process holds a lease on: a named pipe, a device or a socket is opened without blocking and
// refused on the open descriptor.
class RegularFile {
public:
    // Throws FileError, told reason first with `step` ("Not a regular file: cannot read the
    // captions file /m/captions.txt"), for a file that cannot be opened, for a folder (EISDIR)
    // and for anything else that is not a regular file (FileCheck::not_regular). Without a step,
    // the step is "cannot read the file <path>".
    explicit RegularFile(const std::filesystem::path& path);
    RegularFile(const std::filesystem::path& path, const std::string& step);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    int fd() const { return fd_; }
    // Its size when it was opened.
    std::uintmax_t size() const { return size_; }
    // The descriptor, from now on the caller's to close.
    int release();

private:
    int fd_ = -1;
    std::uintmax_t size_ = 0;
};

}  // namespace larkspire

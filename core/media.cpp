/*
 * Lists the media files of a folder. It opens the folder by descriptor and reads every entry. It
 * keeps the names whose suffix is in the set that media_mode picks and that turn out to be regular
 * files, then returns them sorted. A missing path or a path that is no folder gives an empty list,
 * while a failure to open or read the folder throws through throw_reason_first with the step text.
 */
#include "core/media.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

#include "core/config.h"
#include "core/errors.h"

namespace larkspire {

namespace {

const std::set<std::string>& suffixes_for(const std::optional<std::string>& media_mode) {
    if (media_mode == "photos") return IMAGE_EXTENSIONS;
    if (media_mode == "reels") return VIDEO_EXTENSIONS;
    return MEDIA_EXTENSIONS;
}

}  // namespace

std::vector<std::string> get_media_in_folder(const std::string& folder,
                                             const std::optional<std::string>& media_mode) {
    if (folder.empty()) return {};
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};

    const std::string step = "cannot list the folder " + folder;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw_reason_first(step, folder);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        // errno is saved before close, which may overwrite it.
        const int error = errno;
        ::close(fd);
        throw_reason_first(step, folder, error);
    }
    // Closing the DIR also closes fd, so once fdopendir succeeds the descriptor must not be closed
    // on its own.
    struct Closer {
        DIR* dir;
        ~Closer() { ::closedir(dir); }
    } closer{dir};

    const auto& suffixes = suffixes_for(media_mode);
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on error, so errno is zeroed first to tell the
        // two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (const int error = errno; error != 0) throw_reason_first(step, folder, error);
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // The suffix test is free; the type needs at most one status query (none when the
        // directory entry already tells a non-link type).
        if (!suffixes.count(file_suffix(name))) continue;
        bool regular;
        if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) {
            regular = entry->d_type == DT_REG;
        } else {
            struct stat target {};
            // With flags 0, fstatat follows links, so a link counts when its target is a regular
            // file, and a broken link fails the query and is skipped.
            regular = ::fstatat(::dirfd(dir), entry->d_name, &target, 0) == 0 &&
                      S_ISREG(target.st_mode);
        }
        if (regular) names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());  // byte order of UTF-8 is code-point order
    return names;
}

}  // namespace larkspire

#include "scrapers/download.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/captions.h"
#include "core/errors.h"
#include "core/http.h"
#include "core/seams.h"
#include "core/text.h"

namespace larkspire::scraping {

namespace fs = std::filesystem;

namespace {

// A file written under a temporary name beside its target. The name is created exclusively, so
// no other run, in this process or another, writes to it. It takes the target's name only
// through commit(); otherwise the temporary file is removed. A failure is told by `step`, which
// names the file as the user knows it, never the temporary name.
class PartFile {
public:
    PartFile(fs::path target, std::string stem, std::string step)
        : target_(std::move(target)), stem_(std::move(stem)), step_(std::move(step)) {}
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile() {
        if (file_) std::fclose(file_);
        if (created_) {
            std::error_code ec;
            fs::remove(temp_, ec);
        }
    }

    void open() {
        static std::atomic<unsigned long> counter{0};
        int fd = -1;
        while (fd < 0) {
            temp_ = target_.parent_path() / ("." + stem_ + "-" + std::to_string(::getpid()) + "-" +
                                             std::to_string(++counter) + ".part");
            fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            // a name left behind by an earlier process of the same id: take the next one
            if (fd < 0 && errno != EEXIST) fail(errno);
        }
        created_ = true;
        file_ = ::fdopen(fd, "wb");
        if (!file_) {
            const int error = errno;
            ::close(fd);
            fail(error);
        }
        // the stream hands the disk CHUNK_SIZE bytes at a time
        if (std::setvbuf(file_, buffer_, _IOFBF, sizeof buffer_) != 0) fail(errno);
    }

    void set_mode(mode_t mode) {
        if (::fchmod(::fileno(file_), mode) != 0) fail(errno);
    }

    void write(const char* data, std::size_t size) {
        while (size > 0) {
            const std::size_t n = std::min(size, CHUNK_SIZE);
            if (std::fwrite(data, 1, n, file_) != n) fail(errno);
            data += n;
            size -= n;
        }
    }

    void commit() {
        std::FILE* f = std::exchange(file_, nullptr);
        if (std::fclose(f) != 0) fail(errno);
        std::error_code ec;
        fs::rename(temp_, target_, ec);
        if (ec) throw_reason_first(step_, target_, ec);
        created_ = false;
    }

private:
    [[noreturn]] void fail(int error) const { throw_reason_first(step_, target_, error); }

    fs::path target_;
    std::string stem_;
    std::string step_;
    fs::path temp_;
    std::FILE* file_ = nullptr;
    bool created_ = false;
    char buffer_[CHUNK_SIZE];
};

// Keeps the captions merges into one folder apart: a mutex for the runs of this process and a
// lock on the folder itself for other processes (where the file system cannot lock a folder,
// only the mutex holds).
class CaptionsLock {
public:
    CaptionsLock(const fs::path& folder, const std::string& step) : guard_(mutex()) {
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) throw_reason_first(step, folder);
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    CaptionsLock(const CaptionsLock&) = delete;
    CaptionsLock& operator=(const CaptionsLock&) = delete;
    ~CaptionsLock() { ::close(fd_); }  // closing releases the folder lock

private:
    static std::mutex& mutex() {
        static std::mutex value;
        return value;
    }
    std::lock_guard<std::mutex> guard_;
    int fd_ = -1;
};

// The file that folder/captions.txt names: a symbolic link, or a chain of them, is followed to
// the file it points to, which need not exist yet.
fs::path captions_target(const fs::path& folder) {
    constexpr int MAX_LINKS = 40;
    const fs::path named = folder / captions::CAPTIONS_FILE_NAME;
    fs::path path = named;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            const int error = errno;
            if (error == ENOENT) return path;
            throw_reason_first("cannot read the captions file " + path.string(), path, error);
        }
        if (!S_ISLNK(info.st_mode)) return path;
        if (links == MAX_LINKS)
            throw_reason_first("cannot read the captions file " + named.string(), named, ELOOP);
        std::error_code ec;
        const fs::path link = fs::read_symlink(path, ec);
        if (ec) throw_reason_first("cannot read the captions file " + path.string(), path, ec);
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
}

enum class Outcome { downloaded, refused, failed };

bool is_image_type(const std::string& content_type) {
    return content_type.find("image") != std::string::npos ||
           content_type.find("octet-stream") != std::string::npos;
}

Outcome fetch_to_file(const std::string& url, const http::Fields& headers, const fs::path& target) {
    http::Request request;
    request.url = url;
    request.headers = headers;
    request.timeout_seconds = DOWNLOAD_TIMEOUT_SECONDS;
    request.follow_redirects = true;

    PartFile file(
        target, "download",
        "cannot write the image " + target.filename().string() + " in " + target.parent_path().string());
    bool accepted = false;
    try {
        http::send_streamed(
            request,
            [&](const http::Response& head) {
                head.raise_for_status();
                if (!is_image_type(head.header("content-type").value_or(""))) return false;
                file.open();
                accepted = true;
                return true;
            },
            [&](const char* data, std::size_t size) { file.write(data, size); });
    } catch (const http::HttpError&) {
        return Outcome::failed;
    }
    if (!accepted) return Outcome::refused;
    file.commit();
    return Outcome::downloaded;
}

}  // namespace

LinkParts split_link(const std::string& url) {
    LinkParts parts;
    std::string rest = url;
    const auto colon = rest.find(':');
    if (colon != std::string::npos && colon > 0 && text::is_ascii_letter(rest[0])) {
        bool scheme_chars = true;
        for (std::size_t i = 0; i < colon; ++i) {
            const char c = rest[i];
            if (!text::is_ascii_alnum(c) && c != '+' && c != '-' && c != '.') scheme_chars = false;
        }
        if (scheme_chars) {
            parts.scheme = text::ascii_lower(std::string_view(rest).substr(0, colon));
            rest.erase(0, colon + 1);
        }
    }
    if (rest.rfind("//", 0) == 0) {
        const auto end = rest.find_first_of("/?#", 2);
        parts.netloc = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
        rest.erase(0, end == std::string::npos ? rest.size() : end);
    }
    if (const auto hash = rest.find('#'); hash != std::string::npos) {
        parts.fragment = rest.substr(hash + 1);
        rest.erase(hash);
    }
    if (const auto q = rest.find('?'); q != std::string::npos) {
        parts.query = rest.substr(q + 1);
        rest.erase(q);
    }
    parts.path = std::move(rest);
    return parts;
}

std::string image_file_name(const std::string& url, const std::string& fallback_prefix, int n) {
    const std::string path = split_link(url).path;
    const auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // captions.txt holds a name up to its first "|", on one line, trimmed
    for (char& c : name) {
        if (c == '|' || c == '\n' || c == '\r') c = '-';
    }
    name = text::strip(name);
    if (name.empty() || name.find('.') == std::string::npos) {
        name = fallback_prefix + std::to_string(n) + ".jpg";
    }
    return name;
}

void merge_captions(const fs::path& folder, const TitleMap& titles) {
    const fs::path target = captions_target(folder);
    const std::string read_step = "cannot read the captions file " + target.string();
    const std::string write_step = "cannot write the captions file " + target.string();
    const CaptionsLock lock(target.parent_path(), write_step);
    // An old file that we may not write is left alone; a replaced one keeps its permissions.
    struct stat old_file {};
    const bool replacing = ::stat(target.c_str(), &old_file) == 0;
    if (!replacing && errno != ENOENT) throw_reason_first(read_step, target);
    if (replacing && ::access(target.c_str(), W_OK) != 0) throw_reason_first(write_step, target);

    captions::FileCaptions old;
    try {
        old = captions::load_captions_from_file(folder);
    } catch (const FileError& e) {
        throw_reason_first(read_step, target, e.code());
    }
    // std::string orders by unsigned bytes, which for UTF-8 is code point order
    std::map<std::string, std::string> entries;
    for (auto& [name, line] : old) entries.emplace(name, std::move(line.caption));
    for (const auto& [name, title] : titles) entries[name] = title;

    std::string text;
    for (const auto& [name, caption] : entries) {
        text += name;
        text += '|';
        // "|" would split the entry; a line end would start a line of its own.
        for (char c : caption) text += c == '|' ? '-' : (c == '\n' || c == '\r') ? ' ' : c;
        text += '\n';
    }
    PartFile file(target, "captions", write_step);
    file.open();
    if (replacing) file.set_mode(old_file.st_mode & 0777);
    file.write(text.data(), text.size());
    file.commit();
}

void create_output_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw_reason_first("cannot create the folder " + folder.string(), folder, ec);
}

DownloadResult download_images(const std::vector<ScrapedItem>& image_data, const fs::path& output_dir,
                               const ImageSource& source, const ProgressCallback& progress_callback,
                               const CancelCheck& cancel_flag, bool save_captions) {
    create_output_folder(output_dir);
    const http::Fields headers{{"User-Agent", source.user_agent}};
    const int total = static_cast<int>(image_data.size());
    DownloadResult result;
    TitleMap titles;
    auto report = [&](const std::string& message, bool done) {
        if (progress_callback) progress_callback(message, result.downloaded, total, done);
    };

    // A file error ends the run, but the images saved so far keep their titles first; the
    // error says more than a failed merge would, so it is the one that goes on.
    auto fetch = [&](const std::string& url, const fs::path& target) {
        try {
            return fetch_to_file(url, headers, target);
        } catch (...) {
            if (save_captions && !titles.empty()) {
                try {
                    merge_captions(output_dir, titles);
                } catch (...) {
                }
            }
            throw;
        }
    };

    for (int n = 1; n <= total; ++n) {
        if (cancel_flag && cancel_flag()) {
            report("Cancelled", true);
            break;
        }
        const ScrapedItem& item = image_data[n - 1];
        const std::string name = image_file_name(item.url, source.fallback_prefix, n);
        const fs::path target = output_dir / name;

        std::error_code ec;
        if (fs::exists(target, ec)) {
            ++result.skipped;
            if (!item.title.empty()) titles[name] = item.title;
            report("Skipping " + name + " (exists)", false);
            continue;
        }

        report("Downloading " + std::to_string(n) + "/" + std::to_string(total) + ": " + name, false);
        switch (fetch(item.url, target)) {
        case Outcome::refused:
            ++result.skipped;
            continue;
        case Outcome::downloaded:
            ++result.downloaded;
            if (!item.title.empty()) titles[name] = item.title;
            break;
        case Outcome::failed:
            ++result.errors;
            break;
        }
        if (n < total) seams::pause(seams::Seconds(DOWNLOAD_PAUSE_SECONDS));
    }

    if (save_captions && !titles.empty()) merge_captions(output_dir, titles);
    report("Done! " + std::to_string(result.downloaded) + " downloaded, " +
               std::to_string(result.skipped) + " skipped, " + std::to_string(result.errors) +
               " failed",
           true);
    return result;
}

}  // namespace larkspire::scraping

// Caption selection and the captions.txt reader.
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/errors.h"

namespace larkspire::captions {

// A name's caption and the number of the line that gave it, counted from 0.
struct CaptionLine {
    std::string caption;
    std::size_t line = 0;
    bool operator==(const CaptionLine&) const = default;
};

// File name → its caption line, as read from one captions.txt.
using FileCaptions = std::unordered_map<std::string, CaptionLine>;

// Bytes of a captions.txt that are not valid UTF-8.
class DecodeError : public ValueError {
public:
    DecodeError(const std::string& message, std::size_t offset)
        : ValueError(message), offset_(offset) {}
    // Byte offset of the first invalid sequence.
    std::size_t offset() const { return offset_; }

private:
    std::size_t offset_;
};

// The 114 generic captions, in their stored order.
extern const std::vector<std::string> GENERIC_CAPTIONS;

// The name of the captions file inside a media folder.
inline constexpr const char* CAPTIONS_FILE_NAME = "captions.txt";

// The entries of a captions text ("name|caption" lines), read in order: lines end in LF,
// CR LF or CR; names and captions are trimmed of Unicode white space; empty lines and lines
// without "|" are skipped; a later line for a name replaces an earlier one. One byte-order mark
// at the start is ignored; any other is not white space and stays in its text. Throws
// DecodeError for invalid UTF-8.
FileCaptions parse_captions(std::string_view text);

// Reads folder/captions.txt afresh; empty when the file does not exist. Bytes that are not
// UTF-8 throw DecodeError; a file that cannot be opened or read, or that is not a regular file
// (a named pipe, a device), throws FileError, which says so in plain words.
FileCaptions load_captions_from_file(const std::filesystem::path& folder);

// The lines of one FileCaptions as a file finds its own: by the exact name, else by the composed
// (NFC) form of both names, so that a name written decomposed (as macOS disks keep names) finds a
// line written composed, and the reverse. Of several lines whose names compose alike, the later
// line wins, as it does for one name. The names themselves stay as they are.
class CaptionLookup {
public:
    // Keeps a reference: `captions` must outlive the lookup.
    explicit CaptionLookup(const FileCaptions& captions) : captions_(captions) {}
    CaptionLookup(const CaptionLookup&) = delete;
    CaptionLookup& operator=(const CaptionLookup&) = delete;

    // The caption of the line for file_name; null when there is none.
    const std::string* find(const std::string& file_name) const;
    bool empty() const { return captions_.empty(); }

private:
    const FileCaptions& captions_;
    // The latest of the lines whose names are not in composed form, by that form; made at the
    // first lookup that the exact names do not answer.
    mutable std::once_flag composed_once_;
    mutable std::unordered_map<std::string, const CaptionLine*> by_composed_name_;
};

// The caption for one file under a caption mode ("none", "file", anything else = "auto").
// A generic caption is never the one handed out last in this process. Thread-safe.
std::string get_caption(const std::string& filename, const std::string& caption_mode,
                        const FileCaptions* file_captions = nullptr);
// The same with the lines already made ready for lookups, as a batch looks up many files.
std::string get_caption(const std::string& filename, const std::string& caption_mode,
                        const CaptionLookup& file_captions);

}  // namespace larkspire::captions

/*
 * Loads and checks captions.txt and picks a caption for each file. The file is read whole, checked
 * as strict UTF-8, and split into "name|caption" lines. When several lines give the same name, the
 * later line wins. CaptionLookup matches a file's name exactly first, and then by NFC form. If the
 * mode and file yield nothing, get_caption draws a random generic caption. A shared mutex guards
 * the caption handed out last and the random engine.
 */
#include "core/captions.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>

#include <QString>

#include "core/regular_file.h"
#include "core/text.h"

namespace larkspire::captions {

const std::vector<std::string> GENERIC_CAPTIONS{
    "I can't even",
    "This is too real",
    "Mood",
    "Every single time",
    "Why is this so accurate",
    "No lies detected",
    "I feel attacked",
    "It really do be like that",
    "Facts though",
    "Literally me",
    "Too accurate",
    "Who else?",
    "This just hits different",
    "Tell me I'm wrong",
    "Can't argue with this one",
    "It's giving truth",
    "The accuracy is unreal",
    "Real ones know",
    "If you know, you know",
    "Say less",
    "Not me doing this right now",
    "Caught in 4K",
    "I didn't need to be called out like this",
    "Why does this keep happening to me",
    "This has no business being this funny",
    "It's the truth for me",
    "Bruh",
    "Average day honestly",
    "This one got me",
    "I hate how accurate this is",
    "Spot on",
    "They really said it",
    "When you see it",
    "How is this so relatable",
    "Story of my life",
    "The internet remains undefeated",
    "This speaks to me on a spiritual level",
    "Tag someone who does this",
    "Send this to someone who needs to see it",
    "Tag a friend who needs to hear this",
    "Double tap if you agree",
    "Drop a comment if this is you",
    "Share if you relate",
    "Who can relate?",
    "Type YES if you agree",
    "Tag your bestie",
    "Save this for later",
    "Tell me in the comments",
    "Good vibes only",
    "Stay positive",
    "One day at a time",
    "Keep going, you're doing great",
    "Better days are coming",
    "You got this",
    "Grateful for today",
    "Positive energy only",
    "Trust the process",
    "Small steps still count",
    "Be the energy you want to attract",
    "New day, new mindset",
    "Cheers to the little wins",
    "Happiness looks good on you",
    "Rise and grind",
    "Living my best life",
    "Adulting is hard",
    "Someone had to say it",
    "Not today",
    "That's enough internet for today",
    "Me, myself, and Wi-Fi",
    "Current status: thriving",
    "Plot twist",
    "No thoughts, just vibes",
    "Main character energy",
    "Don't mind me, just scrolling through life",
    "Out of office forever",
    "Certified overthinker",
    "Zero regrets",
    "BRB, living my best life",
    "My therapist is going to love this one",
    "That part",
    "Period",
    "Iconic",
    "Nailed it",
    "Unmatched",
    "Legendary",
    "Noted",
    "Big mood",
    "Facts",
    "No cap",
    "Same",
    "Yep",
    "Valid",
    "Cheers",
    "Vibes",
    "Happy Monday! Let's make it a good one",
    "Happy Tuesday! Keep the momentum going",
    "Midweek check-in: how's everyone doing?",
    "Almost Friday, hang in there",
    "Happy Friday! You earned this weekend",
    "Weekend mode activated",
    "Sunday reset",
    "What a time to be alive",
    "Just here for the comments",
    "Throwing it back",
    "That time again",
    "Let's talk about it",
    "Thoughts?",
    "What do you think?",
    "Agree or disagree?",
    "This one's for you",
    "Had to share this",
    "You're welcome",
    "Just saying",
    "Here we go again",
};

namespace {

// Reports the offset in the text as it was checked, so a byte-order mark still counts toward it.
[[noreturn]] void throw_invalid_utf8(std::size_t offset) {
    throw DecodeError("captions.txt is not valid UTF-8 (byte " + std::to_string(offset) + ")",
                      offset);
}

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
void check_utf8(std::string_view text) {
    // Each non-ASCII sequence is checked by its lead byte and its second byte's range. For
    // example, C3 A9 has a lead in C2–DF, so its length is 2, and A9 lies in 80–BF, so i advances
    // by 2. E0 80 80 fails because E0 raises the lower bound to A0.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // ASCII runs, eight bytes at a time.
        while (i + 8 <= size) {
            // memcpy avoids an unaligned read, and the mask tests the top bit of all eight bytes
            // at once. One set bit drops to the byte-by-byte path at i.
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= size) break;
        const unsigned char lead = bytes[i];
        // This byte is reached only after the word test has broken off, or within the last seven
        // bytes.
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;  // range of the second byte
        // C0 and C1 are left out because they could only start overlong two-byte forms. Leads
        // above F4 are left out because they encode values beyond U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // E0 with a second byte below A0 would be an overlong three-byte form. ED with a
            // second byte above 9F would encode a surrogate (D800–DFFF).
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // F0 with a second byte below 90 is overlong. F4 with a second byte above 8F passes
            // U+10FFFF.
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            throw_invalid_utf8(i);
        }
        // A sequence cut off by the end of the text is reported at its lead byte.
        if (i + length > size) throw_invalid_utf8(i);
        if (bytes[i + 1] < low || bytes[i + 1] > high) throw_invalid_utf8(i);
        // Bytes after the second only need the 10xxxxxx continuation pattern, because the second
        // byte's range already rules out overlong forms, surrogates and out-of-range values.
        for (std::size_t k = 2; k < length; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80) throw_invalid_utf8(i);
        i += length;
    }
}

// The whole file; nullopt when it does not exist.
std::optional<std::string> read_file_if_present(const std::filesystem::path& path) {
    // Both the open and the read failures carry this text.
    const std::string step = "cannot read the captions file " + path.string();
    std::optional<RegularFile> file;
    try {
        file.emplace(path, step);
    } catch (const FileError& e) {
        // ENOTDIR arises when a part of the folder path is a file. Like a missing file, it counts
        // as having no captions, and every other open error propagates.
        if (e.code() == std::errc::no_such_file_or_directory || e.code() == std::errc::not_a_directory)
            return std::nullopt;
        throw;
    }
    std::string data;
    // The size is only a hint for reserve. The loop reads until end of file, so a file that grows
    // or shrinks while being read is still read whole.
    data.reserve(std::size_t(file->size()) + 1);
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file->fd(), buffer, sizeof buffer);
        if (got < 0) {
            // A read interrupted by a signal is retried instead of being reported.
            if (errno == EINTR) continue;
            throw_reason_first(step, path);
        }
        if (got == 0) break;
        data.append(buffer, std::size_t(got));
    }
    return data;
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The composed (NFC) form of UTF-8 text.
std::string composed(const std::string& text) {
    // ASCII text is its own NFC form, which saves a Qt round trip for the common case.
    if (is_ascii(text)) return text;
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .normalized(QString::NormalizationForm_C)
        .toStdString();
}

// Guards last_caption and the shared random engine, which makes get_caption callable from several
// threads.
std::mutex last_caption_mutex;
std::string last_caption;  // the generic caption handed out last; empty at start

// The engine is seeded once, at the first call, from eight random_device words. Local static
// initialisation runs once even if threads race.
std::mt19937_64& generator() {
    static std::mt19937_64 engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    return engine;
}

}  // namespace

FileCaptions parse_captions(std::string_view text) {
    check_utf8(text);
    // The check runs before the mark is removed, so DecodeError offsets count the file's own
    // bytes.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark, as editors write one
    FileCaptions result;
    // Reserves for the larger count of line ends, plus one for a last line without a terminator.
    result.reserve(std::size_t(std::max(std::count(text.begin(), text.end(), '\n'),
                                        std::count(text.begin(), text.end(), '\r'))) + 1);
    const std::size_t size = text.size();
    // The next LF and CR at or after pos (size when there is none), each found by memchr and
    // searched again only once pos has passed it.
    auto find_from = [&](char c, std::size_t from) {
        const std::size_t at = text.find(c, from);
        return at == std::string_view::npos ? size : at;
    };
    std::size_t pos = 0, next_lf = find_from('\n', 0), next_cr = find_from('\r', 0);
    // number counts every line, including skipped ones, so it is the file's own line index. For
    // example, "a.jpg | Hi\r\nb|x" gives "a.jpg"→("Hi",0) and "b"→("x",1).
    for (std::size_t number = 0; pos < size; ++number) {
        // A search is repeated only once pos has passed it. For example, in a file with no CR,
        // next_cr stays at size after the single first search.
        if (next_lf < pos) next_lf = find_from('\n', pos);
        if (next_cr < pos) next_cr = find_from('\r', pos);
        const std::size_t end = std::min(next_lf, next_cr);
        std::size_t next = end + 1;
        // CR followed by LF is one line end. A lone CR or a lone LF also ends a line.
        if (end < size && text[end] == '\r' && next < size && text[next] == '\n') ++next;
        const std::string_view line = text::strip(text.substr(pos, end - pos));
        // A terminator at the very end makes pos equal size and ends the loop, so no extra empty
        // line is counted.
        pos = next;
        const std::size_t bar = line.find('|');
        if (bar == std::string_view::npos) continue;  // also every empty line
        // A name left empty after trimming is still stored, under the empty key.
        result.insert_or_assign(std::string(text::strip(line.substr(0, bar))),
                                CaptionLine{std::string(text::strip(line.substr(bar + 1))), number});
    }
    return result;
}

FileCaptions load_captions_from_file(const std::filesystem::path& folder) {
    const auto text = read_file_if_present(folder / CAPTIONS_FILE_NAME);
    if (!text) return {};
    return parse_captions(*text);
}

const std::string* CaptionLookup::find(const std::string& file_name) const {
    // An exact name is answered at once, without comparing line numbers with composed-form
    // matches.
    if (const auto exact = captions_.find(file_name); exact != captions_.end()) return &exact->second.caption;
    // Builds the composed-form index once per lookup, even when several threads race to the first
    // miss. Only lines whose names change under NFC go in. When two lines compose alike, the later
    // one is kept.
    std::call_once(composed_once_, [this] {
        for (const auto& [name, line] : captions_) {
            if (is_ascii(name)) continue;
            std::string name_composed = composed(name);
            if (name_composed == name) continue;
            const auto [at, added] = by_composed_name_.try_emplace(std::move(name_composed), &line);
            if (!added && at->second->line < line.line) at->second = &line;
        }
    });
    // An ASCII name composes to itself, so once the exact lookup missed, only a decomposed line
    // could still match it.
    if (by_composed_name_.empty() && is_ascii(file_name)) return nullptr;
    const std::string name_composed = composed(file_name);
    const CaptionLine* latest = nullptr;
    if (name_composed != file_name) {
        if (const auto found = captions_.find(name_composed); found != captions_.end()) latest = &found->second;
    }
    if (const auto found = by_composed_name_.find(name_composed);
        found != by_composed_name_.end() && (!latest || latest->line < found->second->line)) {
        latest = found->second;
    }
    return latest ? &latest->caption : nullptr;
}

std::string get_caption(const std::string& filename, const std::string& caption_mode,
                        const FileCaptions* file_captions) {
    // An empty map stands in for a null pointer, so the lookup always has something to refer to. A
    // fresh lookup on each call rebuilds the composed index each time, which is why batches use
    // the other overload.
    static const FileCaptions none;
    return get_caption(filename, caption_mode, CaptionLookup(file_captions ? *file_captions : none));
}

std::string get_caption(const std::string& filename, const std::string& caption_mode,
                        const CaptionLookup& file_captions) {
    if (caption_mode == "none") return {};
    // An empty file caption, or no match, falls through to a generic caption.
    if (caption_mode == "file" && !file_captions.empty()) {
        const std::string* caption = file_captions.find(filename);
        if (caption && !caption->empty()) return *caption;
    }
    std::lock_guard lock(last_caption_mutex);
    std::vector<const std::string*> candidates;
    candidates.reserve(GENERIC_CAPTIONS.size());
    for (const auto& caption : GENERIC_CAPTIONS)
        if (caption != last_caption) candidates.push_back(&caption);
    // Each call excludes only the previous pick, so the same caption can come back after one other
    // caption. Candidates can never be empty while the list holds two or more distinct captions.
    std::uniform_int_distribution<std::size_t> pick(0, candidates.size() - 1);
    last_caption = *candidates[pick(generator())];
    return last_caption;
}

}  // namespace larkspire::captions

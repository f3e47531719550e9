/*
 * Tests captions: reading "name|caption" lines from captions.txt in a folder or from text, strict
 * UTF-8 decoding, error messages for missing and unreadable files, the stored generic list, and
 * `get_caption`. Each read case goes through both `load_captions_from_file` and `parse_captions`,
 * so the two must agree. `get_caption` is checked for its modes, for name matching across Unicode
 * forms, both with a `FileCaptions` pointer and with a prebuilt `CaptionLookup`, and for never
 * repeating the previous generic caption, choosing evenly and working from several threads.
 */
#include "core/captions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "tests/core/unprivileged.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using namespace larkspire::captions;
using larkspire::testsupport::TempDir;
using larkspire::testsupport::write_file;

namespace {

// Reduces parsed captions to an ordered name-to-caption map, so comparisons ignore container order
// and any other fields of a line.
std::map<std::string, std::string> sorted(const FileCaptions& captions) {
    std::map<std::string, std::string> out;
    for (const auto& [name, line] : captions) out.emplace(name, line.caption);
    return out;
}

// A caption counts as generic only if it equals an entry of `GENERIC_CAPTIONS`.
bool is_generic(const std::string& caption) {
    return std::find(GENERIC_CAPTIONS.begin(), GENERIC_CAPTIONS.end(), caption) !=
           GENERIC_CAPTIONS.end();
}

struct ReadCase {
    const char* name;
    std::string text;
    std::map<std::string, std::string> expected;
};

}  // namespace

// A line without '|' is skipped; the split is at the first '|' only; both sides are trimmed; a
// later line for the same name replaces the earlier one; and empty names and empty captions are
// kept. CR, LF and CR LF each end a line, and only a single leading byte-order mark is dropped.
TEST(CaptionsFile, ReadsLinesAsTheFormatSays) {
    const ReadCase cases[] = {
        {"example", "a.jpg|First\n\nno separator here\nb.jpg | Second | part\n",
         {{"a.jpg", "First"}, {"b.jpg", "Second | part"}}},
        {"later line wins", "a.jpg|Old\nb.jpg|B\na.jpg|New\n", {{"a.jpg", "New"}, {"b.jpg", "B"}}},
        {"empty caption kept", "c.jpg|\n", {{"c.jpg", ""}}},
        {"empty name", "|caption\n", {{"", "caption"}}},
        {"CR LF", "a.jpg|First\r\nb.jpg|Second\r\n", {{"a.jpg", "First"}, {"b.jpg", "Second"}}},
        {"lone CR, no end", "a.jpg|First\rb.jpg|Second", {{"a.jpg", "First"}, {"b.jpg", "Second"}}},
        {"mixed ends", "a|1\r\n\rb|2\n\r\nc|3\r", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        {"leading byte-order mark ignored", "\xEF\xBB\xBF" "a.jpg|First\nb.jpg|Second\n",
         {{"a.jpg", "First"}, {"b.jpg", "Second"}}},
        {"byte-order mark before CR LF lines", "\xEF\xBB\xBF" "a.jpg|First\r\n", {{"a.jpg", "First"}}},
        {"only one byte-order mark ignored", "\xEF\xBB\xBF\xEF\xBB\xBF" "a.jpg|First\n",
         {{"\xEF\xBB\xBF" "a.jpg", "First"}}},
        {"byte-order mark inside stays", "a.jpg|First\n\xEF\xBB\xBF" "b.jpg|Second\n",
         {{"a.jpg", "First"}, {"\xEF\xBB\xBF" "b.jpg", "Second"}}},
        {"Unicode white space trimmed",
         "\xC2\xA0\xE3\x80\x80 a.jpg\xE2\x80\x83|\t\xC2\x85" "Caption\xE2\x80\xA8\x0B\x0C\x1C\n",
         {{"a.jpg", "Caption"}}},
        {"zero-width space is no white space", "\xE2\x80\x8B" "a.jpg|x\xE2\x80\x8B\n",
         {{"\xE2\x80\x8B" "a.jpg", "x\xE2\x80\x8B"}}},
        {"non-ASCII, blanks and dots", "caf\xC3\xA9 au lait.v2.jpg|\xC3\x87" "a va \xF0\x9F\x98\x80\n",
         {{"caf\xC3\xA9 au lait.v2.jpg", "\xC3\x87" "a va \xF0\x9F\x98\x80"}}},
        {"blank lines only", "  \n\t\r\n\n", {}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.path() / "captions.txt", c.text);
        EXPECT_EQ(sorted(load_captions_from_file(dir.path())), c.expected);
        EXPECT_EQ(sorted(parse_captions(c.text)), c.expected);
    }
}

// Decoding covers the whole text: a bad byte in a line that would be skipped still throws
// `DecodeError`.
TEST(CaptionsFile, InvalidUtf8Raises) {
    const std::pair<const char*, std::string> cases[] = {
        {"stray byte", "a.jpg|caf\xE9\n"},
        {"lone continuation", "\x80"},
        {"truncated at the end", "a.jpg|ok\nb.jpg|\xC3"},
        {"overlong", "a.jpg|\xC0\xAF\n"},
        {"overlong three bytes", "a.jpg|\xE0\x80\xAF\n"},
        {"surrogate", "a.jpg|\xED\xA0\x80\n"},
        {"above U+10FFFF", "a.jpg|\xF4\x90\x80\x80\n"},
        {"bad continuation", "a.jpg|\xE2\x82" "A\n"},
        {"in a line that would be skipped", "a.jpg|fine\nno separator \xFF\n"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        TempDir dir;
        write_file(dir.path() / "captions.txt", text);
        EXPECT_THROW(load_captions_from_file(dir.path()), DecodeError);
    }
}

// A missing file, a missing folder and a symlink to a missing file all read as no captions.
TEST(CaptionsFile, MissingFileGivesNothingAndEveryReadIsFresh) {
    TempDir dir;
    EXPECT_TRUE(load_captions_from_file(dir.path()).empty());
    EXPECT_TRUE(load_captions_from_file(dir.path() / "no such folder").empty());
    fs::create_symlink(dir.path() / "gone.txt", dir.path() / "captions.txt");
    EXPECT_TRUE(load_captions_from_file(dir.path()).empty());

    // Writing through the link's target changes the next result, so each call reads the file
    // again.
    write_file(dir.path() / "gone.txt", "a.jpg|One\n");
    EXPECT_EQ(load_captions_from_file(dir.path()).at("a.jpg").caption, "One");
    write_file(dir.path() / "gone.txt", "a.jpg|Two\n");
    EXPECT_EQ(load_captions_from_file(dir.path()).at("a.jpg").caption, "Two");
}

// A folder named captions.txt cannot be read as a file and throws `fs::filesystem_error`.
TEST(CaptionsFile, UnreadableFileRaises) {
    TempDir dir;
    fs::create_directories(dir.path() / "folder" / "captions.txt");
    EXPECT_THROW(load_captions_from_file(dir.path() / "folder"), fs::filesystem_error);

    // The folders keep traversal rights while the file itself gets no permission bits. The denial
    // is checked through `denied_unprivileged`, since a file with no bits stays readable to a
    // privileged user.
    fs::permissions(dir.path(), fs::perms(0755));
    write_file(dir.path() / "locked" / "captions.txt", "a.jpg|x\n");
    fs::permissions(dir.path() / "locked", fs::perms(0755));
    fs::permissions(dir.path() / "locked" / "captions.txt", fs::perms::none);
    const auto folder = dir.path() / "locked";
    EXPECT_TRUE(larkspire::testsupport::denied_unprivileged([&] { load_captions_from_file(folder); }));
}

// The message is the plain reason, then ": cannot read the captions file", then the file's full
// path.
TEST(CaptionsFile, AnUnreadableFileSaysWhatAndWhyInPlainWords) {
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    fs::create_directories(dir.path() / "folder" / "captions.txt");
    write_file(dir.path() / "locked" / "captions.txt", "a.jpg|x\n");
    fs::permissions(dir.path() / "locked", fs::perms(0755));
    fs::permissions(dir.path() / "locked" / "captions.txt", fs::perms::none);
    struct Case {
        const char* folder;
        const char* reason;
    };
    const Case cases[] = {
        {"folder", "It is a folder"},
        {"locked", "Permission denied"},
    };
    for (const Case& c : cases) {
        const fs::path folder = dir.path() / c.folder;
        const std::string expected =
            std::string(c.reason) + ": cannot read the captions file " + (folder / "captions.txt").string();
        // The check passes only when `filesystem_error` is thrown with exactly the expected text;
        // a load that succeeds returns false.
        EXPECT_TRUE(larkspire::testsupport::run_unprivileged([&] {
            try {
                load_captions_from_file(folder);
            } catch (const fs::filesystem_error& e) {
                return e.what() == expected;
            }
            return false;
        })) << expected;
    }
}

// Exactly 114 entries, all distinct, with fixed texts at the sampled indices.
TEST(GenericCaptions, AreTheStoredTexts) {
    ASSERT_EQ(GENERIC_CAPTIONS.size(), 114u);
    EXPECT_EQ(std::set<std::string>(GENERIC_CAPTIONS.begin(), GENERIC_CAPTIONS.end()).size(), 114u);
    const std::pair<std::size_t, const char*> samples[] = {
        {0, "I can't even"},
        {18, "If you know, you know"},
        {68, "Me, myself, and Wi-Fi"},
        {96, "Midweek check-in: how's everyone doing?"},
        {113, "Here we go again"},
    };
    for (const auto& [index, text] : samples) EXPECT_EQ(GENERIC_CAPTIONS[index], text) << index;
    for (const auto& caption : GENERIC_CAPTIONS) {
        EXPECT_FALSE(caption.empty());
        // No entry is empty or holds '|', a newline, braces or '%'. A '|' or a newline would break
        // a captions line.
        EXPECT_EQ(caption.find_first_of("|{}%\n"), std::string::npos) << caption;
    }
}

// Modes match exactly and in lowercase. "none" gives an empty caption; "file" gives the file's
// caption when the name matches exactly and the caption is not empty, and a generic caption
// otherwise, including with no captions at all. Any other mode, "auto" and wrong case included,
// gives a generic caption.
TEST(GetCaption, FollowsTheMode) {
    const FileCaptions file = parse_captions("a.jpg|From file\nIMG_1.JPG|Upper\nc.jpg|\n");
    const FileCaptions empty;
    struct Case {
        const char* file_name;
        const char* mode;
        const FileCaptions* captions;
        const char* expected;  // nullptr: a generic caption
    };
    const Case cases[] = {
        {"a.jpg", "none", &file, ""},
        {"a.jpg", "none", nullptr, ""},
        {"a.jpg", "file", &file, "From file"},
        {"img_1.jpg", "file", &file, nullptr},
        {"c.jpg", "file", &file, nullptr},
        {"b.jpg", "file", &file, nullptr},
        {"a.jpg", "file", nullptr, nullptr},
        {"a.jpg", "file", &empty, nullptr},
        {"a.jpg", "auto", &file, nullptr},
        {"a.jpg", "", &file, nullptr},
        {"a.jpg", "File", &file, nullptr},
        {"a.jpg", "NONE", &file, nullptr},
        {"a.jpg", "Auto", nullptr, nullptr},
        {"a.jpg", "random", &file, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file_name) + " / " + c.mode);
        const std::string caption = get_caption(c.file_name, c.mode, c.captions);
        if (c.expected)
            EXPECT_EQ(caption, c.expected);
        else
            EXPECT_TRUE(is_generic(caption)) << caption;
    }
}

// Mode "file" finds a file's line whichever Unicode form (composed or decomposed) the file name
// and the line use; an exact name comes first.
TEST(GetCaption, NamesMatchByTheirComposedForm) {
    // The composed and decomposed spellings of the same name must find the same line.
    const std::string cafe_composed = "caf\u00e9.jpg", cafe_decomposed = "cafe\u0301.jpg";
    const std::string kelvin = "\u212a.jpg";  // KELVIN SIGN, composed to "K"
    const FileCaptions file = parse_captions(cafe_composed + "|Bonjour\ncre\u0300me.jpg|Br\u00fbl\u00e9e\n" +
                                             kelvin + "|Cold\n\u00e0.jpg|Composed\na\u0300.jpg|Decomposed\n");
    const std::pair<std::string, std::string> cases[] = {
        {cafe_composed, "Bonjour"}, {cafe_decomposed, "Bonjour"}, {"cr\u00e8me.jpg", "Br\u00fbl\u00e9e"},
        {"K.jpg", "Cold"},          {"\u00e0.jpg", "Composed"},   {"a\u0300.jpg", "Decomposed"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(get_caption(name, "file", &file), expected) << name;
        // The same lookups through a `CaptionLookup` built once from the captions, passed in place
        // of the pointer.
        const CaptionLookup lookup(file);
        EXPECT_EQ(get_caption(name, "file", lookup), expected) << name;
    }
    // Dropping the accent is not a match, so the file gets a generic caption.
    EXPECT_TRUE(is_generic(get_caption("cafe.jpg", "file", &file)));
}

// Of two lines whose names are spelt in two forms that are not composed, a file named in the
// composed form gets the later line's caption, whichever spelling comes first; so it does when
// one of the two lines is spelt composed. Each file holds many such names, as the order in which
// a hash map keeps them varies with their number.
TEST(GetCaption, TheLaterOfTwoSpellingsOfANameWins) {
    // Two spellings of one name and its composed form.
    struct Spellings {
        const char* name;
        std::string composed, first, second;
    };
    const Spellings cases[] = {
        {"dot below and circumflex, either order", "\u1ec7", "e\u0323\u0302", "e\u0302\u0323"},
        {"partly composed, either part", "\u1ec7", "\u00ea\u0323", "\u1eb9\u0302"},
        {"angstrom sign and ring above", "\u00c5", "\u212b", "A\u030a"},
        {"Hangul syllable and trailing jamo", "\ud55c", "\u1112\u1161\u11ab", "\ud558\u11ab"},
        {"composed line and decomposed line", "\u1ec7", "\u1ec7", "e\u0323\u0302"},
    };
    // A hundred names per file, so the hash map's order of keeping them varies.
    constexpr int NAMES = 100;
    const auto name = [](int i, const std::string& spelling) { return "n" + std::to_string(i) + spelling + ".jpg"; };
    for (const Spellings& c : cases) {
        // Each pair of spellings is run in both orders, so winning depends on line order, not on
        // spelling.
        for (const auto& [earlier, later] : {std::pair(c.first, c.second), std::pair(c.second, c.first)}) {
            SCOPED_TRACE(std::string(c.name) + (earlier == c.first ? "" : ", reversed"));
            std::string text;
            for (int i = 0; i < NAMES; ++i) {
                const std::string n = std::to_string(i);
                text += name(i, earlier) + "|Earlier " + n + "\n" + name(i, later) + "|Later " + n + "\n";
            }
            TempDir dir;
            write_file(dir.path() / "captions.txt", text);
            const FileCaptions file = load_captions_from_file(dir.path());
            // The two spellings differ as bytes, so all 200 lines are kept as separate entries.
            ASSERT_EQ(file.size(), 2u * NAMES);
            const CaptionLookup lookup(file);
            // the composed form, or a third spelling when one line is spelt composed
            const std::string asked = earlier == c.composed || later == c.composed ? "e\u0302\u0323" : c.composed;
            int earlier_won = 0;
            for (int i = 0; i < NAMES; ++i) {
                // Counts names whose caption is not the later line's.
                earlier_won += get_caption(name(i, asked), "file", lookup) != "Later " + std::to_string(i);
            }
            EXPECT_EQ(earlier_won, 0);
        }
    }
}

// Over 20000 calls, no generic caption equals the one just before it.
TEST(GetCaption, NeverRepeatsTheLastGenericCaption) {
    const FileCaptions file = parse_captions("a.jpg|From file\nc.jpg|\n");
    std::string previous;
    for (int i = 0; i < 20000; ++i) {
        // File captions and "none" in between do not reset the last generic caption.
        if (i % 3 == 1) {
            EXPECT_EQ(get_caption("a.jpg", "file", &file), "From file");
        }
        if (i % 5 == 2) {
            EXPECT_EQ(get_caption("a.jpg", "none", &file), "");
        }
        // "auto" and "file" alternate for c.jpg, whose caption is empty, so both draw generic
        // captions; the no-repeat rule holds across the two modes.
        const char* mode = i % 2 ? "auto" : "file";
        const std::string caption = get_caption("c.jpg", mode, &file);
        ASSERT_TRUE(is_generic(caption));
        ASSERT_NE(caption, previous) << "call " << i;
        previous = caption;
    }
}

// 114000 draws give about 1000 per caption. Every caption must appear, and each count must stay
// between 750 and 1250.
TEST(GetCaption, ChoosesUniformly) {
    std::map<std::string, int> counts;
    const int draws = 114 * 1000;
    for (int i = 0; i < draws; ++i) ++counts[get_caption("x.jpg", "auto")];
    ASSERT_EQ(counts.size(), GENERIC_CAPTIONS.size());
    for (const auto& [caption, count] : counts) {
        EXPECT_GT(count, 750) << caption;  // about 1000 each; 8 standard deviations of slack
        EXPECT_LT(count, 1250) << caption;
    }
}

// Eight threads make 5000 calls each; an atomic counter collects non-generic results without a
// data race.
TEST(GetCaption, IsSafeFromSeveralThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i)
                if (!is_generic(get_caption("x.jpg", "auto"))) ++bad;
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(bad, 0);
}

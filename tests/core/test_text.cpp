#include <gtest/gtest.h>

#include "core/text.h"

using namespace larkspire;

TEST(Text, ReplaceAllNeverSearchesWhatItInserted) {
    struct Case {
        std::string text, from, to, expected;
    };
    const Case cases[] = {
        {"token=abc; again abc", "abc", "***", "token=***; again ***"},
        {"a*b", "*", "***", "a***b"},  // the replacement holds the searched text
        {"aaa", "a", "aa", "aaaaaa"},
        {"unchanged", "", "x", "unchanged"},  // nothing to search for
        {"", "x", "y", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(text::replace_all(c.text, c.from, c.to), c.expected) << c.text;
}

TEST(Text, StripAndFirstCharsCountCodePoints) {
    EXPECT_EQ(text::strip("\u00a0 \u3000caf\u00e9\t\u2029"), "caf\u00e9");
    EXPECT_EQ(text::strip("\u200bkept\u200b"), "\u200bkept\u200b");  // zero-width space is no white space
    EXPECT_EQ(text::first_chars("\u00e9t\u00e9 \U0001F600!", 4), "\u00e9t\u00e9 ");
    EXPECT_EQ(text::first_chars("short", 10), "short");
}

TEST(Text, PercentRoundsHalvesToEven) {
    EXPECT_EQ(text::percent_text(0.125), "12%");
    EXPECT_EQ(text::percent_text(0.375), "38%");
    EXPECT_EQ(text::percent_text(2.0 / 3.0), "67%");
    EXPECT_EQ(text::percent_text(0.0), "0%");
    EXPECT_EQ(text::percent_text(1.0), "100%");
}

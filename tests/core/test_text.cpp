#include <climits>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "core/text.h"

using namespace larkspire;

namespace larkspire::text {
static void PrintTo(const WholeNumber& number, std::ostream* out) {
    *out << (number.negative ? "-" : "") << number.digits;
}
}  // namespace larkspire::text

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

TEST(Text, AsciiLowerLeavesEveryOtherByte) {
    EXPECT_EQ(text::ascii_lower("ISO-8859-1 .JPG HTTPS://"), "iso-8859-1 .jpg https://");
    EXPECT_EQ(text::ascii_lower("\u00c9T\u00c9 \u0130"), "\u00c9t\u00c9 \u0130");  // UTF-8 bytes untouched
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
    EXPECT_EQ(text::percent_text(1.0 / 3.0), "33%");
    EXPECT_EQ(text::percent_text(2.0 / 3.0), "67%");
    EXPECT_EQ(text::percent_text(0.0), "0%");
    EXPECT_EQ(text::percent_text(1.0), "100%");
}

TEST(Text, CharCountCountsCodePoints) {
    EXPECT_EQ(text::char_count(""), 0u);
    EXPECT_EQ(text::char_count("\u00e9t\u00e9 \U0001F600!"), 6u);
    const std::string name = "Caf\u00e9 \u00e0 la \U0001F600 Sunny Side Bakery";
    EXPECT_EQ(text::char_count(text::first_chars(name, 20)), 20u);
}

// Whole numbers are read as Python's int() reads text: one reader for every field that holds one.
TEST(Text, WholeNumbersAsTyped) {
    using text::WholeNumber;
    const std::pair<const char*, std::optional<WholeNumber>> cases[] = {
        {"200", 200},
        {" 42 ", 42},
        {"+42", 42},
        {"-5", -5},
        {"0", 0},
        {"-0", 0},
        {"007", 7},
        {"1_000", 1000},
        {"1_0_0", 100},
        {"\t7\n", 7},
        {"\u00a0\u30008\u2029", 8},  // Unicode white space
        {"\v\f8\u0085", 8},
        {"\u0664\u0662", 42},  // Arabic-Indic digits
        {"\uff11\uff10", 10},  // full-width digits
        {"\u0661_\u0660\u0660\u0660", 1000},
        {"99999999999999999999", WholeNumber(false, "99999999999999999999")},
        {"4.5", std::nullopt},
        {"1,000", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"1e3", std::nullopt},
        {"1__000", std::nullopt},
        {"_1", std::nullopt},
        {"1_", std::nullopt},
        {"+_1", std::nullopt},
        {"+", std::nullopt},
        {"--1", std::nullopt},
        {"- 1", std::nullopt},
        {"4 2", std::nullopt},
        {"0x10", std::nullopt},
        {"\u00b2", std::nullopt},    // superscript two: a digit, not a decimal one
        {"\u2164", std::nullopt},    // Roman numeral five
        {"\u200b1", std::nullopt},   // zero-width space is no white space
        {"\xc0\xb1", std::nullopt},  // "1" in an overlong (invalid) UTF-8 form
        {"1\xff", std::nullopt},
        // white space to str.strip(), not to int()
        {"8\x1f", std::nullopt},
        {"\0348", std::nullopt},
        {" \0358 ", std::nullopt},
        {"8\x1e\n", std::nullopt},
    };
    for (const auto& [typed, expected] : cases) EXPECT_EQ(text::parse_whole_number(typed), expected) << typed;
}

TEST(Text, WholeNumbersClampAtAnySize) {
    const auto clamped = [](const char* typed) { return text::parse_whole_number(typed)->clamped(1, 1000); };
    EXPECT_EQ(clamped("0"), 1);
    EXPECT_EQ(clamped("-5"), 1);
    EXPECT_EQ(clamped("42"), 42);
    EXPECT_EQ(clamped("5000"), 1000);
    EXPECT_EQ(clamped("99999999999999999999"), 1000);
    EXPECT_EQ(clamped("-99999999999999999999"), 1);
    EXPECT_EQ(text::WholeNumber(LLONG_MIN).clamped(LLONG_MIN, LLONG_MAX), LLONG_MIN);
    EXPECT_EQ(text::WholeNumber(LLONG_MAX).clamped(LLONG_MIN, LLONG_MAX), LLONG_MAX);
}

// A date field is not a whole number: a fixed count of ASCII digits and nothing else.
TEST(Text, DateFieldDigits) {
    struct Case {
        const char* typed;
        std::size_t min, max;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"2025", 4, 4, 2025}, {"0001", 4, 4, 1},   {"3", 1, 2, 3},       {"03", 1, 2, 3},
        {"202", 4, 4, {}},    {"20250", 4, 4, {}}, {"", 1, 2, {}},       {"+3", 1, 2, {}},
        {" 3", 1, 2, {}},     {"1_0", 1, 3, {}},   {"\u0663", 1, 2, {}}, {"3 ", 1, 2, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(text::parse_digits(c.typed, c.min, c.max), c.expected) << c.typed;
    // Any width: whatever fits an int, nothing beyond.
    const Case wide[] = {
        {"2147483647", 1, 10, INT_MAX}, {"0000000000002025", 1, 16, 2025},   {"2147483648", 1, 10, {}},
        {"4294967297", 10, 10, {}},     {"99999999999999999999", 1, 20, {}},
    };
    for (const Case& c : wide) EXPECT_EQ(text::parse_digits(c.typed, c.min, c.max), c.expected) << c.typed;
}

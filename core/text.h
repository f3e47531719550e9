// Unicode-aware helpers for UTF-8 text.
#pragma once

#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace larkspire::text {

// White space as Unicode defines it (the characters that str.isspace-style trimming removes).
bool is_space(char32_t c);

// text without Unicode white space at either end.
std::string_view strip(std::string_view text);

// The first n code points of UTF-8 text (a stray byte counts as one).
std::string first_chars(std::string_view text, std::size_t n);

// The number of code points of UTF-8 text, counted as first_chars counts them.
std::size_t char_count(std::string_view text);

// A fraction (0 to 1) as a whole percentage with "%", an exact half going to the even neighbour:
// 0.125 -> "12%", 0.375 -> "38%".
std::string percent_text(double fraction);

// ASCII classes and cases, whatever the locale (the C library's classes follow it).
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_alnum(char c) { return is_ascii_digit(c) || is_ascii_letter(c); }
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// text with its ASCII letters in lower case; every other byte as it is.
std::string ascii_lower(std::string_view text);

// text with every occurrence of `from` replaced by `to`, left to right; replaced text is not
// searched again.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

// A whole number of any length, compared by value.
struct WholeNumber {
    bool negative = false;     // never for zero
    std::string digits = "0";  // ASCII decimal digits, without leading zeros

    WholeNumber(long long value = 0);                     // implicit: a version reads as {1, 0, 0}
    WholeNumber(bool negative, std::string_view digits);  // drops leading zeros

    // The value, or low / high when it lies below / above them.
    long long clamped(long long low, long long high) const;

    std::strong_ordering operator<=>(const WholeNumber& other) const;
    bool operator==(const WholeNumber& other) const = default;
};

// Text read as a whole number, as Python's int() reads text: white space at either end (not the
// separators U+001C to U+001F), an optional leading "+" or "-", then decimal digits (of any
// script) with single underscores between digits. Nothing for anything else: empty text, a
// decimal point, an exponent, thousands commas. "1_000" is 1000.
std::optional<WholeNumber> parse_whole_number(std::string_view text);

// A numeric field of a date pattern ("%Y", "%m", "%d"): min_digits to max_digits ASCII digits
// and nothing else (no sign, no white space, no underscore). Nothing for a value beyond int,
// whatever the width.
std::optional<int> parse_digits(std::string_view text, std::size_t min_digits, std::size_t max_digits);

}  // namespace larkspire::text

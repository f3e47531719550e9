// Unicode-aware helpers for UTF-8 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace larkspire::text {

// White space as Unicode defines it (the characters that str.isspace-style trimming removes).
bool is_space(char32_t c);

// text without Unicode white space at either end.
std::string_view strip(std::string_view text);

// The first n code points of UTF-8 text (a stray byte counts as one).
std::string first_chars(std::string_view text, std::size_t n);

// A fraction (0 to 1) as a whole percentage with "%", an exact half going to the even neighbour:
// 0.125 -> "12%", 0.375 -> "38%".
std::string percent_text(double fraction);

// text with every occurrence of `from` replaced by `to`, left to right; replaced text is not
// searched again.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

}  // namespace larkspire::text

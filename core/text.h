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

}  // namespace larkspire::text

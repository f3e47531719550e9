// Small text helpers shared by the scrapers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace larkspire::scraper_text {

// Removes Unicode white space at both ends of UTF-8 text.
std::string strip(std::string_view text);

// The first n code points of UTF-8 text.
std::string first_chars(std::string_view text, std::size_t n);

}  // namespace larkspire::scraper_text

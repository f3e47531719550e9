#include "core/text.h"

#include <cmath>

namespace larkspire::text {

namespace {

// Length of the white-space character at the start of text, 0 when there is none.
std::size_t space_at_front(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    if (text.empty()) return 0;
    if (s[0] < 0x80) return is_space(s[0]) ? 1 : 0;
    if (text.size() >= 2 && s[0] == 0xC2) return is_space(s[1]) ? 2 : 0;  // U+0085, U+00A0
    if (text.size() >= 3 && (s[0] == 0xE1 || s[0] == 0xE2 || s[0] == 0xE3)) {
        const char32_t c = (char32_t(s[0] & 0x0F) << 12) | (char32_t(s[1] & 0x3F) << 6) |
                           char32_t(s[2] & 0x3F);
        return is_space(c) ? 3 : 0;
    }
    return 0;
}

// Length of the white-space character at the end of text, 0 when there is none.
std::size_t space_at_back(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    if (n == 0) return 0;
    if (s[n - 1] < 0x80) return is_space(s[n - 1]) ? 1 : 0;
    if (n >= 2 && s[n - 2] == 0xC2) return is_space(s[n - 1]) ? 2 : 0;
    if (n >= 3) return space_at_front(text.substr(n - 3)) == 3 ? 3 : 0;
    return 0;
}

}  // namespace

bool is_space(char32_t c) {
    if (c <= 0x20) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
    if (c < 0x85) return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view strip(std::string_view text) {
    while (std::size_t n = space_at_front(text)) text.remove_prefix(n);
    while (std::size_t n = space_at_back(text)) text.remove_suffix(n);
    return text;
}

std::string first_chars(std::string_view text, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (count == n) return std::string(text.substr(0, i));
            ++count;
        }
    }
    return std::string(text);
}

std::string percent_text(double fraction) {
    return std::to_string(static_cast<long long>(std::nearbyint(fraction * 100.0))) + "%";
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

}  // namespace larkspire::text

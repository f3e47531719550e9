/*
 * Trims and truncates UTF-8 text one code point at a time. Both helpers step through decode, which
 * never reads past the end and treats a malformed lead byte as a single byte, so every cut falls
 * on a boundary as decode sees it.
 */
#include "scrapers/text.h"

namespace larkspire::scraper_text {

namespace {

// Decodes the code point at text[i] and returns its length in bytes (1 for a stray byte).
std::size_t decode(std::string_view text, std::size_t i, char32_t& cp) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte picks the length: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4. Any
    // other byte counts as 1.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (i + len > text.size()) len = 1;
    if (len == 1) {
        cp = c;
        return 1;
    }
    // 0x7F >> len keeps the lead byte's payload bits. Example: for len 3 the mask is 0x0F, so lead
    // byte 0xE2 contributes 2.
    cp = c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return len;
}

bool is_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85 || cp == 0xA0 ||
           cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
           cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

}  // namespace

std::string strip(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool any = false;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = decode(text, i, cp);
        // end follows each non-space code point, so outer space drops while inner space stays.
        // All-space text gives an empty string.
        if (!is_space(cp)) {
            if (!any) begin = i;
            any = true;
            end = i + len;
        }
        i += len;
    }
    return any ? std::string(text.substr(begin, end - begin)) : std::string();
}

std::string first_chars(std::string_view text, std::size_t n) {
    std::size_t i = 0;
    // Example: "héllo" with n 2 stops after "h" and the two-byte "é", returning the first 3 bytes.
    for (std::size_t count = 0; i < text.size() && count < n; ++count) {
        char32_t cp = 0;
        i += decode(text, i, cp);
    }
    return std::string(text.substr(0, i));
}

}  // namespace larkspire::scraper_text

#include "core/text.h"

#include <cmath>
#include <limits>
#include <string>

#include <QChar>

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

// The code point that starts at text[i], advancing i past it; a byte that starts no valid
// sequence reads as U+FFFD and is passed alone.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return text[i++];
    const std::size_t length = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};  // shorter forms are invalid
    char32_t c = lead & (0x7F >> length);
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
        valid = (byte(i + k) & 0xC0) == 0x80;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    if (!valid || c < smallest[length] || c > 0x10FFFF) {
        ++i;
        return 0xFFFD;
    }
    i += length;
    return c;
}

// The value of a decimal digit of any script (Unicode category Nd), -1 for anything else.
int digit_value(char32_t c) {
    if (c < 0x80) return is_ascii_digit(static_cast<char>(c)) ? static_cast<int>(c - '0') : -1;
    if (QChar::category(c) != QChar::Number_DecimalDigit) return -1;
    return QChar::digitValue(c);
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

std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

std::string percent_text(double fraction) {
    return std::to_string(static_cast<long long>(std::nearbyint(fraction * 100.0))) + "%";
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = ascii_lower(c);
    }
    return out;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    // built in one pass: replacing in place would move the rest of the text at each match
    std::string out;
    std::size_t start = 0;
    for (auto pos = text.find(from); pos != std::string_view::npos; pos = text.find(from, start)) {
        out.append(text.substr(start, pos - start));
        out.append(to);
        start = pos + from.size();
    }
    out.append(text.substr(start));
    return out;
}

WholeNumber::WholeNumber(long long value)
    : negative(value < 0),
      digits(std::to_string(value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                      : static_cast<unsigned long long>(value))) {}

WholeNumber::WholeNumber(bool negative, std::string_view digits) {
    const auto first = digits.find_first_not_of('0');
    if (first == std::string_view::npos) return;  // zero, never negative
    this->negative = negative;
    this->digits = digits.substr(first);
}

long long WholeNumber::clamped(long long low, long long high) const {
    if (*this < WholeNumber(low)) return low;
    if (*this > WholeNumber(high)) return high;
    return std::stoll((negative ? "-" : "") + digits);
}

std::strong_ordering WholeNumber::operator<=>(const WholeNumber& other) const {
    if (negative != other.negative)
        return negative ? std::strong_ordering::less : std::strong_ordering::greater;
    // Without leading zeros the longer number is the larger; same length: digit by digit.
    const std::strong_ordering magnitude = digits.size() != other.digits.size()
                                               ? digits.size() <=> other.digits.size()
                                               : digits.compare(other.digits) <=> 0;
    return negative ? 0 <=> magnitude : magnitude;
}

std::optional<WholeNumber> parse_whole_number(std::string_view text) {
    // The separators U+001C to U+001F are white space to strip() but not to int(); nor are they
    // digits, so int() refuses them wherever they stand.
    if (text.find_first_of("\x1c\x1d\x1e\x1f") != std::string_view::npos) return std::nullopt;
    text = strip(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::string digits;
    bool after_digit = false;  // an underscore needs a digit on each side
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '_') {
            if (!after_digit) return std::nullopt;
            after_digit = false;
            ++i;
            continue;
        }
        const int value = digit_value(next_code_point(text, i));
        if (value < 0) return std::nullopt;
        digits += static_cast<char>('0' + value);
        after_digit = true;
    }
    if (!after_digit) return std::nullopt;
    return WholeNumber(negative, digits);
}

std::optional<int> parse_digits(std::string_view text, std::size_t min_digits, std::size_t max_digits) {
    if (text.size() < min_digits || text.size() > max_digits) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (!is_ascii_digit(c)) return std::nullopt;
        const int digit = c - '0';
        if (value > (std::numeric_limits<int>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace larkspire::text

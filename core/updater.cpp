#include "core/updater.h"

#include <string_view>

#include "core/config.h"
#include "core/http.h"
#include "core/json_text.h"
#include "core/text.h"

namespace larkspire::updater {

namespace {

constexpr double kVersionTimeout = 5;
const Version kUnreadable{0, 0, 0};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A base-10 whole number with optional (Unicode) white space around it, a leading sign and
// single underscores between digits.
std::optional<VersionPart> read_number(std::string_view part) {
    part = text::strip(part);
    bool negative = false;
    if (!part.empty() && (part.front() == '+' || part.front() == '-')) {
        negative = part.front() == '-';
        part.remove_prefix(1);
    }
    std::string digits;
    for (std::size_t i = 0; i < part.size(); ++i) {
        const char c = part[i];
        if (is_digit(c)) {
            digits += c;
        } else if (c == '_' && i > 0 && is_digit(part[i - 1]) && i + 1 < part.size() &&
                   is_digit(part[i + 1])) {
            continue;
        } else {
            return std::nullopt;
        }
    }
    if (digits.empty()) return std::nullopt;
    return VersionPart(negative, digits);
}

// The key's value in text form when present, else the default.
std::optional<std::string> read_text(const nlohmann::json& answer, const char* key,
                                     const std::string& fallback) {
    const auto it = answer.find(key);
    return it == answer.end() ? std::optional<std::string>(fallback) : json_text_or_null(*it);
}

nlohmann::json read_value(const nlohmann::json& answer, const char* key, const char* fallback) {
    const auto it = answer.find(key);
    return it == answer.end() ? nlohmann::json(fallback) : *it;
}

Version parse_text(std::string_view version_str) {
    const std::string_view text = text::strip(version_str);
    Version parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        const auto part = read_number(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (!part) return kUnreadable;
        parts.push_back(*part);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

}  // namespace

VersionPart::VersionPart(long long value)
    : negative(value < 0),
      digits(std::to_string(value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                      : static_cast<unsigned long long>(value))) {}

VersionPart::VersionPart(bool negative, std::string_view digits) {
    const auto first = digits.find_first_not_of('0');
    if (first == std::string_view::npos) return;  // zero, never negative
    this->negative = negative;
    this->digits = digits.substr(first);
}

std::strong_ordering VersionPart::operator<=>(const VersionPart& other) const {
    if (negative != other.negative)
        return negative ? std::strong_ordering::less : std::strong_ordering::greater;
    // Without leading zeros the longer number is the larger; same length: digit by digit.
    const std::strong_ordering magnitude = digits.size() != other.digits.size()
                                               ? digits.size() <=> other.digits.size()
                                               : digits.compare(other.digits) <=> 0;
    return negative ? 0 <=> magnitude : magnitude;
}

Version _parse_version(const nlohmann::json& version_str) {
    if (!version_str.is_string()) return kUnreadable;
    return parse_text(version_str.get_ref<const std::string&>());
}

std::optional<UpdateInfo> check_for_updates() {
    try {
        http::Request request;
        request.url = endpoints().backend_url + "/version";
        request.timeout_seconds = kVersionTimeout;
        request.follow_redirects = true;  // a moved backend keeps working
        const auto response = http::send(request);
        response.raise_for_status();
        const auto answer = response.json();
        if (!answer.is_object()) return std::nullopt;

        const nlohmann::json latest = read_value(answer, "latest_version", APP_VERSION);
        const nlohmann::json lowest = read_value(answer, "min_version", "1.0.0");
        UpdateInfo info;
        info.latest_version = json_text_or_null(latest);
        info.message = read_text(answer, "message", "");
        info.download_url = read_text(answer, "download_url", endpoints().download_url);

        const auto current = _parse_version(APP_VERSION);
        info.update_available = _parse_version(latest) > current;
        info.force_update = current < _parse_version(lowest);
        return info;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace larkspire::updater

/*
 * Asks the backend's /version endpoint over HTTPS and turns its JSON object into an UpdateInfo.
 * Versions are compared after dotted text is parsed into sequences of whole numbers. An absent key
 * takes a default: the app's own version, "1.0.0", an empty message or the configured download
 * link. Any failure yields nothing.
 */
#include "core/updater.h"

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/http.h"
#include "core/json_text.h"
#include "core/text.h"

namespace larkspire::updater {

namespace {

// Seconds, for request.timeout_seconds.
constexpr double VERSION_TIMEOUT = 5;
const Version UNREADABLE{0, 0, 0};

// The key's value in text form when present, else the default.
std::optional<std::string> read_text(const nlohmann::json& answer, const char* key,
                                     const std::string& fallback) {
    const auto it = answer.find(key);
    // An absent key yields the fallback, while a present key goes through json_text_or_null, so
    // the two cases are told apart here.
    return it == answer.end() ? std::optional<std::string>(fallback) : json_text_or_null(*it);
}

nlohmann::json read_value(const nlohmann::json& answer, const char* key, const char* fallback) {
    const auto it = answer.find(key);
    return it == answer.end() ? nlohmann::json(fallback) : *it;
}

// Splits on "." and reads each part with parse_whole_number. "1.2.10" gives {1, 2, 10}, while
// "1..2" and "1.2a" give UNREADABLE, because an empty or non-numeric part fails.
Version parse_text(std::string_view version_str) {
    const std::string_view dotted = text::strip(version_str);
    Version parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = dotted.find('.', start);
        const auto part =
            text::parse_whole_number(dotted.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (!part) return UNREADABLE;
        parts.push_back(*part);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

}  // namespace

Version _parse_version(const nlohmann::json& version_str) {
    // A number, null or other non-text value reads as UNREADABLE instead of throwing.
    if (!version_str.is_string()) return UNREADABLE;
    return parse_text(version_str.get_ref<const std::string&>());
}

std::optional<UpdateInfo> check_for_updates() {
    try {
        http::Request request;
        request.url = endpoints().backend_url + "/version";
        request.timeout_seconds = VERSION_TIMEOUT;
        request.follow_redirects = true;  // a moved backend keeps working
        request.https_only = true;        // an answer over plain http could name any download
        const auto response = http::send(request);
        response.raise_for_status();
        const auto answer = response.json();
        if (!answer.is_object()) return std::nullopt;

        // The raw JSON value is kept so that _parse_version can judge a non-text value.
        const nlohmann::json latest = read_value(answer, "latest_version", APP_VERSION);
        const nlohmann::json lowest = read_value(answer, "min_version", "1.0.0");
        UpdateInfo info;
        info.latest_version = json_text_or_null(latest);
        info.message = read_text(answer, "message", "");
        info.download_url = read_text(answer, "download_url", endpoints().download_url);

        const auto current = _parse_version(APP_VERSION);
        // Comparison goes part by part, by value: {1, 10, 0} > {1, 9, 0}, and {1, 2, 0} > {1, 2},
        // because a prefix is the smaller.
        info.update_available = _parse_version(latest) > current;
        info.force_update = current < _parse_version(lowest);
        return info;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace larkspire::updater

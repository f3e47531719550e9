/*
 * Renders a JSON value as text with ", " between elements and ": " after keys. It walks arrays and
 * objects itself and lets the library dump only scalars and keys. json_text_or_null uses that walk
 * for any received value that is neither null nor text.
 */
#include "core/json_text.h"

#include <nlohmann/json.hpp>

namespace larkspire {

namespace {

void write(const nlohmann::json& v, std::string& out) {
    if (v.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& item : v) {
            if (!first) out += ", ";
            first = false;
            write(item, out);
        }
        out += ']';
    } else if (v.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : v.items()) {
            if (!first) out += ", ";
            first = false;
            // Keys go through the library's dump with ensure_ascii, so they are quoted and escaped
            // the same way as scalar strings.
            out += nlohmann::json(key).dump(-1, ' ', true);
            out += ": ";
            write(item, out);
        }
        out += '}';
    } else {
        // ensure_ascii, as the default writer escapes every non-ASCII character
        out += v.dump(-1, ' ', true);
    }
}

}  // namespace

std::string json_dumps(const nlohmann::json& value) {
    std::string out;
    write(value, out);
    return out;
}

std::optional<std::string> json_text_or_null(const nlohmann::json& value) {
    if (value.is_null()) return std::nullopt;
    // A string yields its bare content, so "abc" gives abc without quotes, while the number 5 goes
    // through json_dumps and gives 5.
    if (value.is_string()) return value.get<std::string>();
    return json_dumps(value);
}

}  // namespace larkspire

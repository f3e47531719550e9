#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace larkspire {

// JSON text with the default separators of the stored and sent forms: ", " between elements
// and ": " after keys, e.g. [[11, 45], [20, 30]] and {"media_fbid": "123"}.
std::string json_dumps(const nlohmann::json& value);

// A received value in its text form: a string as it is, null as nothing, anything else as its
// JSON text (a number in its decimal digits).
std::optional<std::string> json_text_or_null(const nlohmann::json& value);

}  // namespace larkspire

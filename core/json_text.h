#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace larkspire {

// JSON text with the default separators of the stored and sent forms: ", " between elements
// and ": " after keys, e.g. [[11, 45], [20, 30]] and {"media_fbid": "123"}.
std::string json_dumps(const nlohmann::json& value);

}  // namespace larkspire

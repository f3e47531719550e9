// The version check: asks the backend for the latest and the lowest allowed version.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/text.h"

namespace larkspire::updater {

// The received texts pass on unchanged; a key the backend sent as null stays nothing.
struct UpdateInfo {
    bool update_available = false;  // latest version > APP_VERSION
    bool force_update = false;      // APP_VERSION < lowest allowed version
    std::optional<std::string> latest_version;
    std::optional<std::string> message;
    std::optional<std::string> download_url;
};

// One part of a parsed version: a whole number of any length.
using VersionPart = text::WholeNumber;

using Version = std::vector<VersionPart>;

// One request to the backend; nothing when anything went wrong. Never throws.
std::optional<UpdateInfo> check_for_updates();

// A dotted version as whole numbers, one per part; (0, 0, 0) when the text cannot be read or
// the value is not text. Sequences compare element-wise, a prefix being the smaller.
Version _parse_version(const nlohmann::json& version_str);

}  // namespace larkspire::updater

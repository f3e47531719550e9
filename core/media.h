// Listing the media files of a folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace larkspire {

// Bare names of the regular files (links followed) in folder whose last suffix is in the set
// that media_mode selects ("photos" images, "reels" videos, anything else or nothing all
// media), ascending by code point. An empty text or a path that is no folder lists nothing.
std::vector<std::string> get_media_in_folder(const std::string& folder,
                                             const std::optional<std::string>& media_mode = std::nullopt);

}  // namespace larkspire

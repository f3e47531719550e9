/*
 * Computes lower-cased file suffixes and holds the process's single Endpoints object.
 */
#include "core/config.h"

#include "core/text.h"

namespace larkspire {

// Only '/' separates folders. For example, "dir/Clip.MP4" gives ".mp4", "..mp4" gives "", and "a."
// gives ".".
std::string file_suffix(std::string_view file_name) {
    const auto slash = file_name.find_last_of('/');
    if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
    const auto first = file_name.find_first_not_of('.');
    if (first == std::string_view::npos) return {};
    const auto dot = file_name.find_last_of('.');
    if (dot == std::string_view::npos || dot < first) return {};
    return text::ascii_lower(file_name.substr(dot));
}

Endpoints& endpoints() {
    static Endpoints value;
    return value;
}

}  // namespace larkspire

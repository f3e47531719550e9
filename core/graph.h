// Graph API publishing client: scheduled photo, video and reel posts of a page, token checks.
// Expected failures come back as values; only file-system errors are thrown.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace larkspire::graph {

// (post identifier, nothing) on success, (nothing, error text) on failure.
struct PublishResult {
    std::optional<std::string> post_id;
    std::optional<std::string> error;
};

// (the service's verdict, nothing) when it answered; (false, error text) when the request failed.
struct TokenCheckResult {
    bool valid = false;
    std::optional<std::string> error;
};

// (page name, nothing) or (nothing, error text).
struct PageNameResult {
    std::optional<std::string> name;
    std::optional<std::string> error;
};

// "https://<graph host>/<version>" and "https://<upload host>/video-upload/<version>", from the
// current endpoints, without a trailing slash.
std::string GRAPH_API_BASE();
std::string RUPLOAD_BASE();

// True when the file's last suffix, lower-cased, is a video suffix.
bool _is_video(const std::filesystem::path& file_path);

// Videos go to post_reel when media_mode is "reels" or "both", other videos to post_video,
// everything else to post_photo.
PublishResult post_media(const std::string& page_id, const std::string& page_token,
                         const std::filesystem::path& file_path, const std::string& caption,
                         std::int64_t scheduled_ts, const std::string& media_mode = "photos");

PublishResult post_photo(const std::string& page_id, const std::string& page_token,
                         const std::filesystem::path& image_path, const std::string& caption,
                         std::int64_t scheduled_ts);

PublishResult post_video(const std::string& page_id, const std::string& page_token,
                         const std::filesystem::path& video_path, const std::string& caption,
                         std::int64_t scheduled_ts);

PublishResult post_reel(const std::string& page_id, const std::string& page_token,
                        const std::filesystem::path& video_path, const std::string& caption,
                        std::int64_t scheduled_ts);

// Asks the service whether the token is valid; no status check.
TokenCheckResult check_token_validity(const std::string& page_token);

// Reads the page's name with its token.
PageNameResult validate_token(const std::string& page_id, const std::string& page_token);

}  // namespace larkspire::graph

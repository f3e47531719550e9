// Build-time configuration: product constants, media suffix sets and outside addresses.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "core/build_settings.h"

namespace larkspire {

inline constexpr const char* APP_NAME = "Larkspire";
inline constexpr const char* APP_VERSION = "1.0.0";
inline constexpr const char* BACKEND_URL = LARKSPIRE_SETTING_BACKEND_URL;
inline constexpr const char* FB_APP_ID = LARKSPIRE_SETTING_FB_APP_ID;
inline constexpr const char* GRAPH_API_VERSION = "v21.0";
inline constexpr int OAUTH_POLL_INTERVAL = 2;
inline constexpr int OAUTH_POLL_TIMEOUT = 300;

inline const std::set<std::string> IMAGE_EXTENSIONS{".jpg", ".jpeg", ".png", ".webp"};
inline const std::set<std::string> VIDEO_EXTENSIONS{".mp4", ".mov", ".avi", ".mkv",
                                                    ".webm", ".flv", ".wmv"};
inline const std::set<std::string> MEDIA_EXTENSIONS = [] {
    std::set<std::string> all = IMAGE_EXTENSIONS;
    all.insert(VIDEO_EXTENSIONS.begin(), VIDEO_EXTENSIONS.end());
    return all;
}();

// The last suffix of a file name, lower-cased: from the last dot to the end, where dots at the
// very start of the name do not count (".mp4" and "..mp4" have none; "a." has ".").
std::string file_suffix(std::string_view file_name);

// Every outside address the program talks to. Initialised from the build settings; tests
// replace fields to point the program at local fake servers.
struct Endpoints {
    std::string graph_host = LARKSPIRE_SETTING_GRAPH_HOST;      // host[:port]
    std::string rupload_host = LARKSPIRE_SETTING_RUPLOAD_HOST;  // host[:port]
    std::string backend_url = LARKSPIRE_SETTING_BACKEND_URL;    // https://…, no trailing slash
    std::string download_url = LARKSPIRE_SETTING_DOWNLOAD_URL;  // default download link
    std::string reddit_host = LARKSPIRE_SETTING_REDDIT_HOST;    // host[:port]
    std::string reddit_domain = LARKSPIRE_SETTING_REDDIT_DOMAIN;
    std::string imgur_domain = LARKSPIRE_SETTING_IMGUR_DOMAIN;
    std::string imgur_host = LARKSPIRE_SETTING_IMGUR_HOST;      // host[:port]
    std::string kym_base_url = LARKSPIRE_SETTING_KYM_BASE_URL;  // https://…, no trailing slash
    std::string kym_cdn_host = LARKSPIRE_SETTING_KYM_CDN_HOST;  // host[:port]
    std::string youtube_base_url = LARKSPIRE_SETTING_YOUTUBE_BASE_URL;  // ends in "/"
    std::string youtube_domain = LARKSPIRE_SETTING_YOUTUBE_DOMAIN;
    // Trusted roots for HTTPS as a PEM file; empty means the system's store.
    std::string ca_bundle;
};

// The process's endpoints. Product code only reads them.
Endpoints& endpoints();

}  // namespace larkspire

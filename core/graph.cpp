/*
 * Schedules photos, videos and reels on a page through the Graph web API, and checks page tokens.
 * post_media picks the route from the file suffix and the media mode. Each route builds
 * http::Request values with the helpers below and sends them through send_checked. Every HttpError
 * and every answer that lacks an identifier becomes a PublishResult with error text instead of an
 * exception. A photo takes two requests (an unpublished upload, then a scheduled feed post), a
 * video takes one, and a reel takes three phases that share the video id returned by the start.
 * Hosts are read from endpoints() on each call.
 */
#include "core/graph.h"

#include <string_view>
#include <utility>

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/http.h"
#include "core/json_text.h"
#include "core/regular_file.h"
#include "core/text.h"

namespace larkspire::graph {

namespace {

using nlohmann::json;

constexpr double PHOTO_TIMEOUT = 60;
constexpr double FEED_TIMEOUT = 60;
constexpr double VIDEO_TIMEOUT = 300;
constexpr double REEL_START_TIMEOUT = 30;
constexpr double REEL_UPLOAD_TIMEOUT = 300;
constexpr double REEL_FINISH_TIMEOUT = 60;
constexpr double TOKEN_TIMEOUT = 15;

// The start of the answer's body when the error carries one, else the error's own text.
std::string answer_detail(const http::HttpError& e) {
    // Only an error with a status came from an answer with a body worth quoting; if that body is
    // empty, the error's own text is used instead.
    if (e.status) {
        std::string head = text::first_chars(e.body, 300);
        if (!head.empty()) return head;
    }
    return e.what();
}

// A member of an answer object; null when absent or when the answer is no object.
json member(const json& object, const char* key) {
    // The object check comes first, so an answer that is an array or a scalar reads as absent.
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? json(nullptr) : *it;
}

// Whether a JSON value counts as set: not null, false, zero or empty.
bool truthy(const json& v) {
    // For example, true, 1, 0.5, "x" and [1] count as set; false, 0, 0.0, "", [] and {} do not.
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number_integer()) return v.get<std::int64_t>() != 0;
    if (v.is_number_float()) return v.get<double>() != 0.0;
    if (v.is_string()) return !v.get_ref<const std::string&>().empty();
    if (v.is_array() || v.is_object()) return !v.empty();
    return true;
}

// An identifier as text: strings unchanged, anything else as its JSON text.
std::string as_text(const json& v) { return v.is_string() ? v.get<std::string>() : json_dumps(v); }

// A member as text, or the fallback when it is absent or null.
std::string text_or(const json& object, const char* key, std::string fallback) {
    const json v = member(object, key);
    return v.is_null() ? std::move(fallback) : as_text(v);
}

PublishResult failure(std::string text) { return {std::nullopt, std::move(text)}; }

std::string page_edge(const std::string& page_id, const char* edge) {
    // With page id "123" and edge "photos" the result is GRAPH_API_BASE() + "/123/photos".
    return GRAPH_API_BASE() + "/" + page_id + "/" + edge;
}

// The platform's guess from the file name; names without a suffix get the fallback.
std::string media_type(const std::filesystem::path& path, const char* fallback) {
    const std::string name = path.filename().string();
    // MatchExtension consults only the name, never the contents, so the file need not be readable
    // here. isDefault filters out the generic answer for unknown suffixes, which then falls back
    // too.
    if (!file_suffix(name).empty()) {
        const QMimeDatabase db;
        const QMimeType type =
            db.mimeTypeForFile(QString::fromStdString(name), QMimeDatabase::MatchExtension);
        if (type.isValid() && !type.isDefault()) return type.name().toStdString();
    }
    return fallback;
}

http::Request post(std::string url, double timeout) {
    http::Request r;
    r.method = "POST";
    r.url = std::move(url);
    r.timeout_seconds = timeout;
    return r;
}

http::FilePart source_part(const std::filesystem::path& path, const char* fallback_type) {
    // The part is named "source" and carries the bare file name, not the full path.
    return {"source", path, path.filename().string(), media_type(path, fallback_type)};
}

// Sends, checks the status and reads the answer as JSON.
std::pair<json, std::string> send_checked(const http::Request& request) {
    http::Response res = http::send(request);
    // The status is checked before the body is parsed, so an unsuccessful answer fails on its
    // status and is not read as JSON.
    res.raise_for_status();
    json data = res.json();
    // The raw body is returned as well, so callers can quote it when an expected member is
    // missing.
    return {std::move(data), std::move(res.body)};
}

}  // namespace

std::string GRAPH_API_BASE() {
    return "https://" + endpoints().graph_host + "/" + GRAPH_API_VERSION;
}

std::string RUPLOAD_BASE() {
    return "https://" + endpoints().rupload_host + "/video-upload/" + GRAPH_API_VERSION;
}

bool _is_video(const std::filesystem::path& file_path) {
    // Any suffix not in VIDEO_EXTENSIONS, including an empty one, makes post_media treat the file
    // as a photo.
    return VIDEO_EXTENSIONS.count(file_suffix(file_path.filename().string())) > 0;
}

PublishResult post_media(const std::string& page_id, const std::string& page_token,
                         const std::filesystem::path& file_path, const std::string& caption,
                         std::int64_t scheduled_ts, const std::string& media_mode) {
    if (_is_video(file_path)) {
        // "reels" and "both" send a video as a reel; any other mode, including an empty one, sends
        // a plain video. Photos ignore the mode.
        if (media_mode == "reels" || media_mode == "both")
            return post_reel(page_id, page_token, file_path, caption, scheduled_ts);
        return post_video(page_id, page_token, file_path, caption, scheduled_ts);
    }
    return post_photo(page_id, page_token, file_path, caption, scheduled_ts);
}

PublishResult post_photo(const std::string& page_id, const std::string& page_token,
                         const std::filesystem::path& image_path, const std::string& caption,
                         std::int64_t scheduled_ts) {
    http::Request upload = post(page_edge(page_id, "photos"), PHOTO_TIMEOUT);
    // The photo is uploaded unpublished, so only the feed post below carries the schedule; the
    // photo's id links the two.
    upload.multipart_fields = {{"access_token", page_token}, {"published", "false"}};
    upload.multipart_files = {source_part(image_path, "image/jpeg")};
    json photo_id;
    try {
        const auto [data, body] = send_checked(upload);
        photo_id = member(data, "id");
        // A successful status without an id is still a failure, quoting the first 200 characters
        // of the body.
        if (photo_id.is_null())
            return failure("Photo upload response missing 'id': " + text::first_chars(body, 200));
    } catch (const http::HttpError& e) {
        return failure(std::string("Photo upload failed: ") + e.what());
    }

    http::Request feed = post(page_edge(page_id, "feed"), FEED_TIMEOUT);
    feed.form = {{"access_token", page_token},
                 {"scheduled_publish_time", std::to_string(scheduled_ts)},
                 {"published", "false"},
                 {"attached_media[0]", json_dumps(json{{"media_fbid", photo_id}})}};
    if (!caption.empty()) feed.form.emplace_back("message", caption);
    try {
        const auto [data, body] = send_checked(feed);
        const json post_id = member(data, "post_id");
        // post_id is preferred, then id, then the literal "unknown", so an accepted feed post
        // always yields some identifier.
        if (truthy(post_id)) return {as_text(post_id), std::nullopt};
        return {text_or(data, "id", "unknown"), std::nullopt};
    } catch (const http::HttpError& e) {
        return failure("Feed post failed: " + answer_detail(e));
    }
}

PublishResult post_video(const std::string& page_id, const std::string& page_token,
                         const std::filesystem::path& video_path, const std::string& caption,
                         std::int64_t scheduled_ts) {
    http::Request upload = post(page_edge(page_id, "videos"), VIDEO_TIMEOUT);
    upload.multipart_fields = {{"access_token", page_token},
                               {"published", "false"},
                               {"scheduled_publish_time", std::to_string(scheduled_ts)}};
    // An empty caption sends no description field at all.
    if (!caption.empty()) upload.multipart_fields.emplace_back("description", caption);
    upload.multipart_files = {source_part(video_path, "video/mp4")};
    try {
        const auto [data, body] = send_checked(upload);
        // This single request carries both the file and the schedule; a missing id becomes
        // "unknown".
        return {text_or(data, "id", "unknown"), std::nullopt};
    } catch (const http::HttpError& e) {
        return failure("Video upload failed: " + answer_detail(e));
    }
}

PublishResult post_reel(const std::string& page_id, const std::string& page_token,
                        const std::filesystem::path& video_path, const std::string& caption,
                        std::int64_t scheduled_ts) {
    // The size feeds the file_size header. Anything RegularFile throws is not an HttpError, so it
    // is not caught here and reaches the caller.
    const std::uintmax_t size = RegularFile(video_path).size();

    // The token goes into the raw upload's headers: one that cannot be sent there fails before
    // the start phase leaves a reel behind.
    http::Request upload = post(RUPLOAD_BASE() + "/", REEL_UPLOAD_TIMEOUT);
    upload.headers = {{"Authorization", "OAuth " + page_token},
                      {"Content-Type", "application/octet-stream"},
                      {"offset", "0"},
                      {"file_size", std::to_string(size)}};
    upload.body_file = video_path;
    try {
        http::check_request_text(upload);
    } catch (const http::HttpError& e) {
        return failure(std::string("Reel upload failed: ") + e.what());
    }

    http::Request start = post(page_edge(page_id, "video_reels"), REEL_START_TIMEOUT);
    // The start phase only reserves a video id; an id that is missing, empty or zero ends the reel
    // as a failure.
    start.form = {{"upload_phase", "start"}, {"access_token", page_token}};
    std::string video_id;
    try {
        const auto [data, body] = send_checked(start);
        const json id = member(data, "video_id");
        if (!truthy(id)) return failure("Reel init missing video_id: " + text::first_chars(body, 200));
        video_id = as_text(id);
    } catch (const http::HttpError& e) {
        return failure(std::string("Reel init failed: ") + e.what());
    }

    // The upload URL was built ending in "/", so appending the id targets that video. The request
    // checked earlier is reused, so the headers checked are the ones that are sent.
    upload.url += video_id;
    try {
        const auto [data, body] = send_checked(upload);
        // The upload host reports its result in "success"; if that is absent or false, the reel is
        // a failure even with a good status.
        if (!truthy(member(data, "success")))
            return failure("Reel upload not successful: " + text::first_chars(body, 200));
    } catch (const http::HttpError& e) {
        return failure(std::string("Reel upload failed: ") + e.what());
    }

    http::Request finish = post(page_edge(page_id, "video_reels"), REEL_FINISH_TIMEOUT);
    // The schedule and the caption travel only in the finish phase, with video_state SCHEDULED.
    finish.form = {{"access_token", page_token},
                   {"video_id", video_id},
                   {"upload_phase", "finish"},
                   {"video_state", "SCHEDULED"},
                   {"scheduled_publish_time", std::to_string(scheduled_ts)}};
    if (!caption.empty()) finish.form.emplace_back("description", caption);
    try {
        const auto [data, body] = send_checked(finish);
        const json answered = member(data, "video_id");
        if (truthy(answered)) return {as_text(answered), std::nullopt};
        // This falls back to the start phase's video_id, so an accepted finish always yields an
        // identifier.
        return {text_or(data, "id", video_id), std::nullopt};
    } catch (const http::HttpError& e) {
        return failure("Reel publish failed: " + answer_detail(e));
    }
}

TokenCheckResult check_token_validity(const std::string& page_token) {
    http::Request check;
    check.url = GRAPH_API_BASE() + "/debug_token";
    // The token inspects itself: it is sent both as the token to check and as the credential.
    check.query = {{"input_token", page_token}, {"access_token", page_token}};
    check.timeout_seconds = TOKEN_TIMEOUT;
    try {
        // No status check is made here: the answer is read whatever its status, and only
        // data.is_valid decides. An answer without it gives false with no error text.
        const json data = http::send(check).json();
        return {truthy(member(member(data, "data"), "is_valid")), std::nullopt};
    } catch (const http::HttpError& e) {
        return {false, e.what()};
    }
}

PageNameResult validate_token(const std::string& page_id, const std::string& page_token) {
    http::Request page;
    page.url = GRAPH_API_BASE() + "/" + page_id;
    // Only the name is requested; an answer without one gives "Unknown", and an HttpError gives no
    // name with the error's text.
    page.query = {{"fields", "name"}, {"access_token", page_token}};
    page.timeout_seconds = TOKEN_TIMEOUT;
    try {
        const auto [data, body] = send_checked(page);
        return {text_or(data, "name", "Unknown"), std::nullopt};
    } catch (const http::HttpError& e) {
        return {std::nullopt, e.what()};
    }
}

}  // namespace larkspire::graph

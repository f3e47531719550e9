/*
 * Talks to the backend's authorization endpoints in a fixed order: start a session, open its link
 * in the browser, poll its state, then import the pages of a completed poll. start_oauth_flow
 * posts for a session and returns its identifier and link. poll_oauth_status asks for the
 * session's state over and over until it is completed, failed or out of time.
 * import_pages_from_oauth stores the granted pages through the db module. An http::HttpError
 * becomes an error result or a retry, while an answer of the wrong shape throws AnswerError.
 */
#include "core/oauth.h"

#include <algorithm>
#include <chrono>

#include <nlohmann/json.hpp>

#include "core/browser.h"
#include "core/config.h"
#include "core/db.h"
#include "core/http.h"
#include "core/json_text.h"
#include "core/seams.h"

namespace larkspire::oauth {

namespace {

// Seconds for a single request; the poll's overall limit comes from OAUTH_POLL_TIMEOUT instead.
constexpr double START_TIMEOUT = 15;
constexpr double STATUS_TIMEOUT = 10;

// Throws AnswerError naming the key when it is absent; a key that is present with null is returned
// as null, not treated as missing.
const nlohmann::json& required(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) throw AnswerError(std::string("missing key '") + key + "'");
    return *it;
}

std::string required_text(const nlohmann::json& object, const char* key) {
    const auto& value = required(object, key);
    if (!value.is_string()) throw AnswerError(std::string("'") + key + "' is not text");
    return value.get<std::string>();
}

// A moved backend keeps working: redirects are followed (bounded by the client), over https
// only, since the answers carry the session and page tokens.
nlohmann::json fetch_json(http::Request request) {
    request.follow_redirects = true;
    request.https_only = true;
    const auto response = http::send(request);
    response.raise_for_status();
    return response.json();
}

}  // namespace

OAuthStartResult start_oauth_flow() {
    nlohmann::json answer;
    try {
        http::Request request;
        request.method = "POST";
        request.url = endpoints().backend_url + "/auth/facebook/start";
        request.timeout_seconds = START_TIMEOUT;
        answer = fetch_json(std::move(request));
    } catch (const http::HttpError& e) {
        // Only an http::HttpError becomes an error result here; a malformed answer below still
        // throws AnswerError to the caller.
        return {std::nullopt, std::nullopt, std::string("Failed to connect to server: ") + e.what()};
    }
    if (!answer.is_object()) throw AnswerError("session start answer is not an object");
    // The identifier may come as a number; it travels on as its decimal text.
    const auto& id = required(answer, "session_id");
    std::string session_id;
    if (id.is_string()) {
        session_id = id.get<std::string>();
    } else if (id.is_number_integer()) {
        // dump of an integer gives its decimal text, so 42 becomes "42".
        session_id = id.dump();
    } else {
        throw AnswerError("'session_id' is neither text nor a whole number");
    }
    return {std::move(session_id), required_text(answer, "auth_url"), std::nullopt};
}

void open_browser_auth(const std::string& auth_url) { browser::open_url(auth_url); }

OAuthPollResult poll_oauth_status(const std::string& session_id, const StatusCallback& callback) {
    http::Request request;
    request.url = endpoints().backend_url + "/auth/facebook/status/" + http::url_encode(session_id);
    request.timeout_seconds = STATUS_TIMEOUT;

    // Only the pauses count towards the time-out, not the requests.
    for (int elapsed = 0; elapsed < OAUTH_POLL_TIMEOUT; elapsed += OAUTH_POLL_INTERVAL) {
        std::optional<nlohmann::json> answer;
        try {
            // The same request is sent every round; a failure is reported through the callback,
            // and the round still ends with the pause.
            answer = fetch_json(request);
        } catch (const http::HttpError&) {
            if (callback) callback("Connection issue, retrying...");
        }
        if (answer) {
            if (!answer->is_object()) throw AnswerError("status answer is not an object");
            const auto status_it = answer->find("status");
            const bool has_status = status_it != answer->end() && status_it->is_string();
            // A missing or non-text status counts as empty and, like any unknown status, just
            // leads on to the next pause.
            const std::string status = has_status ? status_it->get<std::string>() : std::string();
            if (status == "completed") {
                OAuthPollResult result;
                result.completed = true;
                const auto pages = answer->find("pages");
                if (pages == answer->end()) {
                    // A missing pages key gives an empty list, while a null one leaves pages
                    // unset; completed tells that case apart from a failure.
                    result.pages.emplace();
                } else if (pages->is_array()) {
                    for (const auto& item : *pages) {
                        // Every item is checked first, so a non-object item raises AnswerError
                        // before any conversion.
                        if (!item.is_object()) throw AnswerError("a page item is not an object");
                    }
                    result.pages = pages->get<std::vector<AuthorizedPage>>();
                } else if (!pages->is_null()) {
                    throw AnswerError("'pages' is not a list");
                }
                return result;
            }
            if (status == "error") {
                const auto error = answer->find("error");
                if (error == answer->end()) return {std::nullopt, "Authorization failed"};
                // A null error gives no text, a string gives its content, and anything else gives
                // its JSON text.
                return {std::nullopt, json_text_or_null(*error)};
            }
            if (status == "pending" && callback) callback("Waiting for Facebook authorization...");
        }
        seams::pause(std::chrono::seconds(OAUTH_POLL_INTERVAL));
    }
    // Reached after OAUTH_POLL_TIMEOUT divided by OAUTH_POLL_INTERVAL rounds, rounded up, without
    // a final status.
    return {std::nullopt, "Authorization timed out. Please try again."};
}

int import_pages_from_oauth(const std::vector<AuthorizedPage>& pages) {
    // Every item is matched against this one reading, so two items naming the same new page
    // add two rows.
    const auto stored = db::get_all_pages();
    int count = 0;
    for (const auto& item : pages) {
        if (!item.is_object()) throw AnswerError("a page item is not an object");
        const std::string page_id = required_text(item, "page_id");
        const std::string token = required_text(item, "access_token");
        const auto match = std::find_if(stored.begin(), stored.end(), [&](const db::PageRecord& p) {
            return p.fb_page_id == page_id;
        });
        if (match != stored.end()) {
            // Only the token of a known page changes; its stored name stays.
            db::update_page(match->id, {{"page_token", token}});
        } else {
            // page_name is required only here, so an item for a page that is already stored needs
            // just page_id and access_token.
            db::add_page(required_text(item, "page_name"), page_id, token);
        }
        ++count;
    }
    return count;
}

}  // namespace larkspire::oauth

// Client side of the backend's authorization flow: start a session, open its link, poll the
// session's state, and store the pages the user picked.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace larkspire::oauth {

// One item of the granted page list, the object exactly as the backend sent it: `page_id`,
// `page_name` and `access_token` (text), further keys carried along. Held by value, so this
// header includes the whole JSON library.
using AuthorizedPage = nlohmann::json;

// (session identifier, authorization link, nothing) or (nothing, nothing, error text).
struct OAuthStartResult {
    std::optional<std::string> session_id;
    std::optional<std::string> auth_url;
    std::optional<std::string> error;
};

// (page list, nothing) when the session completed, (nothing, error text) when it failed or the
// poll timed out. A key the backend sent as null is passed on as nothing; `completed` then tells
// a completed session without a page list from a failed one without an error text.
struct OAuthPollResult {
    std::optional<std::vector<AuthorizedPage>> pages;
    std::optional<std::string> error;
    bool completed = false;  // the backend reported "completed"
};

// Receives the poll's progress texts, on the polling thread.
using StatusCallback = std::function<void(const std::string& status)>;

// A backend answer or page item of the wrong shape: not an object, a key missing, a value of
// the wrong type.
class AnswerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

OAuthStartResult start_oauth_flow();
void open_browser_auth(const std::string& auth_url);
// Blocks for up to OAUTH_POLL_TIMEOUT seconds of pauses plus the time of the requests.
OAuthPollResult poll_oauth_status(const std::string& session_id,
                                  const StatusCallback& callback = nullptr);
// Updates the token of pages already stored (matched by page identifier), adds the others;
// returns the number of items handled.
int import_pages_from_oauth(const std::vector<AuthorizedPage>& pages);

}  // namespace larkspire::oauth

// A small HTTPS client over libcurl: certificate checks always on, a time-out on every request
// (for connecting and for each wait for data), no cookies, no connection kept between requests.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace larkspire::http {

using Fields = std::vector<std::pair<std::string, std::string>>;

// The client's one error kind: connection failures, time-outs, status lines outside the
// protocol (a code outside 100-599 included), failed status checks, bodies that are not JSON
// and transfers that break off, also when a file sent ends before the size it was sent with.
// After a failed status check it carries the answer's status and body.
class HttpError : public std::runtime_error {
public:
    explicit HttpError(const std::string& message, std::optional<long> status = std::nullopt,
                       std::string body = {})
        : std::runtime_error(message), status(status), body(std::move(body)) {}

    std::optional<long> status;  // set when the error comes from a status check
    std::string body;            // the answer's body then
};

struct FilePart {
    std::string name;
    std::filesystem::path path;  // streamed from disk
    std::string file_name;       // as sent in the part's header
    std::string content_type;
};

struct Request {
    std::string method = "GET";
    std::string url;
    Fields query;    // appended in order, percent-encoded
    Fields headers;  // sent in order after the client's own
    // Body, at most one kind: a URL-encoded form, a multipart form (fields, then files), or a
    // raw body streamed from a file.
    Fields form;
    Fields multipart_fields;
    std::vector<FilePart> multipart_files;
    std::optional<std::filesystem::path> body_file;
    double timeout_seconds = 30;
    bool follow_redirects = false;
    bool https_only = false;  // the request and any redirect it follows: https, never http
    // The largest body accepted; a longer one fails the request with HttpError. None: no limit.
    std::optional<std::size_t> max_body_bytes;
    // Asked while the request runs, at least every 100 ms; true stops it, and it fails with
    // HttpError. None: it runs to its end.
    std::function<bool()> cancel;
};

struct Response {
    long status = 0;
    std::string reason;  // the status line's reason phrase
    Fields headers;  // in the order received, names as sent
    std::string body;
    std::string url;  // the final address, query left out

    // The first header of this name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
    // Throws HttpError carrying status and body on a 4xx or 5xx answer, and HttpError without
    // them when no status was read (status 0).
    void raise_for_status() const;
    // The body decoded as JSON; throws HttpError when it is not JSON or holds a number beyond
    // the range of a double.
    nlohmann::json json() const;
};

// Throws HttpError when the method, the address or a header holds a control character (a line
// break there would end the line early and start one of its own). send and send_streamed check
// every request so before anything is sent.
void check_request_text(const Request& request);

// Sends the request and reads the whole body. Throws HttpError when no answer came back.
Response send(const Request& request);

// Sends the request and streams the body. on_head sees the status and headers before any body
// byte and returns false to stop without reading the body; on_chunk receives the body in order.
// Throws HttpError when no answer came back or the transfer broke off; exceptions thrown by the
// callbacks pass through unchanged.
Response send_streamed(const Request& request, const std::function<bool(const Response&)>& on_head,
                       const std::function<void(const char*, std::size_t)>& on_chunk);

// How a blank is written: "%20", or "+" as in a form body and the query fields.
enum class Blank { percent, plus };

// Percent-encodes every byte outside the unreserved ASCII set (letters, digits, "-", "_", ".",
// "~"), whatever the locale.
std::string url_encode(std::string_view text, Blank blank = Blank::percent);

}  // namespace larkspire::http

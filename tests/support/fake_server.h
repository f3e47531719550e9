// A local fake HTTP(S) service for tests: scripted handlers, every request recorded.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>

namespace larkspire::testsupport {

struct TestCertificates;

using Fields = std::vector<std::pair<std::string, std::string>>;

struct RecordedPart {
    std::string name;
    std::string file_name;
    std::string content_type;
    std::string content;
};

struct RecordedRequest {
    std::string method;
    std::string path;    // decoded path
    std::string target;  // raw path and query as sent
    Fields query;        // decoded, in the order sent
    httplib::Headers headers;
    std::string body;    // raw body (empty for multipart)
    Fields form;         // a URL-encoded body, decoded, in the order sent
    std::vector<RecordedPart> parts;  // a multipart body, in the order sent

    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const;
};

class FakeServer {
public:
    using Handler = std::function<void(const RecordedRequest&, httplib::Response&)>;

    // HTTPS with the trusted test certificates unless told otherwise; tls=false serves plain HTTP.
    explicit FakeServer(bool tls = true, const TestCertificates* certs = nullptr);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // Handles method + path (a regular expression over the whole path). A later registration
    // for the same request wins. Unhandled requests get 404 and are recorded too.
    void on(const std::string& method, const std::string& path_pattern, Handler handler);

    // Runs once the head of a request with a body has come, before its body is read.
    void before_body(std::function<void(const httplib::Request&)> hook);

    int port() const { return port_; }
    std::string host() const;      // "127.0.0.1:<port>"
    std::string base_url() const;  // "https://127.0.0.1:<port>" (or http://)

    std::vector<RecordedRequest> requests() const;
    std::size_t request_count() const;
    void clear_requests();

private:
    void dispatch(RecordedRequest rec, httplib::Response& res);

    bool tls_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::pair<std::string, std::regex>, Handler>> handlers_;
    std::vector<RecordedRequest> requests_;
    std::function<void(const httplib::Request&)> before_body_;
};

// Answers one HTTPS request (trusted test certificates) with bytes written as given, such as a
// status line that no HTTP library would send, and keeps the request's head as it came.
class RawServer {
public:
    explicit RawServer(std::string answer);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    std::string host() const;      // "127.0.0.1:<port>"
    std::string base_url() const;  // "https://127.0.0.1:<port>"
    // The request line and header lines, without the blank line; waits for the request.
    std::string head();

private:
    void serve();

    std::string answer_;
    struct ssl_ctx_st* ctx_;
    int fd_;
    int port_ = 0;
    std::string head_;
    std::thread thread_;
};

// A local port on which nothing listens (connections are refused).
int unused_port();

// Decodes application/x-www-form-urlencoded text into ordered pairs.
Fields decode_form(const std::string& text);

}  // namespace larkspire::testsupport

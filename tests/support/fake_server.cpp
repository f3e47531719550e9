/*
 * Serves scripted HTTP or HTTPS on a loopback port chosen at bind time, and keeps a copy of each
 * request. The FakeServer constructor routes every GET, POST, PUT and DELETE path to one of two
 * lambdas. Each lambda copies the httplib request into a RecordedRequest and passes it to
 * dispatch. dispatch decodes the query and any URL-encoded form, records the request under the
 * mutex, and then runs the first handler that matches, or answers 404. RawServer takes one TLS
 * connection by hand through OpenSSL, keeps the request head and writes its fixed answer bytes
 * back. unused_port finds a loopback port that nothing listens on.
 */
#include "tests/support/fake_server.h"

#include <chrono>
#include <limits>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/tls.h"

namespace larkspire::testsupport {

namespace {

std::string percent_decode(const std::string& s, bool plus_as_space) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+' && plus_as_space) {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size()) {
            // Reads the two characters after the '%' as hex, so "%2F" becomes '/' and i skips past
            // both of them.
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

Fields decode_form(const std::string& text) {
    Fields out;
    std::size_t pos = 0;
    // Empty text gives no pairs. "a=1&&b" gives {a,1} and {b,""}, because the empty piece between
    // "&&" is dropped.
    while (pos <= text.size() && !text.empty()) {
        auto amp = text.find('&', pos);
        if (amp == std::string::npos) amp = text.size();
        const std::string pair = text.substr(pos, amp - pos);
        if (!pair.empty()) {
            // Splits at the first '=' only, so "a=b=c" gives key "a" and value "b=c".
            const auto eq = pair.find('=');
            if (eq == std::string::npos) {
                out.emplace_back(percent_decode(pair, true), "");
            } else {
                out.emplace_back(percent_decode(pair.substr(0, eq), true),
                                 percent_decode(pair.substr(eq + 1), true));
            }
        }
        pos = amp + 1;
        // The last piece ends at text.size(), so this ends the loop. A trailing '&' adds one empty
        // piece, which is dropped.
        if (amp == text.size()) break;
    }
    return out;
}

std::string RecordedRequest::header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

bool RecordedRequest::has_header(const std::string& name) const {
    return headers.find(name) != headers.end();
}

FakeServer::FakeServer(bool tls, const TestCertificates* certs) : tls_(tls) {
    if (tls) {
        const TestCertificates& c = certs ? *certs : test_certificates();
        server_ = std::make_unique<httplib::SSLServer>(c.server_cert.c_str(), c.server_key.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    if (!server_->is_valid()) throw std::runtime_error("fake server: invalid setup");

    // GET and DELETE come here, after httplib has already read the whole body into req.body.
    auto plain = [this](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest rec;
        rec.method = req.method;
        rec.path = req.path;
        rec.target = req.target;
        rec.headers = req.headers;
        rec.body = req.body;
        dispatch(std::move(rec), res);
    };
    auto with_body = [this](const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader& reader) {
        RecordedRequest rec;
        rec.method = req.method;
        rec.path = req.path;
        rec.target = req.target;
        rec.headers = req.headers;
        // The hook is copied under the lock and run outside it, so a hook may call the server's
        // other locked methods without deadlocking on the non-recursive mutex.
        std::function<void(const httplib::Request&)> hook;
        {
            std::lock_guard lock(mutex_);
            hook = before_body_;
        }
        if (hook) hook(req);
        // A multipart header opens a new RecordedPart, and the content chunks after it are
        // appended to the newest part, so body stays empty.
        if (req.is_multipart_form_data()) {
            reader(
                [&](const httplib::MultipartFormData& part) {
                    rec.parts.push_back({part.name, part.filename, part.content_type, {}});
                    return true;
                },
                [&](const char* data, std::size_t n) {
                    rec.parts.back().content.append(data, n);
                    return true;
                });
        } else {
            reader([&](const char* data, std::size_t n) {
                rec.body.append(data, n);
                return true;
            });
        }
        dispatch(std::move(rec), res);
    };
    // Every path goes to the same lambdas, so dispatch alone decides which Handler runs.
    server_->Get(".*", plain);
    server_->Post(".*", with_body);
    server_->Put(".*", with_body);
    server_->Delete(".*", plain);
    server_->set_payload_max_length(std::numeric_limits<std::size_t>::max());
    server_->set_read_timeout(600, 0);
    server_->set_write_timeout(600, 0);
    // With a keep-alive count of 1, each connection serves one request and is then closed.
    server_->set_keep_alive_max_count(1);

    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fake server: cannot bind");
    // listen_after_bind blocks, so it runs on its own thread; the constructor waits until
    // is_running() before returning, so callers can send requests right away.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeServer::~FakeServer() {
    // stop() must come first, because listen_after_bind does not return and the join would never
    // finish.
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

void FakeServer::on(const std::string& method, const std::string& path_pattern, Handler handler) {
    std::lock_guard lock(mutex_);
    // Inserting at the front lets the newest registration match first in dispatch.
    handlers_.insert(handlers_.begin(),
                     {{method, std::regex(path_pattern)}, std::move(handler)});
}

void FakeServer::before_body(std::function<void(const httplib::Request&)> hook) {
    std::lock_guard lock(mutex_);
    before_body_ = std::move(hook);
}

std::string FakeServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

std::string FakeServer::base_url() const { return (tls_ ? "https://" : "http://") + host(); }

std::vector<RecordedRequest> FakeServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t FakeServer::request_count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void FakeServer::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void FakeServer::dispatch(RecordedRequest rec, httplib::Response& res) {
    const auto q = rec.target.find('?');
    if (q != std::string::npos) rec.query = decode_form(rec.target.substr(q + 1));
    const std::string content_type = rec.header("Content-Type");
    // rfind at position 0 is a prefix test, so a value such as "...; charset=utf-8" still counts
    // as a form.
    if (content_type.rfind("application/x-www-form-urlencoded", 0) == 0) rec.form = decode_form(rec.body);

    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // The request is recorded before the handler search, so unmatched requests appear in
        // requests() too.
        requests_.push_back(rec);
        for (const auto& [key, h] : handlers_) {
            if (key.first == rec.method && std::regex_match(rec.path, key.second)) {
                handler = h;
                break;
            }
        }
    }
    if (handler) {
        // The handler is called outside the lock, so it can call requests() or on() itself.
        handler(rec, res);
    } else {
        res.status = 404;
        res.set_content("not found", "text/plain");
    }
}

RawServer::RawServer(std::string answer)
    : answer_(std::move(answer)),
      ctx_(SSL_CTX_new(TLS_server_method())),
      fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    SSL_CTX_use_certificate_chain_file(ctx_, test_certificates().server_cert.c_str());
    SSL_CTX_use_PrivateKey_file(ctx_, test_certificates().server_key.c_str(), SSL_FILETYPE_PEM);
    // The zeroed address has port 0, so bind lets the kernel pick a free port, which getsockname
    // then reads back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len);
    ::listen(fd_, 1);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

RawServer::~RawServer() {
    // The join returns after serve() handles its one connection, or after poll gives up at 5 s.
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
    SSL_CTX_free(ctx_);
}

std::string RawServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

std::string RawServer::base_url() const { return "https://" + host(); }

std::string RawServer::head() {
    // Joining first makes sure head_ has been fully written before it is read.
    if (thread_.joinable()) thread_.join();
    return head_;
}

void RawServer::serve() {
    pollfd p{fd_, POLLIN, 0};
    // If no client connects within 5000 ms, serve returns and head_ stays empty.
    if (::poll(&p, 1, 5000) != 1) return;
    const int conn = ::accept(fd_, nullptr, nullptr);
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, conn);
    if (SSL_accept(ssl) == 1) {
        std::string data;
        char buf[16384];
        std::size_t end = std::string::npos;
        int n = 0;
        while ((end = data.find("\r\n\r\n")) == std::string::npos && (n = SSL_read(ssl, buf, sizeof buf)) > 0)
            data.append(buf, n);
        // If no blank line ever came, end is npos and head_ holds all the data read.
        head_ = data.substr(0, end);
        const auto cl = head_.find("Content-Length: ");
        // 16 is the length of "Content-Length: ". The match is case-sensitive, so any other
        // spelling counts as length 0.
        const std::size_t length = cl == std::string::npos ? 0 : std::stoul(head_.substr(cl + 16));
        // Reads the rest of the body before answering. For example, with the blank line at 100 and
        // a length of 10, it reads until data holds 114 bytes.
        while (end != std::string::npos && data.size() < end + 4 + length &&
               (n = SSL_read(ssl, buf, sizeof buf)) > 0)
            data.append(buf, n);
        SSL_write(ssl, answer_.data(), static_cast<int>(answer_.size()));
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ::close(conn);
}

// Binds port 0 to learn a free port, then closes the socket, so a connection to that port is
// refused.
int unused_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

}  // namespace larkspire::testsupport

#include "core/http.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/errors.h"
#include "core/regular_file.h"
#include "core/seams.h"
#include "core/text.h"

namespace larkspire::http {

namespace {

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Compared without regard to ASCII case, whatever the locale.
bool iequals(std::string_view a, std::string_view b) { return text::ascii_lower(a) == text::ascii_lower(b); }

// A status line begins with the protocol's name, in any case as libcurl reads it.
bool is_status_line(std::string_view line) { return line.size() >= 5 && iequals(line.substr(0, 5), "HTTP/"); }

std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

// application/x-www-form-urlencoded, also for query fields.
std::string encode_fields(const Fields& fields) {
    std::string out;
    for (const auto& [k, v] : fields) {
        if (!out.empty()) out += '&';
        out += url_encode(k, Blank::plus);
        out += '=';
        out += url_encode(v, Blank::plus);
    }
    return out;
}

std::string strip_query(const std::string& url) {
    const auto q = url.find_first_of("?#");
    return q == std::string::npos ? url : url.substr(0, q);
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A file sent as a body or a part of one, announced with its size when it was opened.
struct UploadFile {
    std::filesystem::path path;
    FilePtr file;
    std::uintmax_t left = 0;  // bytes of the announced size not read yet
    bool shrank = false;      // it ended before its announced size
};

// A regular file only: a named pipe would hold the request before it starts.
std::unique_ptr<UploadFile> open_for_reading(const std::filesystem::path& path) {
    RegularFile file(path);
    FilePtr f(::fdopen(file.fd(), "rb"));
    if (!f) {
        const int error = errno;
        throw_reason_first("cannot read the file " + path.string(), path, error);
    }
    file.release();
    return std::make_unique<UploadFile>(UploadFile{path, std::move(f), file.size()});
}

// A file that ends before its announced size stops the transfer at once: the server would wait
// for the rest until the time-out.
size_t read_file(char* buffer, size_t size, size_t nitems, void* userdata) {
    auto* upload = static_cast<UploadFile*>(userdata);
    const size_t n = std::fread(buffer, 1, size * nitems, upload->file.get());
    if (n == 0 && std::ferror(upload->file.get())) return CURL_READFUNC_ABORT;
    if (n == 0 && upload->left > 0) {
        upload->shrank = true;
        return CURL_READFUNC_ABORT;
    }
    upload->left -= std::min<std::uintmax_t>(n, upload->left);
    return n;
}

struct Transfer {
    Response response;
    const std::function<bool(const Response&)>* on_head = nullptr;
    const std::function<void(const char*, std::size_t)>* on_chunk = nullptr;
    bool head_done = false;
    bool stopped = false;  // on_head declined the body
    std::optional<std::size_t> max_body_bytes;
    std::size_t body_bytes = 0;
    bool too_large = false;
    std::optional<std::string> bad_status_line;
    std::exception_ptr callback_error;
    const std::function<bool()>* cancel = nullptr;
    bool cancelled = false;

    // idle time-out
    double idle_limit = 30;
    curl_off_t last_bytes = -1;
    std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
    bool timed_out = false;

    bool deliver_head() {
        head_done = true;
        if (!on_head) return true;
        try {
            if (!(*on_head)(response)) {
                stopped = true;
                return false;
            }
        } catch (...) {
            callback_error = std::current_exception();
            return false;
        }
        return true;
    }
};

// "HTTP/" in any case and a version, a blank, three digits from 100 to 599, then a blank and the
// reason phrase or nothing. libcurl lets more through (it reads "HTTP/231 0.1" as status 31). A plain
// scan: the line comes from the server and may be long.
bool parse_status_line(std::string_view line, Response& response) {
    std::string_view rest = line.substr(0, line.find_last_not_of("\r\n") + 1);
    if (!is_status_line(rest) || rest.size() < 6 || !text::is_ascii_digit(rest[5])) return false;
    rest.remove_prefix(6);
    if (rest.size() >= 2 && rest[0] == '.' && text::is_ascii_digit(rest[1])) rest.remove_prefix(2);
    if (rest.size() < 4 || rest[0] != ' ' || rest[1] < '1' || rest[1] > '5' ||
        !text::is_ascii_digit(rest[2]) || !text::is_ascii_digit(rest[3]))
        return false;
    const std::string_view code = rest.substr(1, 3);
    rest.remove_prefix(4);
    if (!rest.empty() && rest[0] != ' ') return false;
    response.status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
    response.reason = trim(rest);
    return true;
}

size_t on_header(char* data, size_t size, size_t nitems, void* userdata) {
    auto* t = static_cast<Transfer*>(userdata);
    const size_t n = size * nitems;
    std::string_view line(data, n);
    if (is_status_line(line)) {
        // a new answer (after a redirect or an interim answer): start over
        t->response.headers.clear();
        if (!parse_status_line(line, t->response)) {
            t->bad_status_line = trim(line);
            return 0;
        }
        return n;
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        t->response.headers.emplace_back(std::string(line.substr(0, colon)),
                                         trim(line.substr(colon + 1)));
    }
    return n;
}

size_t on_write(char* data, size_t size, size_t nmemb, void* userdata) {
    auto* t = static_cast<Transfer*>(userdata);
    const size_t n = size * nmemb;
    if (!t->head_done && !t->deliver_head()) return 0;
    t->body_bytes += n;
    if (t->max_body_bytes && t->body_bytes > *t->max_body_bytes) {
        t->too_large = true;
        return 0;
    }
    if (t->on_chunk) {
        try {
            (*t->on_chunk)(data, n);
        } catch (...) {
            t->callback_error = std::current_exception();
            return 0;
        }
    } else {
        t->response.body.append(data, n);
    }
    return n;
}

int on_progress(void* userdata, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(userdata);
    if (t->cancel && *t->cancel) {
        try {
            t->cancelled = (*t->cancel)();
        } catch (...) {
            t->callback_error = std::current_exception();
            return 1;
        }
        if (t->cancelled) return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    const curl_off_t bytes = dlnow + ulnow;
    if (bytes != t->last_bytes) {
        t->last_bytes = bytes;
        t->last_activity = now;
        return 0;
    }
    const double idle = std::chrono::duration<double>(now - t->last_activity).count();
    if (idle > t->idle_limit) {
        t->timed_out = true;
        return 1;
    }
    return 0;
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

std::string format_seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// Runs one transfer, waking at least every 100 ms so that the idle time-out in on_progress is
// seen promptly (an easy perform only calls it about once a second while nothing moves).
CURLcode run_transfer(CURL* h) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi) return CURLE_OUT_OF_MEMORY;
    curl_multi_add_handle(multi.get(), h);
    int running = 1;
    CURLcode rc = CURLE_OK;
    while (running) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
        if (running) curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) rc = msg->data.result;
    }
    curl_multi_remove_handle(multi.get(), h);
    return rc;
}

// The request's address with its query fields appended.
std::string with_query(const Request& request) {
    std::string url = request.url;
    if (!request.query.empty()) {
        url += (url.find('?') == std::string::npos) ? '?' : '&';
        url += encode_fields(request.query);
    }
    return url;
}

// The options every request shares: address, callbacks into t, time-outs, redirects, certificate
// checks and the protocols allowed.
void set_common_options(CURL* h, const Request& request, const std::string& url, double timeout, Transfer& t,
                        char* error_buffer) {
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(timeout * 1000)));
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 30L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    // Links come from outside: never let one reach a file or another protocol.
    const char* protocols = request.https_only ? "https" : "http,https";
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    const std::string& ca = larkspire::endpoints().ca_bundle;
    if (!ca.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
}

struct HeaderList {
    std::unique_ptr<curl_slist, SlistDeleter> lines;
    bool has_content_type = false;

    void add(const std::string& line) { lines.reset(curl_slist_append(lines.release(), line.c_str())); }
};

// The request's own headers in order, then the client's "Expect:" (no waiting for a go-ahead).
HeaderList request_headers(const Request& request) {
    HeaderList headers;
    for (const auto& [k, v] : request.headers) {
        if (iequals(k, "Content-Type")) headers.has_content_type = true;
        headers.add(k + ": " + v);
    }
    headers.add("Expect:");
    return headers;
}

// What curl reads the body from; it must outlive the transfer.
struct BodySource {
    std::string form_body;
    std::unique_ptr<curl_mime, MimeDeleter> mime;
    std::vector<std::unique_ptr<UploadFile>> files;

    // Throws HttpError when a file sent ended before its announced size.
    void check_files_whole() const {
        for (const auto& upload : files)
            if (upload->shrank)
                throw HttpError("The file changed while it was sent: " + upload->path.string());
    }
};

// Sets the request's body, if any: a form, a multipart form, a file, or an empty POST. A raw body
// without a type of its own is sent with no Content-Type rather than curl's form type.
void set_body(CURL* h, const Request& request, BodySource& body, HeaderList& headers) {
    if (!request.form.empty()) {
        body.form_body = encode_fields(request.form);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.form_body.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.form_body.size()));
    } else if (!request.multipart_fields.empty() || !request.multipart_files.empty()) {
        body.mime.reset(curl_mime_init(h));
        for (const auto& [k, v] : request.multipart_fields) {
            curl_mimepart* part = curl_mime_addpart(body.mime.get());
            curl_mime_name(part, k.c_str());
            curl_mime_data(part, v.c_str(), v.size());
        }
        for (const auto& file : request.multipart_files) {
            UploadFile& upload = *body.files.emplace_back(open_for_reading(file.path));
            curl_mimepart* part = curl_mime_addpart(body.mime.get());
            curl_mime_name(part, file.name.c_str());
            curl_mime_filename(part, file.file_name.c_str());
            if (!file.content_type.empty()) curl_mime_type(part, file.content_type.c_str());
            curl_mime_data_cb(part, static_cast<curl_off_t>(upload.left), read_file, nullptr, nullptr,
                              &upload);
        }
        curl_easy_setopt(h, CURLOPT_MIMEPOST, body.mime.get());
    } else if (request.body_file) {
        UploadFile& upload = *body.files.emplace_back(open_for_reading(*request.body_file));
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, read_file);
        curl_easy_setopt(h, CURLOPT_READDATA, &upload);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(upload.left));
        if (!headers.has_content_type) headers.add("Content-Type:");
    } else if (request.method == "POST") {
        // An empty body: no form type either.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        if (!headers.has_content_type) headers.add("Content-Type:");
    }
}

// Turns the finished transfer into the response, or throws: a callback's own exception, then
// HttpError for a bad status line, an answer too large, a time-out or curl's failure.
Response take_response(CURL* h, CURLcode rc, const Request& request, double timeout, const char* error_buffer,
                       Transfer& t) {
    if (t.callback_error) std::rethrow_exception(t.callback_error);

    char* effective = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
    t.response.url = strip_query(effective ? effective : request.url);

    if (t.bad_status_line) {
        throw HttpError("Invalid status line \"" + text::first_chars(*t.bad_status_line, 100) + "\" from " +
                        t.response.url);
    }
    if (rc != CURLE_OK) {
        if (t.stopped && rc == CURLE_WRITE_ERROR) return std::move(t.response);
        if (t.cancelled) throw HttpError("Cancelled: " + strip_query(request.url));
        if (t.too_large) {
            throw HttpError("Answer larger than " + std::to_string(*request.max_body_bytes) +
                            " bytes from " + strip_query(request.url));
        }
        if (t.timed_out || rc == CURLE_OPERATION_TIMEDOUT) {
            throw HttpError("Timed out after " + format_seconds(timeout) +
                            " seconds waiting for " + strip_query(request.url));
        }
        const std::string detail = error_buffer[0] ? error_buffer : curl_easy_strerror(rc);
        throw HttpError(detail);
    }
    if (!t.head_done) t.deliver_head();
    if (t.callback_error) std::rethrow_exception(t.callback_error);
    return std::move(t.response);
}

Response perform(const Request& request, const std::function<bool(const Response&)>* on_head,
                 const std::function<void(const char*, std::size_t)>* on_chunk) {
    check_request_text(request);
    global_init();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) throw HttpError("could not create an HTTP request");
    CURL* h = curl.get();

    const std::string url = with_query(request);

    Transfer t;
    t.on_head = on_head;
    t.on_chunk = on_chunk;
    t.max_body_bytes = request.max_body_bytes;
    t.cancel = &request.cancel;
    const double timeout = request.timeout_seconds * seams::timeout_scale();
    t.idle_limit = timeout;

    char error_buffer[CURL_ERROR_SIZE] = {0};
    set_common_options(h, request, url, timeout, t, error_buffer);

    HeaderList headers = request_headers(request);
    BodySource body;
    set_body(h, request, body, headers);
    if (request.method != "GET" && request.method != "POST") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.lines.get());

    const CURLcode rc = run_transfer(h);
    body.check_files_whole();
    return take_response(h, rc, request, timeout, error_buffer, t);
}

bool has_control_char(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

}  // namespace

void check_request_text(const Request& request) {
    if (has_control_char(request.method) || has_control_char(request.url))
        throw HttpError("Control character in the request line");
    for (const auto& [name, value] : request.headers) {
        if (has_control_char(name)) throw HttpError("Control character in a request header's name");
        if (has_control_char(value)) throw HttpError("Control character in the request header " + name);
    }
}

std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (iequals(k, name)) return v;
    }
    return std::nullopt;
}

void Response::raise_for_status() const {
    if (status == 0) throw HttpError("No status line in the answer from " + url);
    if (status >= 400 && status < 600) {
        const char* kind = status < 500 ? "Client Error" : "Server Error";
        throw HttpError(std::to_string(status) + " " + kind + ": " + reason + " for url: " + url,
                        status, body);
    }
}

nlohmann::json Response::json() const {
    // Besides malformed text the parser refuses numbers beyond the range of a double (1e400):
    // such an answer is not JSON this client can hold, and fails like any other.
    try {
        return nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        throw HttpError(std::string("Invalid JSON in answer: ") + e.what());
    }
}

Response send(const Request& request) { return perform(request, nullptr, nullptr); }

Response send_streamed(const Request& request, const std::function<bool(const Response&)>& on_head,
                       const std::function<void(const char*, std::size_t)>& on_chunk) {
    return perform(request, &on_head, &on_chunk);
}

std::string url_encode(std::string_view text, Blank blank) {
    static const char* hex = "0123456789ABCDEF";
    const auto unreserved = [](char c) {
        return text::is_ascii_alnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
    };
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (unreserved(c)) {
            out += static_cast<char>(c);
        } else if (c == ' ' && blank == Blank::plus) {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace larkspire::http

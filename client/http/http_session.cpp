// libcurl behind RAII: one easy handle per lookup, its cookie engine, our own redirect loop and limits.
#include "client/http/http_session.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <optional>
#include <stop_token>

#include "client/fetch_error.h"
#include "client/http/ascii_text.h"
#include "client/http/content_coding.h"
#include "text/whitespace.h"

namespace uainflect {
namespace {

struct easy_cleanup {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct multi_cleanup {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct slist_free {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// curl_global_init is not thread-safe in 7.88 and must run once before any handle exists; a function-local
// static gives exactly that.
class curl_global {
  public:
    curl_global() : code_(curl_global_init(CURL_GLOBAL_DEFAULT)) {}
    ~curl_global() {
        if (code_ == CURLE_OK) curl_global_cleanup();
    }
    CURLcode code() const { return code_; }

  private:
    CURLcode code_;
};

void ensure_curl_global() {
    static const curl_global global;
    if (global.code() != CURLE_OK)
        throw fetch_error(failure_kind::network, curl_easy_strerror(global.code()));
}

bool is_followed_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The reason phrase of a status line "HTTP/1.1 404 Not Found\r\n": what follows the code, trimmed.
std::string reason_of_status_line(std::string_view line) {
    std::size_t i = line.find(' ');
    if (i == std::string_view::npos) return {};
    while (i < line.size() && line[i] == ' ') ++i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    return text::trim_spaces(line.substr(i));
}

std::string seconds_text(std::chrono::milliseconds ms) {
    if (ms.count() % 1000 == 0) return std::to_string(ms.count() / 1000) + " 秒";
    return std::to_string(ms.count()) + " ミリ秒";
}

[[noreturn]] void timed_out(failure_cause cause, const std::string& text) {
    throw fetch_error(failure_kind::timed_out, "時間切れ: " + text, cause);
}

}  // namespace

struct http_session::impl {
    using clock = std::chrono::steady_clock;

    service_endpoint endpoint;
    const lookup_context* context;  ///< of the lookup the session now serves
    // The socket of the connection the last exchange ended on, while libcurl keeps it open; read by
    // another thread between exchanges. Declared before the multi handle, whose cleanup closes it.
    std::atomic<curl_socket_t> kept_socket{CURL_SOCKET_BAD};
    // The multi handle holds the session's connections (its cache) and lets a cancellation wake the wait
    // for the network at once; declared first, so that the easy handle goes before it.
    std::unique_ptr<CURLM, multi_cleanup> multi;
    std::unique_ptr<CURL, easy_cleanup> easy;
    std::unique_ptr<curl_slist, slist_free> headers;
    char error[CURL_ERROR_SIZE] = {};
    std::string body;
    bool body_too_large = false;
    std::string reason;
    std::string content_encoding;  ///< of the answer whose status line came last
    bool in_trailers = false;      ///< the header block of that answer has ended
    std::string post_body;
    std::size_t post_sent = 0;  ///< how much of post_body libcurl has read
    // libcurl asked to rewind the POST body, to send it again after a reused connection died unanswered.
    bool resend_refused = false;
    bool answer_began = false;  ///< a header line or body byte of the answer came
    // The idle check: when a byte last came, once the request is on its way (connecting has a time-out of
    // its own).
    std::optional<clock::time_point> last_received;
    bool idle = false;
    bool cancelled = false;
    bool connect_bound_is_deadline = false;  ///< the connect time-out was cut to the lookup's time left
    bool lost = false;                       ///< see http_session::lost_unanswered()
    bool fresh_next = false;                 ///< see use_fresh_connection()
    // The first-byte watch of the next request (see watch_first_byte()), and when that request went out.
    std::chrono::milliseconds late_bound{0};
    std::function<void()> on_late;
    std::optional<clock::time_point> request_out;
    std::chrono::microseconds answer_wait{0};
    // An exception thrown inside a callback, carried past libcurl's C frames and thrown again after.
    std::exception_ptr callback_failure;

    template <typename T>
    void set(CURLoption option, T value) {
        const CURLcode rc = curl_easy_setopt(easy.get(), option, value);
        if (rc != CURLE_OK) throw fetch_error(failure_kind::network, curl_easy_strerror(rc));
    }

    template <typename T>
    T info(CURLINFO what) {
        T value{};
        const CURLcode rc = curl_easy_getinfo(easy.get(), what, &value);
        if (rc != CURLE_OK) throw fetch_error(failure_kind::network, curl_easy_strerror(rc));
        return value;
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self_ptr) noexcept {
        auto* self = static_cast<impl*>(self_ptr);
        const std::size_t n = size * count;
        self->last_received = clock::now();
        self->answer_began = true;
        if (self->body.size() + n > MAX_BODY_BYTES) {
            self->body_too_large = true;
            return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
        }
        try {
            self->body.append(data, n);
        } catch (...) {
            self->callback_failure = std::current_exception();
            return 0;
        }
        return n;
    }

    static std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* self_ptr) noexcept {
        auto* self = static_cast<impl*>(self_ptr);
        const std::size_t n = std::min(size * count, self->post_body.size() - self->post_sent);
        std::memcpy(buffer, self->post_body.data() + self->post_sent, n);
        self->post_sent += n;
        return n;
    }

    // libcurl rewinds the body only to send the request a second time: when the connection it reused
    // died before the answer, it would repeat the POST on a fresh one by itself. The caller decides that
    // (a POST must not reach the service more often than the lookup allows), so the rewind fails and the
    // transfer ends with CURLE_SEND_FAIL_REWIND.
    static int on_seek(void* self_ptr, curl_off_t, int) noexcept {
        static_cast<impl*>(self_ptr)->resend_refused = true;
        return CURL_SEEKFUNC_FAIL;
    }

    // Each answer of a redirect chain, and any interim 1xx answer, starts with its own status line: the
    // last one seen belongs to the answer that ends the transfer. Header lines after the blank line that
    // ends its header block are chunked trailers, whose codings no server applies to the body.
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self_ptr) noexcept {
        auto* self = static_cast<impl*>(self_ptr);
        const std::string_view line(data, size * count);
        self->last_received = clock::now();
        self->answer_began = true;
        try {
            if (line.starts_with("HTTP/")) {
                self->reason = reason_of_status_line(line);
                self->content_encoding.clear();
                self->in_trailers = false;
            } else if (line == "\r\n" || line == "\n") {
                self->in_trailers = true;
            } else if (!self->in_trailers && detail::istarts_with(line, "content-encoding:")) {
                if (!self->content_encoding.empty()) self->content_encoding += ',';
                self->content_encoding += text::trim_spaces(line.substr(17));
                // Far more than any real answer has; unpack_content() refuses more than a handful.
                if (self->content_encoding.size() > 4096) return 0;
            }
        } catch (...) {
            self->callback_failure = std::current_exception();
            return 0;
        }
        return size * count;
    }

    // OpenSSL reports every TLS record it reads: a trickle of single bytes is traffic, even while libcurl
    // waits for the end of a header line and calls none of the callbacks above.
    // It also tells the first byte of an answer from a connection's mere end (a close_notify alert): only
    // an application data record carries the answer, in TLS 1.3 known by its inner content type.
    static void on_tls_record(int write_p, int, int content_type, const void* data, std::size_t size,
                              SSL* ssl, void* self_ptr) noexcept {
        if (write_p != 0) return;
        auto* self = static_cast<impl*>(self_ptr);
        if (content_type == SSL3_RT_HEADER) self->last_received = clock::now();
        const int carrying = SSL_version(ssl) == TLS1_3_VERSION ? SSL3_RT_INNER_CONTENT_TYPE : SSL3_RT_HEADER;
        if (content_type == carrying && size >= 1 &&
            *static_cast<const unsigned char*>(data) == SSL3_RT_APPLICATION_DATA)
            self->answer_began = true;
    }

    static CURLcode on_tls_context(CURL*, void* ssl_ctx, void* self_ptr) noexcept {
        SSL_CTX_set_msg_callback(static_cast<SSL_CTX*>(ssl_ctx), &impl::on_tls_record);
        SSL_CTX_set_msg_callback_arg(static_cast<SSL_CTX*>(ssl_ctx), self_ptr);
        return CURLE_OK;
    }

    // Called by libcurl at least once a second during a transfer, and on every read.
    static int on_progress(void* self_ptr, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
        auto* self = static_cast<impl*>(self_ptr);
        if (self->context->stop_requested()) {
            self->cancelled = true;
            return 1;
        }
        const auto now = clock::now();
        if (!self->last_received) {
            curl_off_t pretransfer = 0;
            // Set once the connection stands and the request is about to go, reused connections too.
            if (curl_easy_getinfo(self->easy.get(), CURLINFO_PRETRANSFER_TIME_T, &pretransfer) == CURLE_OK &&
                pretransfer > 0)
                self->last_received = now;
            return 0;
        }
        if (now - *self->last_received >= self->endpoint.idle_timeout) {
            self->idle = true;
            return 1;
        }
        return 0;
    }

    static curl_socket_t on_open_socket(void*, curlsocktype, curl_sockaddr* address) noexcept {
        return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    // Every connection of the session ends here, also those libcurl drops from its cache: the kept
    // socket is forgotten before its number can be given to another descriptor.
    static int on_close_socket(void* self_ptr, curl_socket_t fd) noexcept {
        auto* self = static_cast<impl*>(self_ptr);
        curl_socket_t kept = fd;
        self->kept_socket.compare_exchange_strong(kept, CURL_SOCKET_BAD);
        return ::close(fd);
    }

    impl(const service_endpoint& e, const lookup_context& c) : endpoint(e), context(&c) {
        ensure_curl_global();
        multi.reset(curl_multi_init());
        easy.reset(curl_easy_init());
        if (!easy || !multi)
            throw fetch_error(failure_kind::local_failure, "libcurl の転送ハンドルを作れません");
        // libcurl adds "Expect: 100-continue" to larger POSTs; an empty value removes it, so that a large
        // view state does not wait for a 100 answer the service may never send.
        curl_slist* list = curl_slist_append(nullptr, "Expect:");
        if (list == nullptr)
            throw fetch_error(failure_kind::local_failure, "libcurl の要求ヘッダーを作れません");
        headers.reset(list);

        set(CURLOPT_NOSIGNAL, 1L);
        // A name lookup runs in a thread of libcurl's that no time-out or cancellation reaches: the
        // system's resolver waits out its own time-outs (5 s a try by default). Unless told to leave
        // that thread behind, libcurl joins it when the transfer ends, so a lookup past its deadline,
        // or a window closing, would wait for the resolver.
        set(CURLOPT_QUICK_EXIT, 1L);
        set(CURLOPT_ERRORBUFFER, error);
        set(CURLOPT_COOKIEFILE, "");  // the in-memory cookie engine, empty at the start of each lookup
        // libcurl 7.88 takes a gzip stream that ends early for a whole answer; the client unpacks the
        // codings it asks for itself, so that a cut-off page is a failure and not half a table.
        set(CURLOPT_ACCEPT_ENCODING, std::string(ACCEPTED_CODINGS).c_str());
        set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        if (!endpoint.ca_file.empty()) {
            // The file replaces the system store: libcurl would otherwise still trust its default CApath.
            set(CURLOPT_CAINFO, endpoint.ca_file.c_str());
            set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        }
        // HTTP/2 answers carry no reason phrase, and the status check shows it.
        set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        // Only TLS connections: each one's certificate and host are verified, also after a redirect.
        set(CURLOPT_PROTOCOLS_STR, "https");
        set(CURLOPT_FOLLOWLOCATION, 0L);
        set(CURLOPT_HTTPHEADER, headers.get());
        set(CURLOPT_WRITEFUNCTION, &impl::on_body);
        set(CURLOPT_WRITEDATA, this);
        set(CURLOPT_HEADERFUNCTION, &impl::on_header);
        set(CURLOPT_HEADERDATA, this);
        set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(endpoint.connect_timeout.count()));
        set(CURLOPT_NOPROGRESS, 0L);
        set(CURLOPT_XFERINFOFUNCTION, &impl::on_progress);
        set(CURLOPT_XFERINFODATA, this);
        set(CURLOPT_SSL_CTX_FUNCTION, &impl::on_tls_context);
        set(CURLOPT_SSL_CTX_DATA, this);
        set(CURLOPT_READFUNCTION, &impl::on_read);
        set(CURLOPT_READDATA, this);
        set(CURLOPT_SEEKFUNCTION, &impl::on_seek);
        set(CURLOPT_SEEKDATA, this);
        set(CURLOPT_OPENSOCKETFUNCTION, &impl::on_open_socket);
        set(CURLOPT_OPENSOCKETDATA, this);
        set(CURLOPT_CLOSESOCKETFUNCTION, &impl::on_close_socket);
        set(CURLOPT_CLOSESOCKETDATA, this);
    }

    // One transfer through the multi handle: the same as curl_easy_perform, but a cancellation wakes the
    // wait for the network at once instead of at libcurl's next progress call, up to a second later.
    CURLcode perform(const std::function<void()>& in_flight) {
        kept_socket = CURL_SOCKET_BAD;
        CURLMcode mc = curl_multi_add_handle(multi.get(), easy.get());
        if (mc != CURLM_OK) throw fetch_error(failure_kind::network, curl_multi_strerror(mc));
        struct removal {
            impl& self;
            ~removal() { curl_multi_remove_handle(self.multi.get(), self.easy.get()); }
        } const remove_after{*this};
        CURLM* const waker = multi.get();
        const std::stop_callback wake{context->stop_token(), [waker] { curl_multi_wakeup(waker); }};
        bool told = !in_flight;
        for (;;) {
            int running = 0;
            mc = curl_multi_perform(multi.get(), &running);
            if (mc != CURLM_OK) throw fetch_error(failure_kind::network, curl_multi_strerror(mc));
            // The request is out once the connection stands (set for reused connections too); the
            // caller's work then overlaps the wait for the answer, not the connection's set-up.
            curl_off_t pretransfer = 0;
            if (!told &&
                curl_easy_getinfo(easy.get(), CURLINFO_PRETRANSFER_TIME_T, &pretransfer) == CURLE_OK &&
                pretransfer > 0) {
                told = true;
                in_flight();
            }
            if (running == 0) break;
            if (context->stop_requested()) {
                cancelled = true;
                return CURLE_ABORTED_BY_CALLBACK;
            }
            auto wait = CONTEXT_POLL_INTERVAL;
            if (on_late) {
                if (!request_out &&
                    curl_easy_getinfo(easy.get(), CURLINFO_PRETRANSFER_TIME_T, &pretransfer) == CURLE_OK &&
                    pretransfer > 0)
                    request_out = clock::now();
                if (request_out && !answer_began) {
                    const auto waited = clock::now() - *request_out;
                    if (waited >= late_bound) {
                        // Called once: the callback is dropped before it runs.
                        std::function<void()> late = std::move(on_late);
                        on_late = nullptr;
                        late();
                    } else {
                        wait =
                            std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(late_bound - waited));
                    }
                }
            }
            mc = curl_multi_poll(multi.get(), nullptr, 0,
                                 static_cast<int>(std::max<long long>(1, wait.count())), nullptr);
            if (mc != CURLM_OK) throw fetch_error(failure_kind::network, curl_multi_strerror(mc));
        }
        int queued = 0;
        CURLcode result = CURLE_OK;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
            if (message->msg == CURLMSG_DONE) result = message->data.result;
        // The connection the transfer left in the cache. libcurl looks it up in the multi handle's cache,
        // so it is asked while the handle is still in the multi handle.
        curl_socket_t kept = CURL_SOCKET_BAD;
        if (result != CURLE_OK || curl_easy_getinfo(easy.get(), CURLINFO_ACTIVESOCKET, &kept) != CURLE_OK)
            kept = CURL_SOCKET_BAD;
        kept_socket = kept;
        return result;
    }

    // How long the answer took to begin once the request was out: a round trip of the path and the
    // server's own time, what the next answer on the same path should take too.
    void note_answer_wait() {
        curl_off_t out = 0, first = 0;
        if (curl_easy_getinfo(easy.get(), CURLINFO_PRETRANSFER_TIME_T, &out) != CURLE_OK ||
            curl_easy_getinfo(easy.get(), CURLINFO_STARTTRANSFER_TIME_T, &first) != CURLE_OK || first <= out)
            return;
        answer_wait = std::chrono::microseconds(first - out);
    }

    std::string lookup_timed_out(const std::string& url) const {
        return "検索が " + seconds_text(context->total()) + " を超えました（" + capped_text(url) +
               " の応答待ち）";
    }

    // Whether the transfer ended because the server closed the connection after the request and before
    // any byte of the answer. libcurl names the step that noticed: a refused re-send of a POST on a
    // reused connection, an empty reply (a FIN, with or without a TLS close_notify before it), or a failed
    // read or write (a reset). A connection that never stood fails otherwise (a connect or TLS error).
    bool closed_unanswered(CURLcode rc) {
        if (answer_began || idle || cancelled) return false;
        switch (rc) {
            case CURLE_SEND_FAIL_REWIND:
                return resend_refused;
            case CURLE_GOT_NOTHING:
            case CURLE_RECV_ERROR:
            case CURLE_SEND_ERROR: {
                curl_off_t pretransfer = 0;
                return curl_easy_getinfo(easy.get(), CURLINFO_PRETRANSFER_TIME_T, &pretransfer) == CURLE_OK &&
                       pretransfer > 0;
            }
            default:
                return false;
        }
    }

    [[noreturn]] void fail(CURLcode rc, const std::string& url) {
        if (callback_failure) std::rethrow_exception(callback_failure);
        if (body_too_large)
            throw fetch_error(failure_kind::answer_too_large, oversize_description(url, MAX_BODY_BYTES));
        if (cancelled) context->check();
        if (idle)
            timed_out(failure_cause::idle, capped_text(url) + " から " + seconds_text(endpoint.idle_timeout) +
                                               " 何も届きませんでした");
        if (closed_unanswered(rc))
            throw fetch_error(failure_kind::network,
                              "サーバーが応答せずに接続を閉じました（" + capped_text(url) + "）",
                              failure_cause::closed_unanswered);
        const std::string detail =
            error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(rc));
        if (rc == CURLE_OPERATION_TIMEDOUT) {
            // The connect time-out is cut to the lookup's time left, so the lookup's own bound may be
            // what ended a connect too. libcurl may end a connect a few milliseconds before the time it
            // was given, so that the lookup has some left: which bound was set says which one ended it.
            if (detail.starts_with("Operation timed out") || connect_bound_is_deadline ||
                context->left().count() <= 0)
                timed_out(failure_cause::lookup_deadline, lookup_timed_out(url) + " (" + detail + ")");
            timed_out(failure_cause::connect, seconds_text(endpoint.connect_timeout) + " 以内に " +
                                                  capped_text(url) + " に接続できませんでした (" + detail +
                                                  ")");
        }
        throw fetch_error(failure_kind::network, capped_text(detail));
    }

    http_response request(std::string url, bool post, const std::function<void()>& in_flight) {
        lost = false;
        for (int followed = 0;; ++followed) {
            if (post) {
                // The body through the read callback rather than CURLOPT_POSTFIELDS, which libcurl
                // would send a second time by itself (see on_seek).
                set(CURLOPT_POST, 1L);
                set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body.size()));
                post_sent = 0;
            } else {
                set(CURLOPT_HTTPGET, 1L);
            }
            // One deadline for the whole lookup: its exchanges and redirects share it.
            if (context->stop_requested()) context->check();
            const auto left = context->left();
            if (left.count() <= 0) timed_out(failure_cause::lookup_deadline, lookup_timed_out(url));
            set(CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
            connect_bound_is_deadline = left < endpoint.connect_timeout;
            set(CURLOPT_CONNECTTIMEOUT_MS,
                static_cast<long>(std::min(left, endpoint.connect_timeout).count()));
            set(CURLOPT_URL, url.c_str());
            body.clear();
            body_too_large = false;
            reason.clear();
            content_encoding.clear();
            in_trailers = false;
            last_received.reset();
            idle = false;
            cancelled = false;
            callback_failure = nullptr;
            resend_refused = false;
            answer_began = false;
            error[0] = '\0';
            set(CURLOPT_FRESH_CONNECT, fresh_next && followed == 0 ? 1L : 0L);
            fresh_next = false;
            request_out.reset();
            if (followed > 0) on_late = nullptr;
            const CURLcode rc = perform(followed == 0 ? in_flight : std::function<void()>{});
            on_late = nullptr;
            if (rc == CURLE_OK) note_answer_wait();
            if (rc != CURLE_OK || callback_failure) {
                lost = post && resend_refused && !answer_began && !idle && !cancelled;
                fail(rc, url);
            }

            const long status = info<long>(CURLINFO_RESPONSE_CODE);
            const char* location = info<char*>(CURLINFO_REDIRECT_URL);
            if (is_followed_redirect(status) && location != nullptr) {
                if (followed == MAX_REDIRECTS)
                    throw fetch_error(failure_kind::too_many_redirects,
                                      "Maximum (" + std::to_string(MAX_REDIRECTS) + ") redirects followed");
                // 307 and 308 repeat the request as it was; the others turn a POST into a GET.
                if (post && status != 307 && status != 308) {
                    post = false;
                    post_body.clear();
                }
                url = location;
                continue;
            }
            http_response response;
            response.status = status;
            response.reason = std::move(reason);
            const char* effective = info<char*>(CURLINFO_EFFECTIVE_URL);
            response.url = effective != nullptr ? effective : url;
            const char* content_type = info<char*>(CURLINFO_CONTENT_TYPE);
            response.content_type = content_type != nullptr ? content_type : "";
            // An error answer's page is never read, so its packing cannot matter.
            if (status_failure(status, response.reason, response.url).empty())
                response.body =
                    unpack_content(std::move(body), content_encoding, MAX_BODY_BYTES, response.url);
            body.clear();
            return response;
        }
    }
};

http_session::http_session(const service_endpoint& endpoint, const lookup_context& context)
    : impl_(std::make_unique<impl>(endpoint, context)) {}

http_session::~http_session() = default;

void http_session::serve(const lookup_context& context) {
    impl_->context = &context;
}

http_response http_session::get(const std::string& url) {
    impl_->post_body.clear();
    return impl_->request(url, false, {});
}

http_response http_session::post_form(const std::string& url, std::string body,
                                      const std::function<void()>& in_flight) {
    impl_->post_body = std::move(body);
    return impl_->request(url, true, in_flight);
}

void http_session::use_fresh_connection() {
    impl_->fresh_next = true;
}

void http_session::watch_first_byte(std::chrono::milliseconds bound, std::function<void()> late) {
    impl_->late_bound = bound;
    impl_->on_late = std::move(late);
}

std::chrono::microseconds http_session::answer_wait() const {
    return impl_->answer_wait;
}

std::vector<std::string> http_session::cookies() const {
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(impl_->easy.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK) return {};
    const std::unique_ptr<curl_slist, slist_free> owned(list);
    std::vector<std::string> lines;
    for (curl_slist* l = list; l != nullptr; l = l->next) lines.emplace_back(l->data);
    return lines;
}

void http_session::add_cookies(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) impl_->set(CURLOPT_COOKIELIST, line.c_str());
}

bool http_session::lost_unanswered() const {
    return impl_->lost;
}

bool http_session::has_idle_connection() const {
    const curl_socket_t fd = impl_->kept_socket;
    if (fd == CURL_SOCKET_BAD) return false;
    // Nothing may arrive on an idle HTTP/1.1 connection: a byte (a TLS alert, a close_notify, a stray
    // answer), an end of stream or a reset all mean the server is done with it.
    pollfd p{fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
    const int ready = ::poll(&p, 1, 0);
    return ready == 0;
}

std::string status_failure(long status, std::string_view reason, std::string_view url) {
    const char* kind = status >= 400 && status <= 499   ? "Client"
                       : status >= 500 && status <= 599 ? "Server"
                                                        : nullptr;
    if (kind == nullptr) return {};
    // Both parts come from the server; a normal one keeps its exact wording.
    return std::to_string(status) + " " + kind + " Error: " + capped_text(reason) +
           " for url: " + capped_text(url);
}

void check_status(const http_response& response) {
    std::string failure = status_failure(response.status, response.reason, response.url);
    if (!failure.empty()) throw fetch_error(failure_kind::http_status, failure);
}

}  // namespace uainflect

// The scripted cpp-httplib server, the raw TLS server and the silent listener of the client tests.
#include "tests/support/test_https_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <strings.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <stdexcept>

namespace uainflect::test {
namespace {

bool iequals(std::string_view a, std::string_view b) {
    // The sizes are compared first, so strncasecmp stays within both views, which need not end in
    // a null byte.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A listening TCP socket on 127.0.0.1 at a port the kernel picks.
int listen_loopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("test server: socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname below reads the choice back.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("test server: bind/listen");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

std::string loopback_url(int port, std::string_view path) {
    return "https://127.0.0.1:" + std::to_string(port) + std::string(path);
}

}  // namespace

std::string recorded_request::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (iequals(n, name)) return v;
    return {};
}

bool recorded_request::has_header(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return iequals(h.first, name); });
}

scripted_response scripted_response::redirect(int status, std::string location) {
    scripted_response r;
    r.status = status;
    // An empty content type makes the server's route set the body directly, without a Content-Type
    // header.
    r.content_type.clear();
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

scripted_response& scripted_response::with_cookie(std::string set_cookie) {
    // Appended, not replaced, so several calls give several Set-Cookie headers.
    headers.emplace_back("Set-Cookie", std::move(set_cookie));
    return *this;
}

scripted_response& scripted_response::with_header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

scripted_response html_response(std::string body, std::string content_type) {
    scripted_response r;
    r.body = std::move(body);
    r.content_type = std::move(content_type);
    return r;
}

// ---------------------------------------------------------------------------------------------------------

struct test_https_server::impl {
    httplib::SSLServer server;
    std::thread thread;
    // Guards log and scripts, which httplib's handler threads and the test's thread both use.
    mutable std::mutex mutex;
    std::vector<recorded_request> log;
    // Keyed by method and the exact request target. A script for "/dictua/" does not answer
    // "/dictua/?a=1".
    std::map<std::pair<std::string, std::string>, handler> scripts;

    impl(const std::string& cert, const std::string& key) : server(cert.c_str(), key.c_str()) {}
};

test_https_server::test_https_server(const test_pki& pki, server_certificate cert,
                                     std::chrono::seconds keep_alive) {
    const bool wrong = cert == server_certificate::wrong_host;
    ca_file_ = pki.ca_file();
    impl_ = std::make_unique<impl>(wrong ? pki.wrong_host_cert_file() : pki.server_cert_file(),
                                   wrong ? pki.wrong_host_key_file() : pki.server_key_file());
    if (!impl_->server.is_valid()) throw std::runtime_error("test server: SSLServer is not valid");
    // A plain pointer is enough for the lambdas below: the server and the thread that hold them
    // are members of this same impl.
    impl* self = impl_.get();
    // Catch-all routes rather than a pre-routing handler: httplib reads the body only before routes.
    const auto serve = [self](const httplib::Request& req, httplib::Response& res) {
        recorded_request rec;
        rec.method = req.method;
        rec.path = req.target;
        for (const auto& [n, v] : req.headers) rec.headers.emplace_back(n, v);
        rec.body = req.body;
        rec.remote_port = req.remote_port;
        rec.received_at = std::chrono::steady_clock::now();
        handler h;
        {
            // The request is logged and the handler copied under the lock, but the handler runs
            // after its release. It may therefore call on() or requests() without a deadlock, and
            // a slow one does not hold up other requests.
            std::lock_guard lock{self->mutex};
            self->log.push_back(rec);
            const auto it = self->scripts.find({rec.method, rec.path});
            if (it != self->scripts.end()) h = it->second;
        }
        scripted_response answer;
        if (h) {
            answer = h(rec);
        } else {
            answer.status = 404;
            answer.body = "not scripted";
            answer.content_type = "text/plain";
        }
        res.status = answer.status;
        // The response headers are a multimap, so repeated names such as Set-Cookie all reach the
        // client.
        for (auto& [n, v] : answer.headers) res.headers.emplace(n, v);
        if (answer.content_type.empty())
            res.body = std::move(answer.body);
        else
            res.set_content(answer.body, answer.content_type);
    };
    self->server.Get(".*", serve).Post(".*", serve).Put(".*", serve).Delete(".*", serve).Patch(".*", serve);
    // Without it Nagle's algorithm holds each answer's last segment until the client's delayed ACK,
    // some 40 ms an exchange that a real server does not add.
    self->server.set_tcp_nodelay(true);
    self->server.set_keep_alive_timeout(static_cast<time_t>(keep_alive.count()));
    // Bound here and not on the thread, so that port_ is known, and a failure is thrown, before
    // the constructor returns.
    port_ = self->server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server: bind_to_any_port");
    self->thread = std::thread([self] { self->server.listen_after_bind(); });
    // listen_after_bind sets the running flag on the thread; wait for it so stop() cannot come first.
    for (int i = 0; i < 500 && !self->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

test_https_server::~test_https_server() {
    // stop() makes listen_after_bind return on the thread; without it the join would never end.
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string test_https_server::url(std::string_view path) const {
    return loopback_url(port_, path);
}

service_endpoint test_https_server::endpoint() const {
    service_endpoint e;
    e.base_url = base_url();
    e.ca_file = ca_file_;
    return e;
}

void test_https_server::on(std::string method, std::string path, handler h) {
    std::lock_guard lock{impl_->mutex};
    // A request that has already copied the earlier handler still finishes with it.
    impl_->scripts[{std::move(method), std::move(path)}] = std::move(h);
}

void test_https_server::answer(std::string method, std::string path, scripted_response r) {
    // The lambda keeps the response and returns a fresh copy for each request, so serving one
    // answer cannot alter the next.
    on(std::move(method), std::move(path), [r = std::move(r)](const recorded_request&) { return r; });
}

void test_https_server::answer_in_turn(std::string method, std::string path,
                                       std::vector<scripted_response> rs) {
    // With an empty list, size() - 1 below would wrap around to a huge index.
    if (rs.empty()) throw std::invalid_argument("answer_in_turn needs at least one answer");
    // Held by shared pointer because the handler is copied for each request: a counter stored by
    // value would start at 0 in every copy.
    auto state = std::make_shared<std::pair<std::vector<scripted_response>, std::size_t>>(std::move(rs), 0);
    // httplib runs handlers on a pool of threads: the turn counter needs its own lock.
    auto m = std::make_shared<std::mutex>();
    on(std::move(method), std::move(path), [state, m](const recorded_request&) {
        std::lock_guard lock{*m};
        auto& [answers, next] = *state;
        // With three answers, successive requests get indexes 0, 1, 2, 2 and so on.
        const std::size_t i = std::min(next, answers.size() - 1);
        ++next;
        return answers[i];
    });
}

std::vector<recorded_request> test_https_server::requests() const {
    std::lock_guard lock{impl_->mutex};
    return impl_->log;
}

std::size_t test_https_server::count(std::string_view method) const {
    std::lock_guard lock{impl_->mutex};
    // The method is compared exactly, case included.
    return static_cast<std::size_t>(std::count_if(
        impl_->log.begin(), impl_->log.end(), [&](const recorded_request& r) { return r.method == method; }));
}

void test_https_server::clear_requests() {
    std::lock_guard lock{impl_->mutex};
    impl_->log.clear();
}

// ---------------------------------------------------------------------------------------------------------

namespace {

struct ssl_ctx_free {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct ssl_free {
    void operator()(SSL* s) const { SSL_free(s); }
};

// Reads one request (head and a Content-Length body) from a TLS connection; false when the peer went away.
bool read_request(SSL* ssl, recorded_request& out) {
    std::string data;
    char buf[4096];
    std::size_t head_end = std::string::npos;
    // A read may end anywhere, even inside the blank line, so the whole buffer is searched again
    // after each one.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        const int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) return false;
        data.append(buf, static_cast<std::size_t>(n));
        // A head that has not ended within 1 MiB is given up, which bounds the buffer.
        if (data.size() > (1u << 20)) return false;
    }
    const std::string head = data.substr(0, head_end);
    // The last read may have gone past the head. What follows the four bytes of the blank line is
    // the start of the body.
    std::string body = data.substr(head_end + 4);
    std::size_t line_end = head.find("\r\n");
    const std::string request_line = head.substr(0, line_end);
    // In "POST /dictua/ HTTP/1.1" the spaces are at 4 and 13, so the path is the 13 - 4 - 1 = 8
    // characters from index 5.
    const std::size_t sp1 = request_line.find(' ');
    const std::size_t sp2 = request_line.find(' ', sp1 + 1);
    out.method = request_line.substr(0, sp1);
    out.path = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::size_t content_length = 0;
    // line_end is the line break before the next header. After the last header it becomes npos,
    // which ends the loop once that header has been stored.
    while (line_end != std::string::npos && line_end < head.size()) {
        const std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string line =
            head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        // Strips leading spaces only. For a value of nothing but spaces the search gives npos, and
        // the whole value is erased.
        value.erase(0, value.find_first_not_of(' '));
        out.headers.emplace_back(line.substr(0, colon), value);
        if (iequals(line.substr(0, colon), "Content-Length")) content_length = std::stoul(value);
    }
    // Only the part of the body that did not arrive with the head is still to be read. Without a
    // Content-Length the target is 0 and nothing more is read.
    while (body.size() < content_length) {
        const int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) return false;
        body.append(buf, static_cast<std::size_t>(n));
    }
    out.body = std::move(body);
    return true;
}

}  // namespace

struct raw_https_server::impl {
    std::unique_ptr<SSL_CTX, ssl_ctx_free> ctx;
    int listen_fd = -1;
    script answer_for;
    // Set before start() and not changed afterwards, so the accept thread reads it without a lock.
    bool concurrent = false;
    std::thread thread;
    // Touched only by the accept thread, which adds to it and joins its threads in run(); hence no
    // lock.
    std::vector<std::thread> connections;
    // Set once by the destructor. The waiting loops look at it about every 50 ms, which is how a
    // blocked connection comes to an end.
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::vector<recorded_request> log;

    // Waits until fd is readable or the server stops; false when stopping.
    bool wait_readable(int fd) const {
        // Polling in slices of 50 ms lets the loop notice a stop. A closed peer also counts as
        // readable, and the read that follows then reports the end.
        while (!stopping) {
            pollfd p{fd, POLLIN, 0};
            const int r = ::poll(&p, 1, 50);
            if (r > 0) return true;
        }
        return false;
    }

    // A trickle's pause, cut short when the server stops; false then.
    bool pause(std::chrono::milliseconds how_long) const {
        // The deadline is fixed once, so oversleeping in one slice does not lengthen the whole
        // pause. A pause of 200 ms takes about four slices.
        const auto until = std::chrono::steady_clock::now() + how_long;
        while (!stopping) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return true;
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds{50}));
        }
        return false;
    }

    // Stays silent, draining whatever the client sends, until the client closes or the server stops.
    void stay_silent(int fd) const {
        char buf[1024];
        while (!stopping) {
            pollfd p{fd, POLLIN, 0};
            // Reads the raw socket below TLS, so the client's bytes are thrown away undecrypted. A
            // recv of 0 is the client's FIN.
            if (::poll(&p, 1, 50) > 0 && ::recv(fd, buf, sizeof buf, MSG_DONTWAIT) == 0) break;
        }
    }

    void serve_connection(int fd, int connection) {
        // Every return below frees the TLS object but leaves fd open, because SSL_set_fd does not
        // take ownership of it; the caller closes it afterwards.
        std::unique_ptr<SSL, ssl_free> ssl{SSL_new(ctx.get())};
        if (!ssl) return;
        SSL_set_fd(ssl.get(), fd);
        // SSL_accept blocks on this socket, so the wait comes first: a client that connects and
        // says nothing cannot then hold up the destructor.
        if (!wait_readable(fd) || SSL_accept(ssl.get()) != 1) return;
        sockaddr_in peer{};
        socklen_t peer_size = sizeof peer;
        const int port = ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) == 0
                             ? ntohs(peer.sin_port)
                             : -1;
        for (int request = 0;; ++request) {
            recorded_request rec;
            // OpenSSL may already hold decrypted bytes of the next request from the last record.
            // The socket would not show them as readable, so SSL_pending is asked before the wait.
            if ((SSL_pending(ssl.get()) == 0 && !wait_readable(fd)) || !read_request(ssl.get(), rec)) return;
            rec.remote_port = port;
            {
                // Recorded before the answer is chosen, so a client that has its answer can count
                // on finding the request in requests().
                std::lock_guard lock{mutex};
                log.push_back(rec);
            }
            const raw_answer answer = answer_for(raw_exchange{connection, request, rec});
            std::size_t sent = 0;
            // A paced answer goes out one byte a write. Otherwise 40000 bytes go as 16384, 16384
            // and 7232.
            const std::size_t step = answer.pace.count() > 0 ? 1 : 16384;
            while (sent < answer.bytes.size()) {
                // The pause comes before the first byte too: five bytes at 200 ms take about a
                // second.
                if (answer.pace.count() > 0 && !pause(answer.pace)) return;
                const int n =
                    SSL_write(ssl.get(), answer.bytes.data() + sent,
                              static_cast<int>(std::min<std::size_t>(answer.bytes.size() - sent, step)));
                if (n <= 0) return;
                sent += static_cast<std::size_t>(n);
            }
            switch (answer.then) {
                case raw_answer::after::keep_open:
                    // Continues the outer for loop with the connection's next request; the other
                    // cases return and so end the connection.
                    continue;
                case raw_answer::after::stray: {
                    static constexpr std::string_view STRAY = "HTTP/1.1 200 OK\r\n";
                    if (!pause(std::chrono::milliseconds{100}) ||
                        SSL_write(ssl.get(), STRAY.data(), static_cast<int>(STRAY.size())) <= 0)
                        return;
                    stay_silent(fd);
                    return;
                }
                case raw_answer::after::hang:
                    // With no bytes in the answer, the client has sent its request and never hears
                    // anything.
                    stay_silent(fd);
                    return;
                case raw_answer::after::drop:
                    return;  // the caller closes the socket: a FIN without a close_notify before it
                case raw_answer::after::reset: {
                    // A reset makes the client's kernel drop what it has not read yet: the client is given
                    // a moment to read the answer first. A zero linger time makes close() send the reset.
                    if (!answer.bytes.empty() && !pause(std::chrono::milliseconds{100})) return;
                    // Only sets the option; the reset itself goes out when the caller closes the
                    // socket.
                    const linger abort_on_close{1, 0};
                    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
                    return;
                }
                case raw_answer::after::close:
                    // Sends close_notify without waiting for the client's own; the caller's
                    // close() then sends the FIN.
                    SSL_shutdown(ssl.get());
                    return;
            }
            return;
        }
    }

    void run() {
        int connection = 0;
        while (wait_readable(listen_fd)) {
            const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // Counted only after a successful accept, so the numbers follow the order of
            // acceptance without gaps.
            const int number = connection++;
            // Captured by value, because on a thread of its own the lambda outlives this pass of
            // the loop. When not concurrent it runs right here, and further clients wait in the
            // listen backlog until it ends.
            const auto serve = [this, fd, number] {
                serve_connection(fd, number);
                ::close(fd);
            };
            if (concurrent)
                connections.emplace_back(serve);
            else
                serve();
        }
        // Reached only once stopping is set, which also ends the waits of these connections.
        // Finished threads stay in the list until then.
        for (std::thread& t : connections) t.join();
    }

    void start(const test_pki& pki, int& port) {
        // A client that hangs up while an answer is written (a window closed mid-lookup) would end the
        // whole test process with SIGPIPE at the server's next write; the server takes it as a write error.
        ::signal(SIGPIPE, SIG_IGN);
        ctx.reset(SSL_CTX_new(TLS_server_method()));
        if (!ctx || SSL_CTX_use_certificate_chain_file(ctx.get(), pki.server_cert_file().c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx.get(), pki.server_key_file().c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("raw test server: TLS context");
        listen_fd = listen_loopback(port);
        // Started last: the thread uses ctx, listen_fd, answer_for and concurrent without a lock,
        // so all of them must be set by now.
        thread = std::thread([this] { run(); });
    }
};

raw_https_server::raw_https_server(const test_pki& pki, std::vector<raw_answer> answers)
    : impl_(std::make_unique<impl>()), ca_file_(pki.ca_file()) {
    if (answers.empty()) throw std::invalid_argument("raw_https_server needs at least one answer");
    impl_->answer_for = [answers = std::move(answers)](const raw_exchange& e) {
        // A copy, so that changing `then` leaves the list intact. With two answers, connection 0
        // gets the first, and connections 1, 2 and later get the second.
        raw_answer a = answers[std::min(static_cast<std::size_t>(e.connection), answers.size() - 1)];
        // One request a connection.
        if (a.then == raw_answer::after::keep_open) a.then = raw_answer::after::close;
        return a;
    };
    impl_->start(pki, port_);
}

raw_https_server::raw_https_server(const test_pki& pki, script answer_for)
    : impl_(std::make_unique<impl>()), ca_file_(pki.ca_file()) {
    // The script is called from the connections' threads, possibly several at once and with no
    // lock held, so it must guard any state it changes.
    impl_->answer_for = std::move(answer_for);
    impl_->concurrent = true;
    impl_->start(pki, port_);
}

raw_https_server::~raw_https_server() {
    // The flag comes first so that run() leaves its loop and joins the connections. The listening
    // socket is closed only after the join, as run() polls it until then.
    impl_->stopping = true;
    if (impl_->thread.joinable()) impl_->thread.join();
    ::close(impl_->listen_fd);
}

std::string raw_https_server::url(std::string_view path) const {
    return loopback_url(port_, path);
}

service_endpoint raw_https_server::endpoint() const {
    service_endpoint e;
    e.base_url = base_url();
    e.ca_file = ca_file_;
    return e;
}

std::vector<recorded_request> raw_https_server::requests() const {
    std::lock_guard lock{impl_->mutex};
    return impl_->log;
}

// ---------------------------------------------------------------------------------------------------------

silent_tcp_listener::silent_tcp_listener() {
    // No code here calls accept. The kernel completes the TCP handshake for connections in the
    // listen backlog, so a client connects, sends its TLS greeting and waits.
    fd_ = listen_loopback(port_);
}

silent_tcp_listener::~silent_tcp_listener() {
    ::close(fd_);
}

std::string silent_tcp_listener::base_url() const {
    return loopback_url(port_, "/dictua/");
}

std::string zlib_packed(std::string_view data, int window_bits) {
    z_stream zs{};
    if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound gives the largest packed size for this input, so a single deflate call can
    // finish without growing the buffer.
    std::string out(deflateBound(&zs, data.size()) + 32, '\0');
    // zlib's next_in is not const, but deflate only reads from it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    // Cut to the bytes actually written; total_out is read before deflateEnd releases the stream.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    // An empty string means failure, since even empty input packs to a few bytes.
    return rc == Z_STREAM_END ? out : std::string{};
}

}  // namespace uainflect::test

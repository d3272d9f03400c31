#include "tests/support/delay_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace uainflect::test {
namespace {

using clock = std::chrono::steady_clock;

void set_nonblocking_nodelay(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int one = 1;
    // The delay is the relay's own; Nagle's algorithm must not add another.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return addr;
}

/// Bytes (or, when `end` is set, the end of the stream) that may be handed on from `due` on.
struct chunk {
    clock::time_point due;
    std::string bytes;
    bool end = false;
};

/// One direction of a connection: what has been read from `from` and waits for its time to go to `to`.
struct direction {
    int from = -1;
    int to = -1;
    std::deque<chunk> waiting;
    bool read_done = false;   ///< `from` reached its end (or failed)
    bool write_done = false;  ///< `to` was shut down for writing
    clock::time_point not_before{};

    /// Hands on whatever is due; false when the connection is broken.
    bool flush(clock::time_point now) {
        while (!waiting.empty() && waiting.front().due <= now) {
            chunk& c = waiting.front();
            if (c.end) {
                ::shutdown(to, SHUT_WR);
                write_done = true;
                waiting.pop_front();
                continue;
            }
            const ssize_t n = ::send(to, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
            c.bytes.erase(0, static_cast<std::size_t>(n));
            if (!c.bytes.empty()) return true;  // the socket is full; the rest waits for POLLOUT
            waiting.pop_front();
        }
        return true;
    }
};

struct relay {
    direction up;    ///< client to target
    direction down;  ///< target to client
    bool broken = false;
    std::size_t record = 0;  ///< its place in delay_proxy::impl::seen

    bool finished() const {
        return broken || (up.write_done && down.write_done && up.waiting.empty() && down.waiting.empty());
    }
    ~relay() {
        ::close(up.from);
        ::close(up.to);
    }
};

}  // namespace

using relayed_connection = delay_proxy::relayed_connection;

struct delay_proxy::impl {
    int listen_fd = -1;
    int target_port = 0;
    std::chrono::milliseconds delay{};
    std::atomic<bool> stopping{false};
    std::atomic<int> accepted{0};
    std::thread thread;
    mutable std::mutex seen_mutex;
    std::vector<relayed_connection> seen;

    /// What the relay's thread knows of a connection, copied where the other threads read it.
    void publish(const relay& r, bool gone) {
        std::lock_guard lock{seen_mutex};
        relayed_connection& c = seen[r.record];
        c.delivered_to_client =
            r.down.waiting.empty() || (r.down.waiting.size() == 1 && r.down.waiting.front().end);
        if (r.down.read_done && !c.closed_by_client) c.closed_by_target = true;
        c.client_told_of_close = c.closed_by_target && r.down.write_done;
        c.closed_by_client = c.closed_by_client || r.up.read_done || (gone && !c.closed_by_target);
    }

    void read_into(relay& r, direction& d, clock::time_point now) {
        char buf[16384];
        for (;;) {
            const ssize_t n = ::recv(d.from, buf, sizeof buf, 0);
            if (n > 0) {
                d.waiting.push_back(chunk{std::max(now + delay, d.not_before), std::string(buf, buf + n)});
                if (&d == &r.down) {
                    std::lock_guard lock{seen_mutex};
                    // Both at once, so that no reader sees the new bytes' time with the old ones delivered.
                    seen[r.record].last_from_target = now;
                    seen[r.record].delivered_to_client = false;
                }
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            // The end of the stream, or a reset: either way it reaches the other side one delay later.
            d.read_done = true;
            d.waiting.push_back(chunk{std::max(now + delay, d.not_before), {}, true});
            return;
        }
    }

    void run() {
        std::list<relay> relays;
        while (!stopping) {
            std::vector<pollfd> fds{{listen_fd, POLLIN, 0}};
            std::vector<std::pair<relay*, direction*>> owners{{nullptr, nullptr}};
            clock::time_point next = clock::now() + std::chrono::milliseconds(50);
            for (relay& r : relays) {
                for (direction* d : {&r.up, &r.down}) {
                    if (!d->read_done) {
                        fds.push_back({d->from, POLLIN, 0});
                        owners.emplace_back(&r, d);
                    }
                    if (d->waiting.empty()) continue;
                    next = std::min(next, d->waiting.front().due);
                    // A full socket is waited on only once its bytes are due.
                    if (d->waiting.front().due <= clock::now()) {
                        fds.push_back({d->to, POLLOUT, 0});
                        owners.emplace_back(&r, d);
                    }
                }
            }
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - clock::now());
            ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long>(0, wait.count() + 1)));
            const auto now = clock::now();

            if (fds[0].revents & POLLIN) accept_one(relays, now);
            for (std::size_t i = 1; i < fds.size(); ++i) {
                auto [r, d] = owners[i];
                if (fds[i].fd == d->from && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && !d->read_done)
                    read_into(*r, *d, now);
            }
            for (relay& r : relays) {
                for (direction* d : {&r.up, &r.down})
                    if (!d->flush(now)) r.broken = true;
                publish(r, r.finished());
            }
            relays.remove_if([](const relay& r) { return r.finished(); });
        }
    }

    void accept_one(std::list<relay>& relays, clock::time_point now) {
        const int client = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        const int target = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in addr = loopback(target_port);
        if (target < 0 || ::connect(target, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(client);
            if (target >= 0) ::close(target);
            return;
        }
        set_nonblocking_nodelay(client);
        set_nonblocking_nodelay(target);
        ++accepted;
        relay& r = relays.emplace_back();
        {
            sockaddr_in own{};
            socklen_t len = sizeof own;
            std::lock_guard lock{seen_mutex};
            r.record = seen.size();
            relayed_connection& c = seen.emplace_back();
            if (::getsockname(target, reinterpret_cast<sockaddr*>(&own), &len) == 0)
                c.target_side_port = ntohs(own.sin_port);
        }
        r.up.from = client;
        r.up.to = target;
        r.down.from = target;
        r.down.to = client;
        // The handshake's round trip: on a real path the client could send only after it, and its
        // first bytes would then take one more delay to arrive.
        r.up.not_before = now + 3 * delay;
    }
};

delay_proxy::delay_proxy(int target_port, std::chrono::milliseconds one_way)
    : impl_(std::make_unique<impl>()), one_way_(one_way) {
    impl_->target_port = target_port;
    impl_->delay = one_way;
    impl_->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = loopback(0);
    socklen_t len = sizeof addr;
    if (impl_->listen_fd < 0 ||
        ::bind(impl_->listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(impl_->listen_fd, 16) != 0 ||
        ::getsockname(impl_->listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("delay proxy: bind/listen");
    port_ = ntohs(addr.sin_port);
    impl_->thread = std::thread([self = impl_.get()] { self->run(); });
}

delay_proxy::~delay_proxy() {
    impl_->stopping = true;
    if (impl_->thread.joinable()) impl_->thread.join();
    ::close(impl_->listen_fd);
}

service_endpoint delay_proxy::endpoint(service_endpoint direct) const {
    const std::string host = "https://127.0.0.1:";
    const std::size_t path = direct.base_url.find('/', host.size());
    direct.base_url = host + std::to_string(port_) + direct.base_url.substr(path);
    return direct;
}

int delay_proxy::connections() const {
    return impl_->accepted;
}

std::vector<delay_proxy::relayed_connection> delay_proxy::relayed() const {
    std::lock_guard lock{impl_->seen_mutex};
    return impl_->seen;
}

}  // namespace uainflect::test

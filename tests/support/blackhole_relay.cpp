/*
 * Carries TCP connections between clients and a loopback target on one background thread, and can
 * stop passing bytes on while leaving the sockets open. The constructor binds the listener and
 * starts run(), which polls the listener, a wake pipe and the sockets of the pairs that have not
 * ended. Public methods reach that thread through the atomics in impl and a byte written to the
 * pipe; the list of pairs belongs to run() alone and needs no lock.
 */
#include "tests/support/blackhole_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace uainflect::test {
namespace {

sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return addr;
}

/// One relayed connection: the client's socket and the relay's toward the target.
struct pair_of_sockets {
    int client = -1;
    int target = -1;
    bool silent = false;
    bool ended = false;
    // A pair owns both descriptors, so it is built in place in the list; a copy would close them a
    // second time.
    ~pair_of_sockets() {
        ::close(client);
        ::close(target);
    }
};

}  // namespace

struct blackhole_relay::impl {
    int listen_fd = -1;
    int target_port = 0;
    int wake[2] = {-1, -1};
    std::atomic<bool> stopping{false};
    // Requests are counted, not flagged, so that each blackhole() call waits for its own: a second
    // call raises this to 2 and waits until silence_applied is 2.
    std::atomic<int> silence_asked{0};
    std::atomic<int> silence_applied{0};
    std::atomic<int> accepted{0};
    std::atomic<std::size_t> swallowed{0};
    std::thread thread;

    void run() {
        std::list<pair_of_sockets> pairs;
        while (!stopping) {
            // This comes before the pass reads anything, so no byte received after silence_applied
            // is raised can be forwarded on these pairs.
            if (const int asked = silence_asked; asked != silence_applied) {
                for (pair_of_sockets& p : pairs) p.silent = true;
                silence_applied = asked;
            }
            // The listener is fds[0] and the pipe fds[1], so relayed sockets start at index 2 and
            // fds[i] belongs to owners[i - 2].
            std::vector<pollfd> fds{{listen_fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            std::vector<std::pair<pair_of_sockets*, bool>> owners;  // the pair, and whether from the client
            for (pair_of_sockets& p : pairs) {
                if (p.ended) continue;
                fds.push_back({p.client, POLLIN, 0});
                owners.emplace_back(&p, true);
                fds.push_back({p.target, POLLIN, 0});
                owners.emplace_back(&p, false);
            }
            if (::poll(fds.data(), fds.size(), 100) < 0) continue;
            if (fds[1].revents & POLLIN) {
                char drain[64];
                [[maybe_unused]] const ssize_t n = ::read(wake[0], drain, sizeof drain);
            }
            // Appending to a std::list keeps the pointers in owners valid. The new pair has no
            // entry in fds yet and is polled from the next pass on.
            if (fds[0].revents & POLLIN) accept_one(pairs);
            for (std::size_t i = 2; i < fds.size(); ++i) {
                if (fds[i].revents == 0) continue;
                auto [p, from_client] = owners[i - 2];
                // The pair's other socket may have ended it earlier in this same pass.
                if (p->ended) continue;
                char buffer[16 * 1024];
                const ssize_t got = ::recv(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (p->silent) {
                    // Swallowed, and an end of stream too: the other side never hears of it.
                    if (got > 0) swallowed += static_cast<std::size_t>(got);
                    // A socket at its end stays readable, so polling it further would make every
                    // poll return at once.
                    if (got == 0) p->ended = true;
                    continue;
                }
                if (got <= 0) {
                    // An end on one side ends the relay of both, as the peer's FIN would travel on.
                    ::shutdown(from_client ? p->target : p->client, SHUT_WR);
                    p->ended = true;
                    continue;
                }
                const int to = from_client ? p->target : p->client;
                // A send may take only part of the buffer: if 10000 of 16384 bytes go out first,
                // the next call starts at offset 10000 with 6384 left.
                for (ssize_t sent = 0; sent < got;) {
                    const ssize_t n =
                        ::send(to, buffer + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += n;
                }
            }
        }
    }

    void accept_one(std::list<pair_of_sockets>& pairs) {
        const int client = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        const int target = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in addr = loopback(target_port);
        if (target < 0 || ::connect(target, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(client);
            if (target >= 0) ::close(target);
            return;
        }
        ++accepted;
        pairs.emplace_back();
        pairs.back().client = client;
        pairs.back().target = target;
    }
};

blackhole_relay::blackhole_relay(int target_port) : impl_(std::make_unique<impl>()) {
    impl_->target_port = target_port;
    impl_->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = loopback(0);
    socklen_t len = sizeof addr;
    if (impl_->listen_fd < 0 || ::pipe2(impl_->wake, O_CLOEXEC) != 0 ||
        ::bind(impl_->listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(impl_->listen_fd, 16) != 0 ||
        ::getsockname(impl_->listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("blackhole relay: bind/listen");
    // Binding to port 0 let the kernel choose a free port, which getsockname wrote back into addr.
    port_ = ntohs(addr.sin_port);
    impl_->thread = std::thread([self = impl_.get()] { self->run(); });
}

// The join comes before the closes because run() still polls these descriptors until it returns;
// its local list then closes the relayed sockets.
blackhole_relay::~blackhole_relay() {
    impl_->stopping = true;
    [[maybe_unused]] const ssize_t n = ::write(impl_->wake[1], "x", 1);
    impl_->thread.join();
    ::close(impl_->listen_fd);
    ::close(impl_->wake[0]);
    ::close(impl_->wake[1]);
}

service_endpoint blackhole_relay::endpoint(service_endpoint direct) const {
    const std::string host = "https://127.0.0.1:";
    const std::size_t path = direct.base_url.find('/', host.size());
    direct.base_url = host + std::to_string(port_) + direct.base_url.substr(path);
    return direct;
}

void blackhole_relay::blackhole() {
    const int asked = ++impl_->silence_asked;
    [[maybe_unused]] const ssize_t n = ::write(impl_->wake[1], "x", 1);
    // Only once the relay's thread has silenced them may the client send on them again.
    while (impl_->silence_applied < asked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int blackhole_relay::connections() const {
    return impl_->accepted;
}

std::size_t blackhole_relay::swallowed() const {
    return impl_->swallowed;
}

}  // namespace uainflect::test

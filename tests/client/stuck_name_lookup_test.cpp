// A lookup whose host name the system's resolver cannot resolve in time: a name server that never
// answers, in a network and mount namespace of the test's own (loopback only, its own resolv.conf). The
// resolver waits out its own time-out (30 s here, glibc's most); the lookup must end at its deadline (1 s)
// regardless.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "client/dictionary_client.h"
#include "client/fetch_error.h"

using namespace uainflect;
using namespace std::chrono_literals;

namespace {

/// How long the resolver waits for the silent name server, as resolv.conf says below.
constexpr std::chrono::seconds RESOLVER_WAIT{30};

std::string namespace_failure;  // why the namespace could not be made; empty when it was
int silent_name_server = -1;

/// Enters namespaces of this process's own where 127.0.0.1:53 is a name server that reads queries and
/// never answers, and where it is the only one. Run before any thread starts: a mount namespace is
/// refused to a process whose threads share its file system view.
std::string enter_silent_name_service() {
    if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) return std::string("unshare: ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("private mounts: ") + std::strerror(errno);
    char conf[] = "/tmp/uainflect-resolv-XXXXXX";
    const int fd = mkstemp(conf);
    if (fd < 0) return std::string("mkstemp: ") + std::strerror(errno);
    const std::string text =
        "nameserver 127.0.0.1\noptions timeout:" + std::to_string(RESOLVER_WAIT.count()) + " attempts:1\n";
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written) return "resolv.conf not written";
    const int bound = mount(conf, "/etc/resolv.conf", nullptr, MS_BIND, nullptr);
    unlink(conf);  // the mount keeps the file for as long as it stands
    if (bound != 0) return std::string("bind mount: ") + std::strerror(errno);

    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq lo{};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    if (s < 0 || ioctl(s, SIOCGIFFLAGS, &lo) != 0) return std::string("lo: ") + std::strerror(errno);
    lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP);
    if (ioctl(s, SIOCSIFFLAGS, &lo) != 0) return std::string("lo up: ") + std::strerror(errno);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0)
        return std::string("bind 53: ") + std::strerror(errno);
    silent_name_server = s;  // open, read by nobody, for the whole run
    return {};
}

TEST(stuck_name_lookup, a_lookup_ends_at_its_deadline_while_the_resolver_still_waits) {
    if (!namespace_failure.empty()) GTEST_SKIP() << "no private network namespace: " << namespace_failure;
    service_endpoint endpoint;
    endpoint.base_url = "https://dictionary.example/dictua/";
    endpoint.total_timeout = 1000ms;
    const auto start = std::chrono::steady_clock::now();
    try {
        fetch_inflection_table("вода", endpoint);
        FAIL() << "the lookup succeeded";
    } catch (const fetch_error& e) {
        EXPECT_EQ(e.kind(), failure_kind::timed_out) << e.what();
        EXPECT_EQ(e.cause(), failure_cause::lookup_deadline) << e.what();
    }
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The resolver gives up after 30 s; a lookup that waited for it would end there, and the guard halfway
    // is fifteen times the lookup's own deadline, however busy the machine.
    EXPECT_GE(took, 990ms);
    EXPECT_LT(took, RESOLVER_WAIT / 2) << took.count() << " ms";
}

}  // namespace

int main(int argc, char** argv) {
    namespace_failure = enter_silent_name_service();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

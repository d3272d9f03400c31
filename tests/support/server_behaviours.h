// Servers and networks a window may meet besides a well-kept server: one that closes every answer, a
// port that refuses connections; and a count of the parser processes the client starts.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "tests/support/test_https_server.h"

namespace uainflect::test {

/// The fake dictionary (install_fake_dictionary), each answer with `Connection: close`: the server closes
/// every connection after one request.
void install_closing_dictionary(test_https_server& server);

/// A loopback port on which nothing listens, so that a connection is refused at once; the endpoint of
/// the dictionary there.
service_endpoint refusing_endpoint();

/// Accepts TCP connections on 127.0.0.1 and resets each at once, counting them: a service out of reach
/// whose every connection attempt can be counted (a refused port cannot).
class resetting_listener {
  public:
    resetting_listener();
    ~resetting_listener();
    resetting_listener(const resetting_listener&) = delete;
    resetting_listener& operator=(const resetting_listener&) = delete;

    /// The dictionary's endpoint here.
    service_endpoint endpoint() const;
    /// Connections attempted so far.
    int attempts() const { return attempts_; }

  private:
    int fd_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<int> attempts_{0};
    std::thread thread_;
};

/// Makes the client start its parser program through a wrapper that counts each start, for as long as
/// the object lives; call it while no lookup runs.
class counted_parsers {
  public:
    counted_parsers();
    ~counted_parsers();
    counted_parsers(const counted_parsers&) = delete;
    counted_parsers& operator=(const counted_parsers&) = delete;

    /// Parser processes started so far.
    int started() const;

  private:
    std::string dir_, log_, real_;
};

}  // namespace uainflect::test

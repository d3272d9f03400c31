// A TCP relay on loopback that makes every byte a fixed time late in each direction: a long network
// path between the client and a loopback server, so that a test or a benchmark can count round trips.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "client/dictionary_client.h"

namespace uainflect::test {

/// Listens on 127.0.0.1 at a free port and relays each connection to 127.0.0.1:target_port. Bytes in
/// either direction are handed on `one_way` after they arrived; an end of stream likewise. A new
/// connection's first bytes from the client reach the target no sooner than three one-way delays after
/// the connection came, as if its TCP handshake had taken the round trip it takes on such a path (the
/// client's connect() itself returns at once). TLS passes through untouched, so the target's
/// certificate for 127.0.0.1 still matches.
///
///   test_https_server server{pki};
///   delay_proxy path{server.port(), 150ms};        // RTT 300 ms
///   fetch_inflection_table(word, path.endpoint(server.endpoint()));
class delay_proxy {
  public:
    delay_proxy(int target_port, std::chrono::milliseconds one_way);
    ~delay_proxy();
    delay_proxy(const delay_proxy&) = delete;
    delay_proxy& operator=(const delay_proxy&) = delete;

    int port() const { return port_; }
    std::chrono::milliseconds one_way() const { return one_way_; }
    std::chrono::milliseconds round_trip() const { return 2 * one_way_; }
    /// `direct` with its address pointed at this relay instead.
    service_endpoint endpoint(service_endpoint direct) const;
    /// Connections accepted so far.
    int connections() const;

  private:
    struct impl;
    std::unique_ptr<impl> impl_;
    int port_ = 0;
    std::chrono::milliseconds one_way_;
};

}  // namespace uainflect::test

// A TCP relay on loopback that makes every byte a fixed time late in each direction: a long network
// path between the client and a loopback server, so that a test or a benchmark can count round trips.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
    /// One connection the relay has carried, as it stands now.
    struct relayed_connection {
        /// The relay's own port toward the target: what the target sees as the client's port
        /// (recorded_request::remote_port).
        int target_side_port = -1;
        /// When the target's latest bytes reached the relay; the epoch while none have.
        std::chrono::steady_clock::time_point last_from_target{};
        /// Every byte the target has sent so far has been handed on to the client.
        bool delivered_to_client = true;
        /// The target ended the connection before the client did: the server closed it, as servers do
        /// with a connection left idle.
        bool closed_by_target = false;
        /// ...and that end has been handed on to the client, which can see it now.
        bool client_told_of_close = false;
        /// The client ended its side (first, or after the target).
        bool closed_by_client = false;
    };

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
    /// Every connection accepted so far, in the order they came, with what has become of each.
    std::vector<relayed_connection> relayed() const;

  private:
    struct impl;
    std::unique_ptr<impl> impl_;
    int port_ = 0;
    std::chrono::milliseconds one_way_;
};

}  // namespace uainflect::test

// A TCP relay on loopback that can go silent on the connections it carries, as a NAT whose mapping has
// expired or a middlebox that dropped an idle flow: no FIN, no reset, nothing ever arrives again.
#pragma once

#include <cstddef>
#include <memory>

#include "client/dictionary_client.h"

namespace uainflect::test {

/// Listens on 127.0.0.1 at a free port and relays each connection to 127.0.0.1:target_port at once, in
/// both directions, until blackhole() swallows it. Connections that come later are relayed as usual.
///
///   test_https_server server{pki()};
///   blackhole_relay path{server.port()};
///   ready_search search = prepare_search(path.endpoint(server.endpoint()));
///   path.blackhole();                       // the search's kept connection goes silent
class blackhole_relay {
  public:
    explicit blackhole_relay(int target_port);
    ~blackhole_relay();
    blackhole_relay(const blackhole_relay&) = delete;
    blackhole_relay& operator=(const blackhole_relay&) = delete;

    int port() const { return port_; }
    /// `direct` with its address pointed at this relay instead.
    service_endpoint endpoint(service_endpoint direct) const;
    /// Every connection open now stops forwarding in both directions: what either side sends is read
    /// and dropped, and neither side is closed or reset until the relay ends.
    void blackhole();
    /// Connections accepted so far.
    int connections() const;
    /// Bytes the blackholed connections have swallowed so far, from either side.
    std::size_t swallowed() const;

  private:
    struct impl;
    std::unique_ptr<impl> impl_;
    int port_ = 0;
};

}  // namespace uainflect::test

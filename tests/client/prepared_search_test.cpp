// Lookups over an emulated long path (the loopback delay relay): the relay itself, and searches
// prepared ahead of their lookup.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "client/cancellable_fetch.h"
#include "client/dictionary_client.h"
#include "tests/client/delay_proxy.h"
#include "tests/client/test_https_server.h"

namespace uainflect {
namespace {

using namespace std::chrono_literals;
using test::delay_proxy;
using test::fake_expected_rows;
using test::test_https_server;

using clock = std::chrono::steady_clock;

const test::test_pki& pki() {
    static const test::test_pki instance;
    return instance;
}

std::chrono::milliseconds since(clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start);
}

TEST(delay_proxy, cold_lookup_takes_its_four_round_trips_and_arrives_whole) {
    test_https_server server{pki()};
    test::install_fake_dictionary(server);
    const delay_proxy path{server.port(), 50ms};
    const auto start = clock::now();
    const auto rows = fetch_inflection_table(std::string(test::FAKE_VERB), path.endpoint(server.endpoint()));
    const auto took = since(start);
    EXPECT_EQ(rows, fake_expected_rows(test::FAKE_VERB));
    // The TCP handshake, the TLS handshake, the GET and the POST: a round trip each, not one less.
    EXPECT_GE(took, 4 * path.round_trip());
    EXPECT_LT(took, 4 * path.round_trip() + 1s);
    EXPECT_EQ(path.connections(), 1);
}

}  // namespace
}  // namespace uainflect

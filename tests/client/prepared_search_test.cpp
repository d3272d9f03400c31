// Lookups over an emulated long path (the loopback delay relay): the relay itself, and searches
// prepared ahead of their lookup.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "client/cancellable_fetch.h"
#include "client/dictionary_client.h"
#include "client/prepared_search.h"
#include "tests/client/delay_proxy.h"
#include "tests/client/test_https_server.h"

namespace uainflect {
namespace {

using namespace std::chrono_literals;
using test::delay_proxy;
using test::fake_expected_rows;
using test::recorded_request;
using test::scripted_response;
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
    // Far more than the program's own work, even in a sanitizer build on a loaded machine.
    EXPECT_LT(took, 4 * path.round_trip() + 3s);
    EXPECT_EQ(path.connections(), 1);
}

std::vector<std::string> methods(const std::vector<recorded_request>& log) {
    std::vector<std::string> out;
    for (const recorded_request& r : log) out.push_back(r.method);
    return out;
}

class prepared_search_test : public ::testing::Test {
  protected:
    test_https_server server{pki()};
    const std::string word{test::FAKE_NOUN};
    void SetUp() override { test::install_fake_dictionary(server); }
};

TEST_F(prepared_search_test, lookup_sends_only_the_postback_on_the_prepared_connection) {
    prepared_search search = prepare_search(server.endpoint());
    const auto prepared_log = server.requests();
    ASSERT_EQ(methods(prepared_log), (std::vector<std::string>{"GET"}));

    const auto rows = fetch_inflection_table(word, std::move(search));
    EXPECT_EQ(rows, fake_expected_rows(word));
    const auto log = server.requests();
    ASSERT_EQ(methods(log), (std::vector<std::string>{"GET", "POST"}));
    // The same client port: the connection the search page came over, kept open.
    EXPECT_EQ(log[1].remote_port, log[0].remote_port);
    EXPECT_NE(log[1].header("Cookie").find(test::FAKE_SESSION_COOKIE), std::string::npos);
}

TEST_F(prepared_search_test, one_search_is_the_whole_round_trip_budget_over_a_long_path) {
    // Long enough that the program's own work (a parse, slower still in a sanitizer build) stays well
    // inside the second round trip that the bound forbids.
    const delay_proxy path{server.port(), 300ms};
    prepared_search search = prepare_search(path.endpoint(server.endpoint()));
    const auto start = clock::now();
    const auto rows = fetch_inflection_table(word, std::move(search));
    const auto took = since(start);
    EXPECT_EQ(rows, fake_expected_rows(word));
    EXPECT_GE(took, path.round_trip());
    EXPECT_LT(took, 2 * path.round_trip());
    EXPECT_EQ(path.connections(), 1);
}

TEST_F(prepared_search_test, two_prepared_searches_never_share_a_cookie) {
    // Each search page sets a session cookie of its own.
    auto issued = std::make_shared<std::atomic<int>>(0);
    server.on("GET", "/dictua/", [issued](const recorded_request&) {
        return test::html_response(test::fake_search_page())
            .with_cookie("ASP.NET_SessionId=S" + std::to_string(++*issued) + "; path=/");
    });
    server.on("POST", "/dictua/",
              [](const recorded_request&) { return test::html_response(test::fake_result_page("вода")); });
    prepared_search first = prepare_search(server.endpoint());
    prepared_search second = prepare_search(server.endpoint());
    fetch_inflection_table(word, std::move(second));
    fetch_inflection_table(word, std::move(first));

    const auto log = server.requests();
    ASSERT_EQ(methods(log), (std::vector<std::string>{"GET", "GET", "POST", "POST"}));
    EXPECT_EQ(log[2].header("Cookie"), "ASP.NET_SessionId=S2");
    EXPECT_EQ(log[3].header("Cookie"), "ASP.NET_SessionId=S1");
    EXPECT_EQ(log[2].remote_port, log[1].remote_port);
    EXPECT_EQ(log[3].remote_port, log[0].remote_port);
    EXPECT_NE(log[0].remote_port, log[1].remote_port);
}

// Only a connection that died unanswered makes a second POST sound (see lookup_limits_test.cpp); an
// answer, even a failing one, is the lookup's outcome.
TEST_F(prepared_search_test, failing_answer_to_the_prepared_postback_is_the_outcome) {
    scripted_response failure = test::html_response("down");
    failure.status = 503;
    prepared_search search = prepare_search(server.endpoint());
    server.clear_requests();
    server.answer("POST", "/dictua/", failure);
    try {
        fetch_inflection_table(word, std::move(search));
        ADD_FAILURE() << "no failure";
    } catch (const fetch_error& e) {
        EXPECT_EQ(e.kind(), failure_kind::http_status);
        EXPECT_EQ(std::string(e.what()),
                  "503 Server Error: Service Unavailable for url: " + server.base_url());
    }
    EXPECT_EQ(methods(server.requests()), (std::vector<std::string>{"POST"}));
}

TEST_F(prepared_search_test, failed_preparation_throws_what_the_search_page_exchange_would) {
    server.answer("GET", "/dictua/", test::html_response("<p>no form here</p>"));
    EXPECT_THROW(prepare_search(server.endpoint()), fetch_error);
    EXPECT_EQ(server.count("POST"), 0u);
}

}  // namespace
}  // namespace uainflect

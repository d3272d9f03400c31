// Lookups over an emulated long path (the loopback delay relay): the relay itself, and searches
// prepared ahead of their lookup.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "client/dictionary_client.h"
#include "client/ready_search.h"
#include "tests/support/delay_proxy.h"
#include "tests/support/test_https_server.h"

namespace uainflect {
namespace {

/// The usual bound of one lookup, from now.
lookup_context a_minute() {
    return lookup_context{LOOKUP_TIME_LIMIT};
}

using namespace std::chrono_literals;
using test::delay_proxy;
using test::fake_expected_rows;
using test::pki;
using test::raw_answer;
using test::raw_exchange;
using test::raw_https_server;
using test::recorded_request;
using test::scripted_response;
using test::test_https_server;

using clock = std::chrono::steady_clock;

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
    EXPECT_EQ(path.connections(), 1);
    EXPECT_EQ(server.count("GET"), 1u);
    EXPECT_EQ(server.count("POST"), 1u);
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
    ready_search search = prepare_search(server.endpoint());
    const auto prepared_log = server.requests();
    ASSERT_EQ(methods(prepared_log), (std::vector<std::string>{"GET"}));

    const auto rows = fetch_inflection_table(word, std::move(search), a_minute());
    EXPECT_EQ(rows, fake_expected_rows(word));
    const auto log = server.requests();
    ASSERT_EQ(methods(log), (std::vector<std::string>{"GET", "POST"}));
    // The same client port: the connection the search page came over, kept open.
    EXPECT_EQ(log[1].remote_port, log[0].remote_port);
    EXPECT_NE(log[1].header("Cookie").find(test::FAKE_SESSION_COOKIE), std::string::npos);
}

TEST_F(prepared_search_test, over_a_long_path_a_prepared_search_sends_only_the_postback) {
    // Over a long path a lookup with a search ready is one round trip: the POST alone, on the connection
    // the search page came over. What the server and the relay saw says so; the time is
    // bench/round_trip_bench's figure.
    const delay_proxy path{server.port(), 300ms};
    ready_search search = prepare_search(path.endpoint(server.endpoint()));
    ASSERT_EQ(methods(server.requests()), (std::vector<std::string>{"GET"}));
    const auto start = clock::now();
    const auto rows = fetch_inflection_table(word, std::move(search), a_minute());
    const auto took = since(start);
    EXPECT_EQ(rows, fake_expected_rows(word));
    EXPECT_GE(took, path.round_trip());
    const auto log = server.requests();
    ASSERT_EQ(methods(log), (std::vector<std::string>{"GET", "POST"}));
    EXPECT_EQ(log[1].remote_port, log[0].remote_port);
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
    ready_search first = prepare_search(server.endpoint());
    ready_search second = prepare_search(server.endpoint());
    fetch_inflection_table(word, std::move(second), a_minute());
    fetch_inflection_table(word, std::move(first), a_minute());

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
    ready_search search = prepare_search(server.endpoint());
    server.clear_requests();
    server.answer("POST", "/dictua/", failure);
    try {
        fetch_inflection_table(word, std::move(search), a_minute());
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

// ---------------------------------------------------------------------------------------------------------
// What a lookup leaves behind: its parser processes are started before their pages, and one never used
// must go with its owner, process and socket alike.

// Whether this process has a child, running or ended and not yet reaped; none are reaped here.
bool has_children() {
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// The Unix sockets this process holds open: the parsers' socket pairs (and libcurl's own wake-up pair).
int unix_sockets() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        int domain = 0;
        socklen_t size = sizeof domain;
        if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) == 0 && domain == AF_UNIX) ++count;
    }
    return count;
}

struct leftover_case {
    const char* name;
    std::function<void(test_https_server&)> lookup;
};

void PrintTo(const leftover_case& c, std::ostream* os) {
    *os << c.name;
}

class leftover_p : public testing::TestWithParam<leftover_case> {};

TEST_P(leftover_p, no_parser_process_or_socket_outlives_the_lookup) {
    test_https_server server{pki()};
    test::install_fake_dictionary(server);
    ASSERT_FALSE(has_children());
    const int sockets_before = unix_sockets();
    GetParam().lookup(server);
    EXPECT_FALSE(has_children());
    EXPECT_EQ(unix_sockets(), sockets_before);
}

void fail_the_postback(test_https_server& server) {
    scripted_response failure = test::html_response("down");
    failure.status = 503;
    server.answer("POST", "/dictua/", failure);
}

INSTANTIATE_TEST_SUITE_P(
    lookups, leftover_p,
    testing::Values(leftover_case{"found",
                                  [](test_https_server& server) {
                                      EXPECT_TRUE(fetch_inflection_table(std::string(test::FAKE_NOUN),
                                                                         server.endpoint()));
                                  }},
                    leftover_case{"search_page_failed_so_no_result_page_was_read",
                                  [](test_https_server& server) {
                                      server.answer("GET", "/dictua/", test::html_response("<p>no form</p>"));
                                      EXPECT_THROW(fetch_inflection_table(std::string(test::FAKE_NOUN),
                                                                          server.endpoint()),
                                                   fetch_error);
                                  }},
                    leftover_case{"prepared_and_dropped_unused",
                                  [](test_https_server& server) {
                                      const ready_search search = prepare_search(server.endpoint());
                                      EXPECT_TRUE(has_children())
                                          << "the result page's parser waits with the search";
                                  }},
                    leftover_case{"prepared_and_found",
                                  [](test_https_server& server) {
                                      ready_search search = prepare_search(server.endpoint());
                                      EXPECT_TRUE(fetch_inflection_table(std::string(test::FAKE_NOUN),
                                                                         std::move(search), a_minute()));
                                  }},
                    leftover_case{"prepared_postback_failed",
                                  [](test_https_server& server) {
                                      ready_search search = prepare_search(server.endpoint());
                                      fail_the_postback(server);
                                      EXPECT_THROW(fetch_inflection_table(std::string(test::FAKE_NOUN),
                                                                          std::move(search), a_minute()),
                                                   fetch_error);
                                  }},
                    leftover_case{"prepared_lookup_cancelled",
                                  [](test_https_server& server) {
                                      ready_search search = prepare_search(server.endpoint());
                                      std::stop_source stop;
                                      stop.request_stop();
                                      EXPECT_THROW(fetch_inflection_table(
                                                       std::string(test::FAKE_NOUN), std::move(search),
                                                       lookup_context{LOOKUP_TIME_LIMIT, stop.get_token()}),
                                                   fetch_error);
                                  }}),
    [](const testing::TestParamInfo<leftover_case>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------------
// Whether the prepared connection is still there.

// Waits for the search's connection to be found closed, asking as often as the machine lets it; false
// when it still stands after `bound`.
bool turns_disconnected(const ready_search& search, std::chrono::milliseconds bound) {
    const auto until = clock::now() + bound;
    while (search.is_connected()) {
        if (clock::now() >= until) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(prepared_connection, stands_after_preparation_and_falls_when_the_server_closes_it_idle) {
    // Long enough that a loaded machine finishes the preparation (a parse in a sanitizer build) well
    // inside it.
    test_https_server server{pki(), test::server_certificate::matching, 2s};
    test::install_fake_dictionary(server);
    // The server's idle time starts once it has answered, after this.
    const auto start = clock::now();
    ready_search search = prepare_search(server.endpoint());
    EXPECT_TRUE(search.is_connected());
    // The server's keep-alive time ends it; a loaded machine may take a while to show that.
    EXPECT_TRUE(turns_disconnected(search, 15s));
    EXPECT_GE(since(start), 1900ms);
    // The lookup still works, on a connection of its own.
    EXPECT_EQ(fetch_inflection_table(std::string(test::FAKE_NOUN), std::move(search), a_minute()),
              fake_expected_rows(test::FAKE_NOUN));
    const auto log = server.requests();
    ASSERT_EQ(methods(log), (std::vector<std::string>{"GET", "POST"}));
    EXPECT_NE(log[1].remote_port, log[0].remote_port);
    EXPECT_FALSE(search.is_connected());  // used up
}

TEST(prepared_connection, stands_as_long_as_the_server_keeps_it) {
    test_https_server server{pki()};
    test::install_fake_dictionary(server);
    const ready_search search = prepare_search(server.endpoint());
    // Well within the fake's 5 s keep-alive, however slowly the checks run.
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(search.is_connected()) << "check " << i;
}

std::string search_page_answer(const std::string& extra_headers = {}) {
    const std::string page = test::fake_search_page();
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(page.size()) + "\r\n" + extra_headers + "\r\n" + page;
}

struct ending_case {
    const char* name;
    raw_answer::after then;     ///< what the server does once the search page is sent
    std::string extra_headers;  ///< of the search page's answer
};

void PrintTo(const ending_case& c, std::ostream* os) {
    *os << c.name;
}

class prepared_connection_p : public testing::TestWithParam<ending_case> {};

TEST_P(prepared_connection_p, is_not_connected_once_the_server_is_done_with_it) {
    const ending_case& c = GetParam();
    raw_https_server server{pki(), [&c](const raw_exchange&) {
                                return raw_answer{search_page_answer(c.extra_headers), c.then};
                            }};
    const ready_search search = prepare_search(server.endpoint());
    EXPECT_TRUE(turns_disconnected(search, 15s));
}

INSTANTIATE_TEST_SUITE_P(
    server_endings, prepared_connection_p,
    testing::Values(ending_case{"close_notify_and_fin", raw_answer::after::close, ""},
                    ending_case{"bare_fin", raw_answer::after::drop, ""},
                    ending_case{"reset", raw_answer::after::reset, ""},
                    ending_case{"stray_bytes_on_the_idle_connection", raw_answer::after::stray, ""},
                    // libcurl closes it itself once the answer is read.
                    ending_case{"answer_says_connection_close", raw_answer::after::hang,
                                "Connection: close\r\n"}),
    [](const testing::TestParamInfo<ending_case>& info) { return std::string(info.param.name); });

TEST(prepared_connection, silent_idle_connection_stands) {
    // The counterpart of the cases above: the same server, but it keeps the connection and stays silent.
    raw_https_server server{pki(), [](const raw_exchange&) {
                                return raw_answer{search_page_answer(), raw_answer::after::hang};
                            }};
    const ready_search search = prepare_search(server.endpoint());
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(search.is_connected()) << "check " << i;
}

}  // namespace
}  // namespace uainflect

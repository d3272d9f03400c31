// A prepared search whose connection did not last: a server that closes every answer, a path that
// swallows an idle connection without a FIN or a reset, a parser process that died while it waited.
// Each test counts what the server and the relay saw, never how long it took.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "client/dictionary_client.h"
#include "client/ready_search.h"
#include "tests/support/blackhole_relay.h"
#include "tests/support/server_behaviours.h"
#include "tests/support/test_https_server.h"

namespace uainflect {
namespace {

using namespace std::chrono_literals;
using test::recorded_request;
using test::test_https_server;

const std::string WORD{test::FAKE_NOUN};

std::vector<recorded_request> of(const test_https_server& server, std::string_view method) {
    std::vector<recorded_request> out;
    for (const recorded_request& r : server.requests())
        if (r.method == method) out.push_back(r);
    return out;
}

TEST(kept_search, closed_connection_costs_a_connection_not_a_search_page) {
    test_https_server server{test::pki()};
    test::install_closing_dictionary(server);
    ready_search search = prepare_search(server.endpoint());
    EXPECT_FALSE(search.is_connected());
    const lookup_context context{LOOKUP_TIME_LIMIT};
    EXPECT_EQ(fetch_inflection_table(WORD, std::move(search), context), test::fake_expected_rows(WORD));
    const auto gets = of(server, "GET");
    const auto posts = of(server, "POST");
    ASSERT_EQ(gets.size(), 1u);
    ASSERT_EQ(posts.size(), 1u);
    // The search page's fields and session went out on a connection of their own.
    EXPECT_NE(posts[0].remote_port, gets[0].remote_port);
    EXPECT_EQ(posts[0].header("Cookie"), std::string(test::FAKE_SESSION_COOKIE));
}

TEST(kept_search, silent_kept_connection_is_raced_on_a_fresh_one_and_the_answer_wins) {
    test_https_server server{test::pki(), test::server_certificate::matching, 120s};
    test::install_fake_dictionary(server);
    test::blackhole_relay path{server.port()};
    ready_search search = prepare_search(path.endpoint(server.endpoint()));
    ASSERT_TRUE(search.is_connected());
    ASSERT_EQ(path.connections(), 1);
    // The path drops the idle connection without telling either end: the client cannot see it.
    path.blackhole();
    EXPECT_TRUE(search.is_connected());
    const lookup_context context{LOOKUP_TIME_LIMIT};
    EXPECT_EQ(fetch_inflection_table(WORD, std::move(search), context), test::fake_expected_rows(WORD));
    // The first postback went into the void; the second, on a connection of its own, reached the server
    // with the same fields and cookie.
    EXPECT_GT(path.swallowed(), 0u);
    EXPECT_EQ(path.connections(), 2);
    EXPECT_EQ(of(server, "GET").size(), 1u);
    const auto posts = of(server, "POST");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].header("Cookie"), std::string(test::FAKE_SESSION_COOKIE));
}

/// The parser processes of this process that wait for a page.
std::vector<pid_t> waiting_parsers() {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos || line.find("(ua-inflect-pars") == std::string::npos) continue;
        char state = 0;
        pid_t parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid() &&
            state != 'Z')
            found.push_back(std::stoi(name));
    }
    return found;
}

TEST(kept_search, parser_killed_while_it_waited_is_replaced_and_the_table_read) {
    test_https_server server{test::pki()};
    test::install_fake_dictionary(server);
    ready_search search = prepare_search(server.endpoint());
    // As the OOM killer would: the search's waiting parser ends without a word.
    const std::vector<pid_t> parsers = waiting_parsers();
    ASSERT_EQ(parsers.size(), 1u);
    ::kill(parsers[0], SIGKILL);
    for (int i = 0; i < 10'000 && !waiting_parsers().empty(); ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(waiting_parsers().empty());
    const lookup_context context{LOOKUP_TIME_LIMIT};
    EXPECT_EQ(fetch_inflection_table(WORD, std::move(search), context), test::fake_expected_rows(WORD));
    EXPECT_EQ(of(server, "GET").size(), 1u);
    EXPECT_EQ(of(server, "POST").size(), 1u);
}

}  // namespace
}  // namespace uainflect

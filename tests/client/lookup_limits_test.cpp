// How a lookup ends when the server misbehaves: one deadline from the lookup's start over every step, the
// idle limit of one exchange, and how often the word is posted (counted in the server's request log).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "client/ready_search.h"
#include "tests/support/test_https_server.h"

namespace uainflect {
namespace {

using namespace std::chrono_literals;
using test::pki;
using test::raw_answer;
using test::raw_exchange;
using test::raw_https_server;
using clock = std::chrono::steady_clock;

const std::string WORD{test::FAKE_NOUN};
// Short, so that the cases run in seconds; the code paths are those of the 60 s and 20 s defaults.
constexpr std::chrono::milliseconds TOTAL{2500};
constexpr std::chrono::milliseconds IDLE{500};

std::string http_ok(const std::string& body, const std::string& extra_headers = {}) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + extra_headers + "\r\n" + body;
}

raw_answer search_page() {
    return {http_ok(test::fake_search_page(),
                    "Set-Cookie: " + std::string(test::FAKE_SESSION_COOKIE) + "; path=/\r\n"),
            raw_answer::after::keep_open};
}
raw_answer result_page() {
    return {http_ok(test::fake_result_page(WORD)), raw_answer::after::keep_open};
}

/// How the server treats each POST, by its number in the lookup (0 for the first).
using post_rule = std::function<raw_answer(int post)>;

const raw_answer CLOSED_UNANSWERED{"", raw_answer::after::close};
const raw_answer SILENT{"", raw_answer::after::hang};
const raw_answer TRICKLE{http_ok(std::string(4000, 'x')), raw_answer::after::close, 100ms};
const raw_answer HALF_A_STATUS_LINE{"HTTP/1.1 2", raw_answer::after::close};

struct served {
    explicit served(post_rule posts, raw_answer get = search_page())
        : server(pki(), [this, posts = std::move(posts), get = std::move(get)](const raw_exchange& e) {
              if (e.seen.method == "POST") return posts(posts_seen++);
              return get;
          }) {}
    service_endpoint endpoint() const {
        service_endpoint e = server.endpoint();
        e.total_timeout = TOTAL;
        e.idle_timeout = IDLE;
        return e;
    }
    std::vector<test::recorded_request> of(const std::string& method) const {
        std::vector<test::recorded_request> out;
        for (const auto& r : server.requests())
            if (r.method == method) out.push_back(r);
        return out;
    }
    std::atomic<int> posts_seen{0};
    raw_https_server server;
};

struct outcome {
    bool found = false;
    std::string failure;
    std::optional<failure_kind> kind;
    failure_cause cause = failure_cause::none;
    std::chrono::milliseconds took{};
};

/// A lookup with a search prepared ahead (on the connection it left open), timed from its start.
outcome prepared_lookup(served& s) {
    ready_search search = prepare_search(s.endpoint());
    outcome o;
    const auto start = clock::now();
    const lookup_context context{TOTAL};
    try {
        o.found = fetch_inflection_table(WORD, std::move(search), context) == test::fake_expected_rows(WORD);
    } catch (const fetch_error& e) {
        o.failure = e.what();
        o.kind = e.kind();
        o.cause = e.cause();
    }
    o.took = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start);
    return o;
}

outcome fresh_lookup(served& s) {
    outcome o;
    const auto start = clock::now();
    const lookup_context context{TOTAL};
    try {
        o.found = fetch_inflection_table(WORD, s.endpoint(), context) == test::fake_expected_rows(WORD);
    } catch (const fetch_error& e) {
        o.failure = e.what();
        o.kind = e.kind();
        o.cause = e.cause();
    }
    o.took = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start);
    return o;
}

TEST(post_count, prepared_postback_lost_unanswered_goes_once_more_with_the_search_pages_fields) {
    served s{[](int post) { return post == 0 ? CLOSED_UNANSWERED : result_page(); }};
    const outcome o = prepared_lookup(s);
    EXPECT_TRUE(o.found) << o.failure;
    const auto posts = s.of("POST");
    ASSERT_EQ(posts.size(), 2u);
    // The second on a connection of its own, with the same fields and cookie: no new search page.
    EXPECT_NE(posts[1].remote_port, posts[0].remote_port);
    EXPECT_EQ(s.of("GET").size(), 1u);
    EXPECT_EQ(posts[1].body, posts[0].body);
    EXPECT_EQ(posts[1].header("Cookie"), std::string(test::FAKE_SESSION_COOKIE));
}

TEST(post_count, server_that_closes_every_postback_unanswered_is_told_so) {
    served s{[](int) { return CLOSED_UNANSWERED; }};
    const outcome o = prepared_lookup(s);
    EXPECT_FALSE(o.found);
    // libcurl's words here would be "seek callback returned error 1", which names its own step.
    EXPECT_EQ(o.kind, failure_kind::network) << o.failure;
    EXPECT_EQ(o.cause, failure_cause::closed_unanswered) << o.failure;
    EXPECT_EQ(o.failure, "サーバーが応答せずに接続を閉じました（" + s.server.base_url() + "）");
    EXPECT_LE(s.of("POST").size(), 2u);
}

struct post_case {
    const char* name;
    bool prepared;
    raw_answer answer;  ///< to every POST
    std::size_t posts;  ///< how many reach the server
};

class post_count_p : public testing::TestWithParam<post_case> {};

TEST_P(post_count_p, word_is_posted_at_most_twice_and_twice_only_after_an_unanswered_loss) {
    const post_case& c = GetParam();
    served s{[&c](int) { return c.answer; }};
    const outcome o = c.prepared ? prepared_lookup(s) : fresh_lookup(s);
    EXPECT_FALSE(o.found);
    EXPECT_FALSE(o.failure.empty());
    EXPECT_EQ(s.of("POST").size(), c.posts) << o.failure;
}

INSTANTIATE_TEST_SUITE_P(
    misbehaving_servers, post_count_p,
    testing::Values(post_case{"prepared_closed_unanswered_every_time", true, CLOSED_UNANSWERED, 2},
                    post_case{"fresh_closed_unanswered_every_time", false, CLOSED_UNANSWERED, 1},
                    post_case{"prepared_answer_broken_off", true, HALF_A_STATUS_LINE, 1},
                    post_case{"prepared_silent", true, SILENT, 1},
                    post_case{"prepared_server_error",
                              true,
                              {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n",
                               raw_answer::after::keep_open},
                              1}),
    [](const testing::TestParamInfo<post_case>& info) { return std::string(info.param.name); });

struct deadline_case {
    const char* name;
    bool prepared;
    post_rule posts;
    std::chrono::milliseconds ends_after;  ///< the limit that ends the lookup
    std::size_t post_count;
    failure_cause limit;  ///< which limit that is
};

class deadline_p : public testing::TestWithParam<deadline_case> {};

TEST_P(deadline_p, lookup_ends_at_the_limit_it_names) {
    const deadline_case& c = GetParam();
    served s{c.posts};
    const outcome o = c.prepared ? prepared_lookup(s) : fresh_lookup(s);
    EXPECT_FALSE(o.found);
    // The failure names the limit, and the time its words give has passed (a lower bound only: on a busy
    // machine it ends later, and the cause says which limit ended it); no retry comes after a time-out.
    EXPECT_EQ(o.cause, c.limit) << o.failure;
    EXPECT_NE(o.failure.find(std::to_string(c.ends_after.count())), std::string::npos) << o.failure;
    // libcurl is given the time left in whole milliseconds, rounded down, so it may end 1 ms early.
    EXPECT_GE(o.took, c.ends_after - 10ms);
    EXPECT_EQ(s.of("POST").size(), c.post_count);
}

INSTANTIATE_TEST_SUITE_P(
    misbehaving_servers, deadline_p,
    testing::Values(deadline_case{"prepared_postback_trickles", true, [](int) { return TRICKLE; }, TOTAL, 1,
                                  failure_cause::lookup_deadline},
                    deadline_case{"fresh_postback_trickles", false, [](int) { return TRICKLE; }, TOTAL, 1,
                                  failure_cause::lookup_deadline},
                    deadline_case{"prepared_postback_silent_on_its_reused_connection", true,
                                  [](int) { return SILENT; }, IDLE, 1, failure_cause::idle},
                    deadline_case{"retry_after_an_unanswered_loss_trickles", true,
                                  [](int post) { return post == 0 ? CLOSED_UNANSWERED : TRICKLE; }, TOTAL, 2,
                                  failure_cause::lookup_deadline}),
    [](const testing::TestParamInfo<deadline_case>& info) { return std::string(info.param.name); });

TEST(deadline, search_page_that_trickles_ends_at_the_lookups_limit) {
    raw_https_server server{pki(), [](const raw_exchange&) { return TRICKLE; }};
    service_endpoint e = server.endpoint();
    e.idle_timeout = IDLE;
    const auto start = clock::now();
    const lookup_context context{TOTAL};
    std::string failure;
    failure_cause cause = failure_cause::none;
    try {
        fetch_inflection_table(WORD, e, context);
    } catch (const fetch_error& err) {
        failure = err.what();
        cause = err.cause();
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start);
    EXPECT_EQ(cause, failure_cause::lookup_deadline) << failure;
    EXPECT_NE(failure.find(std::to_string(TOTAL.count())), std::string::npos) << failure;
    EXPECT_GE(took, TOTAL - 10ms);
}

TEST(cancellation, ends_a_silent_exchange_at_once) {
    raw_https_server server{pki(), [](const raw_exchange&) { return SILENT; }};
    std::stop_source stop;
    const lookup_context context{60s, stop.get_token()};
    // The server stays silent for longer than any limit of the lookup but its idle one (20 s): the stop
    // request, not a time-out, ends it. How soon after the request it ends is no matter of this test.
    std::thread canceller([&] {
        std::this_thread::sleep_for(300ms);
        stop.request_stop();
    });
    failure_kind kind = failure_kind::network;
    try {
        fetch_inflection_table(WORD, server.endpoint(), context);
        ADD_FAILURE() << "a silent exchange found a table";
    } catch (const fetch_error& e) {
        kind = e.kind();
    }
    canceller.join();
    EXPECT_EQ(kind, failure_kind::cancelled);
}

}  // namespace
}  // namespace uainflect

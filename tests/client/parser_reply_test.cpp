// The main process's checks on the page parser's reply, with a stand-in parser program that sends
// oversized, malformed and self-worded replies: each is refused while it is decoded, in the program's own
// words, within bounded time and memory.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "client/dictionary_client.h"
#include "client/parser/page_reader.h"
#include "tests/support/test_https_server.h"

namespace uainflect {
namespace {

using namespace std::chrono_literals;
using test::pki;

// One row of the table below. A case with `kind` absent must end without a failure, and the test
// returns before it looks at `cause`, so `cause` keeps its default there.
struct reply_case {
    const char* name;                  ///< also the page text that tells the stand-in which reply to send
    std::optional<failure_kind> kind;  ///< absent: the reply is accepted
    failure_cause cause = failure_cause::none;

    // gtest finds this by argument-dependent lookup; without it a failing case would be printed as
    // the raw bytes of the struct.
    friend void PrintTo(const reply_case& c, std::ostream* os) { *os << c.name; }
};

// Peak resident memory of this process alone, not of the parser it starts. The kernel gives VmHWM
// in kB and `stol` stops at the unit, so "VmHWM:  204800 kB" gives 204800 / 1024 = 200.
long own_peak_mib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6)) / 1024;
    return -1;
}

class parser_reply_test : public ::testing::TestWithParam<reply_case> {
  protected:
    static void SetUpTestSuite() { use_parser_program(UAINFLECT_FAKE_PARSER); }
    static void TearDownTestSuite() { use_parser_program(UAINFLECT_REAL_PARSER); }
};

// Every refused case below shares this kind, so only the cause tells them apart.
constexpr auto MALFORMED = failure_kind::parser_reply_malformed;

TEST_P(parser_reply_test, is_checked_while_decoded) {
    const reply_case& c = GetParam();
    test::test_https_server server{pki()};
    server.answer("GET", "/dictua/", test::html_response("search page"));
    server.answer("POST", "/dictua/", test::html_response(c.name));
    // Writing 5 resets the kernel's peak to the current resident size; otherwise the high-water
    // mark of an earlier case would count against this one. The temporary stream is flushed and
    // closed at the end of the statement, before the lookup starts.
    std::ofstream("/proc/self/clear_refs") << "5";

    // Both outcomes are kept past the try block, so the memory bound is checked for accepted and
    // refused replies alike.
    std::optional<fetch_error> failure;
    std::optional<std::vector<table_row>> rows;
    try {
        rows = fetch_inflection_table("вода", server.endpoint());
    } catch (const fetch_error& e) {
        failure = e;
    }
    EXPECT_LT(own_peak_mib(), 300);

    if (!c.kind) {
        // The message dereferences `failure` only when the assertion fails, which is just when it
        // holds a value.
        ASSERT_FALSE(failure) << failure->what();
        EXPECT_TRUE(rows.has_value());
        return;
    }
    // ASSERT, because the checks after it dereference `failure`.
    ASSERT_TRUE(failure) << "the reply was accepted";
    EXPECT_EQ(failure->kind(), *c.kind) << failure->what();
    EXPECT_EQ(failure->cause(), c.cause) << failure->what();
    const std::string what = failure->what();
    // The program's words come first; nothing of the parser's stands alone or first.
    EXPECT_TRUE(what.starts_with("ページを読めません: ")) << what;
    // Counted in bytes, of which the Japanese prefix takes three per character; a detail of
    // megabytes must not reach the message.
    EXPECT_LT(what.size(), 2'000u);
}

INSTANTIATE_TEST_SUITE_P(
    replies, parser_reply_test,
    ::testing::Values(reply_case{"rows_at_the_limit", std::nullopt},
                      reply_case{"rows_over_the_limit", MALFORMED, failure_cause::reply_over_limit},
                      reply_case{"rows_289k", MALFORMED, failure_cause::reply_over_limit},
                      reply_case{"cells_2m", MALFORMED, failure_cause::reply_too_large},
                      reply_case{"cells_over_the_limit", MALFORMED, failure_cause::reply_over_limit},
                      reply_case{"cell_8mib", MALFORMED, failure_cause::reply_too_large},
                      reply_case{"cell_over_the_limit", MALFORMED, failure_cause::reply_over_limit},
                      reply_case{"table_text_over_the_limit", MALFORMED, failure_cause::reply_over_limit},
                      reply_case{"failure_8mib", MALFORMED, failure_cause::reply_too_large},
                      reply_case{"failure_detail_over_the_limit", MALFORMED, failure_cause::reply_over_limit},
                      reply_case{"failure_of_no_known_cause", MALFORMED, failure_cause::reply_garbled},
                      reply_case{"failure_of_the_main_process", MALFORMED, failure_cause::reply_garbled},
                      reply_case{"failure_of_another_kind", MALFORMED, failure_cause::reply_garbled},
                      reply_case{"truncated", MALFORMED, failure_cause::reply_garbled},
                      reply_case{"trailing_bytes", MALFORMED, failure_cause::reply_garbled},
                      reply_case{"garbage", MALFORMED, failure_cause::reply_garbled},
                      reply_case{"invalid_utf8", MALFORMED, failure_cause::reply_garbled},
                      reply_case{"fields_for_a_table", MALFORMED, failure_cause::reply_garbled},
                      reply_case{"row_count_lies", MALFORMED, failure_cause::reply_over_limit},
                      reply_case{"nothing", MALFORMED, failure_cause::reply_garbled}),
    [](const auto& info) { return std::string(info.param.name); });

// A failure the parser reports is worded by the program; the parser's sentence only follows it.
TEST(parser_reply_words, a_reported_failure_starts_with_the_programs_words) {
    use_parser_program(UAINFLECT_FAKE_PARSER);
    test::test_https_server server{pki()};
    server.answer("GET", "/dictua/", test::html_response("search page"));
    server.answer("POST", "/dictua/", test::html_response("foreign_sentence"));
    try {
        fetch_inflection_table("вода", server.endpoint());
        ADD_FAILURE() << "no failure";
    } catch (const fetch_error& e) {
        // Unlike the cases above, this reply decodes properly, so the kind is that of a failure
        // the parser reported, not of a malformed reply.
        EXPECT_EQ(e.kind(), failure_kind::page_unreadable);
        EXPECT_EQ(e.cause(), failure_cause::nodes);
        const std::string what = e.what();
        EXPECT_TRUE(what.starts_with(unreadable_page_text(failure_cause::nodes))) << what;
        const auto sentence = what.find("Your session has expired");
        // Needed beside the next check: `npos` is the largest `size_t`, so a missing sentence
        // would pass the comparison with the prefix's length.
        EXPECT_NE(sentence, std::string::npos) << "the detail follows the program's words: " << what;
        EXPECT_GT(sentence, unreadable_page_text(failure_cause::nodes).size());
    }
    // The checks above are EXPECT and ADD_FAILURE, which don't leave the function, so a failed one
    // still gets here and the real parser is restored.
    use_parser_program(UAINFLECT_REAL_PARSER);
}

}  // namespace
}  // namespace uainflect

// Hostile answers through the real client and loopback HTTPS: each lookup ends as its case says (the limit
// it reached named by its failure's kind and cause), and neither this process nor the parser process grows
// past a bounded peak of memory. Every case runs in a process of its own (gtest_discover_tests), so the peaks
// are the case's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "client/dictionary_client.h"
#include "client/page/parsed_page.h"
#include "client/parser/page_limits.h"
#include "tests/support/test_https_server.h"

namespace uainflect {
namespace {

using namespace std::chrono_literals;
using test::gzip;
using test::pki;
using test::raw_answer;
using test::raw_https_server;

std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

constexpr std::string_view TABLE =
    "<table border=1 align=center><tr><td>називний</td><td>вода</td></tr></table>";
const std::vector<table_row> TABLE_ROWS{{"називний", "вода"}};

std::string answer(std::string_view body, std::string_view extra_headers = "",
                   std::string_view content_type = "text/html; charset=utf-8") {
    return "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: " + std::string(content_type) + "\r\n" +
           std::string(extra_headers) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           std::string(body);
}
std::string gzip_answer(std::string_view body) {
    return answer(gzip(body), "Content-Encoding: gzip\r\n");
}
std::string search_answer() {
    return answer("<form id=form1><input type=hidden name=v value=1></form>");
}

// The memory peaks (resident, MiB) of this process since the last reset and of the largest ended child.
void reset_own_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
long own_peak_mib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6)) / 1024;
    return -1;
}
long children_peak_mib() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss / 1024;
}

// How a lookup is to fail: its kind and cause, the signal of a crash, and the exact words for the kinds
// whose wording is fixed (empty: any words).
struct expected_failure {
    failure_kind kind;
    failure_cause cause = failure_cause::none;
    int signal = 0;
    std::string text = {};
};

struct hostile_case {
    const char* name;
    /// Connection N of the raw server gets answer N: the search page's GET, then the POST.
    std::function<std::vector<raw_answer>()> answers;
    /// The failure, or the rows read.
    std::variant<expected_failure, std::vector<table_row>> expected;
    /// Time-outs of the lookup; the parse cases keep the real ones.
    service_endpoint (*timeouts)(service_endpoint) = [](service_endpoint e) { return e; };
    /// Something done to the parser process while the lookup runs.
    std::function<void(const raw_https_server&)> meddle = {};
};

std::vector<raw_answer> post_answer(raw_answer post) {
    return {raw_answer{search_answer()}, std::move(post)};
}
std::vector<raw_answer> post_answer(std::string post) {
    return post_answer(raw_answer{std::move(post)});
}

service_endpoint short_timeouts(service_endpoint e) {
    e.connect_timeout = 2s;
    e.idle_timeout = 1s;
    e.total_timeout = 5s;
    return e;
}

// A chunked answer whose trailers name `coding` again and again: codings no server applied to the body.
std::string trailer_codings_answer(std::string_view body, std::string_view coding, int times) {
    std::string out =
        "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html; charset=utf-8\r\n"
        "Transfer-Encoding: chunked\r\nTrailer: Content-Encoding\r\n\r\n";
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", body.size());
    out += size + std::string(body) + "\r\n0\r\n";
    for (int i = 0; i < times; ++i) out += "Content-Encoding: " + std::string(coding) + "\r\n";
    return out + "\r\n";
}

std::string packed(std::string body, int layers) {
    for (int i = 0; i < layers; ++i) body = gzip(body);
    return body;
}

// Kills the result page's parser process with `sig` once it runs: a crash in the middle of a parse.
std::function<void(const raw_https_server&)> kill_parser_with(int sig) {
    return [sig](const raw_https_server& server) {
        const auto until = std::chrono::steady_clock::now() + LOOKUP_TIME_LIMIT;  // a hang guard
        while (std::chrono::steady_clock::now() < until) {
            // The POST has come, so the search page's parse is over.
            if (server.requests().size() < 2) {
                std::this_thread::sleep_for(5ms);
                continue;
            }
            for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
                std::ifstream children(task.path() / "children");
                for (pid_t pid = 0; children >> pid;) {
                    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
                    std::string name;
                    if (std::getline(comm, name) && name == "ua-inflect-pars" && ::kill(pid, sig) == 0)
                        return;
                }
            }
            std::this_thread::sleep_for(5ms);
        }
        ADD_FAILURE() << "no parser process seen";
    };
}

const expected_failure NODES{failure_kind::page_unreadable, failure_cause::nodes};
const expected_failure DEEP{failure_kind::page_unreadable, failure_cause::nesting};
const expected_failure TIMED_OUT{failure_kind::timed_out, failure_cause::lookup_deadline};

const std::vector<hostile_case>& hostile_cases() {
    static const std::vector<hostile_case> cases{
        {"svg_void_run", [] { return post_answer(gzip_answer("<svg>" + repeat("<link>", 300'000))); }, DEEP},
        {"svg_void_run_on_the_search_page",
         [] { return std::vector<raw_answer>{{gzip_answer("<svg>" + repeat("<link>", 300'000))}}; }, DEEP},
        {"font_breakout", [] { return post_answer(answer("<svg><font color=1>" + repeat("<q/>", 100'000))); },
         DEEP},
        {"raw_text_tag_ignored_in_select",
         [] { return post_answer(answer("<select><xmp></select>" + repeat("<div>", 100'000))); }, DEEP},
        {"quoted_end_tag_attribute",
         [] { return post_answer(answer("</x a='>'<!--'>" + repeat("<div>", 100'000))); }, DEEP},
        {"deep_nesting_after_a_million_stray_end_tags",
         [] { return post_answer(gzip_answer(repeat("</x>", 1'500'000) + repeat("<div>", 100'000))); }, DEEP},
        {"deep_nesting_refused_before_parsing", [] { return post_answer(answer(repeat("<div>", 100'000))); },
         DEEP},
        {"three_million_rows",
         [] {
             return post_answer(
                 gzip_answer("<table border=1 align=center>" + repeat("<tr><td>x", 3'000'000) + "</table>"));
         },
         NODES},
        {"nested_tables_of_a_million_cells",
         [] {
             return post_answer(gzip_answer("<table border=1 align=center>" +
                                            repeat("<tr>" + repeat("<td>", 8'333) + "<table>", 120)));
         },
         NODES},
        {"sixty_thousand_attributes",
         [] {
             std::string tag = "<p";
             for (int i = 0; i < 60'000; ++i) tag += " a" + std::to_string(i) + "=1";
             return post_answer(answer(tag + ">" + std::string(TABLE)));
         },
         expected_failure{failure_kind::page_unreadable, failure_cause::attributes}},
        {"giant_cell",
         [] {
             return post_answer(gzip_answer("<table border=1 align=center><tr><td>" +
                                            repeat("вода ", 1'000'000) + "</td></tr></table>"));
         },
         expected_failure{failure_kind::page_unreadable, failure_cause::cell_text}},
        {"codings_in_trailers_are_ignored",
         [] { return post_answer(trailer_codings_answer(TABLE, "gzip", 1'000)); }, TABLE_ROWS},
        {"five_codings_are_unpacked",
         [] {
             return post_answer(
                 answer(packed(std::string(TABLE), 5),
                        "Content-Encoding: gzip, gzip\r\nContent-Encoding: gzip, gzip, gzip\r\n"));
         },
         TABLE_ROWS},
        {"six_codings_are_refused",
         [] {
             return post_answer(
                 answer(packed(std::string(TABLE), 6),
                        "Content-Encoding: gzip, gzip, gzip\r\nContent-Encoding: gzip, gzip, gzip\r\n"));
         },
         // libcurl refuses them itself, though it leaves the unpacking to the client.
         expected_failure{failure_kind::network, failure_cause::none, 0,
                          "Reject response due to more than 5 content encodings"}},
        {"trickle_ends_by_the_lookup_deadline",
         [] {
             // A byte every 200 ms is never idle, but the whole answer would take a minute.
             return post_answer(raw_answer{answer(std::string(TABLE) + std::string(200, ' ')),
                                           raw_answer::after::close, 200ms});
         },
         TIMED_OUT, short_timeouts},
        {"slow_search_page_and_slow_result_share_one_deadline",
         [] {
             // Each exchange alone takes about 3.5 s, within the 5 s; both together do not.
             const std::string search = search_answer();
             const std::string result = answer(TABLE);
             return std::vector<raw_answer>{raw_answer{search, raw_answer::after::close,
                                                       std::chrono::milliseconds{3500 / search.size()}},
                                            raw_answer{result, raw_answer::after::close,
                                                       std::chrono::milliseconds{3500 / result.size()}}};
         },
         TIMED_OUT, short_timeouts},
        {"six_hundred_unclosed_links",
         [] { return post_answer(answer(repeat("<a>", 600) + std::string(TABLE))); }, TABLE_ROWS},
        {"long_article_with_many_small_tables",
         [] {
             // 40,000 paragraphs and 1,000 small tables around the inflection table: 85,000 nodes, 6.5 MB.
             std::string page = "<html><body>";
             const std::string text(150, 'x');
             for (int i = 0; i < 40'000; ++i) {
                 page += "<p>" + text + "</p>";
                 if (i % 40 == 0) page += "<table><tr><td>" + std::to_string(i) + "</td></tr></table>";
                 if (i == 20'000) page += TABLE;
             }
             return post_answer(gzip_answer(page + "</body></html>"));
         },
         TABLE_ROWS},
        {"costliest_page_within_the_limits",
         [] {
             // Nearly the node limit, 500 levels deep: each start tag makes gumbo look for an open p through
             // all the open elements.
             return post_answer(
                 gzip_answer(repeat("<div>", 500) + repeat("<div></div>", 199'000) + std::string(TABLE)));
         },
         TABLE_ROWS},
        {"single_byte_charset_tripled_past_the_page_limit",
         [] {
             // Thai letters, three bytes each in UTF-8, just past what the reader takes once decoded
             // (22.3 MiB: 67 MiB in UTF-8), gzip'd to some 20 KB on the wire. Sized for the limit, so that
             // the decoding, the costly part, ends far within the parser's CPU limit in every build.
             constexpr std::size_t letters = MAX_PAGE_TEXT / 3 + (std::size_t{1} << 20);
             const std::string page = "<form id=form1><input type=hidden name=__VIEWSTATE value=\"" +
                                      std::string(letters, '\xA1') + "\"></form>";
             return std::vector<raw_answer>{
                 {answer(gzip(page), "Content-Encoding: gzip\r\n", "text/html; charset=windows-874")}};
         },
         expected_failure{failure_kind::page_unreadable, failure_cause::page_text}},
        {"single_byte_charset_hidden_field_over_its_limit",
         [] {
             // One hidden field of Thai letters exactly as long as a field may be on the wire, three
             // times as long in UTF-8: a limit counted in the page's own bytes would let it through.
             const std::string page = "<form id=form1><input type=hidden name=__VIEWSTATE value=\"" +
                                      std::string(MAX_HIDDEN_FIELD_BYTES, '\xA1') + "\"></form>";
             return std::vector<raw_answer>{
                 {answer(gzip(page), "Content-Encoding: gzip\r\n", "text/html; charset=windows-874")}};
         },
         expected_failure{failure_kind::page_unreadable, failure_cause::hidden_field_size}},
        {"hidden_fields_that_together_pass_their_limit",
         [] {
             // Each field within its own limit; percent-encoding would triple them in the form body.
             std::string form = "<form id=form1>";
             for (int i = 0; i < 3; ++i)
                 form += "<input type=hidden name=f" + std::to_string(i) + " value=\"" +
                         std::string(300'000, '\xA1') + "\">";
             return std::vector<raw_answer>{{answer(gzip(form + "</form>"), "Content-Encoding: gzip\r\n",
                                                    "text/html; charset=windows-874")}};
         },
         expected_failure{failure_kind::page_unreadable, failure_cause::hidden_text}},
        {"parser_crashes_mid_parse",
         [] {
             // About 40 MB of paragraphs: the parse takes long enough to be interrupted.
             return post_answer(
                 gzip_answer(repeat("<p>" + std::string(4'000, 'x'), 10'000) + std::string(TABLE)));
         },
         expected_failure{failure_kind::parser_died, failure_cause::crashed, SIGSEGV},
         [](service_endpoint e) { return e; }, kill_parser_with(SIGSEGV)},
    };
    return cases;
}

class hostile_answer_test : public ::testing::TestWithParam<std::size_t> {};

TEST_P(hostile_answer_test, ends_as_its_case_says_within_bounded_memory) {
    const hostile_case& c = hostile_cases()[GetParam()];
    raw_https_server raw{pki(), c.answers()};
    const service_endpoint endpoint = c.timeouts(raw.endpoint());
    reset_own_peak();
    std::thread meddler;
    if (c.meddle) meddler = std::thread(c.meddle, std::cref(raw));

    const auto start = std::chrono::steady_clock::now();
    std::optional<std::vector<table_row>> rows;
    std::optional<fetch_error> failure;
    try {
        rows = fetch_inflection_table("вода", endpoint);
    } catch (const fetch_error& e) {
        failure = e;
    }
    if (meddler.joinable()) meddler.join();

    // The time is recorded for docs/hostile-input.md, never checked: which limit ended the lookup is.
    RecordProperty("lookup_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::steady_clock::now() - start)
                                                     .count()));
    RecordProperty("peak_mib", static_cast<int>(own_peak_mib()));
    RecordProperty("parser_peak_mib", static_cast<int>(children_peak_mib()));
    if (const auto* expected = std::get_if<expected_failure>(&c.expected)) {
        ASSERT_TRUE(failure.has_value()) << "no failure";
        EXPECT_EQ(failure->kind(), expected->kind) << failure->what();
        EXPECT_EQ(failure->cause(), expected->cause) << failure->what();
        EXPECT_EQ(failure->signal(), expected->signal) << failure->what();
        if (!expected->text.empty()) {
            EXPECT_EQ(failure->what(), expected->text);
        }
    } else {
        EXPECT_FALSE(failure.has_value()) << failure->what();
        EXPECT_EQ(rows, std::get<std::vector<table_row>>(c.expected));
    }
    EXPECT_LT(own_peak_mib(), 600);
    EXPECT_LT(children_peak_mib(), 600);
}

INSTANTIATE_TEST_SUITE_P(cases, hostile_answer_test, ::testing::Range(std::size_t{0}, hostile_cases().size()),
                         [](const auto& info) { return std::string(hostile_cases()[info.param].name); });

// Pages whose nesting the pre-scan once missed: it sees them now, and they are refused before parsing.
TEST(hostile_answer_pages, the_nesting_pre_scan_sees_through_them) {
    for (const std::string& page :
         {"<svg>" + repeat("<link>", 100'000), "<svg><font color=1>" + repeat("<q/>", 100'000),
          "<select><xmp></select>" + repeat("<div>", 100'000), "</x a='>'<!--'>" + repeat("<div>", 100'000)})
        EXPECT_GT(estimate_nesting_depth(page), ESTIMATED_DEPTH_REFUSAL) << page.substr(0, 30);
}

}  // namespace
}  // namespace uainflect

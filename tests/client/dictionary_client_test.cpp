// fetch_inflection_table against real HTTPS servers on loopback: what it sends, what it returns, how it
// fails.
#include "client/dictionary_client.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include <chrono>
#include <string>

#include "client/http/http_session.h"
#include "client/parser/page_limits.h"
#include "tests/support/sanitizer_slowdown.h"
#include "tests/support/test_https_server.h"

namespace uainflect {
namespace {

using test::fake_expected_rows;
using test::gzip;
using test::html_response;
using test::pki;
using test::raw_answer;
using test::raw_https_server;
using test::recorded_request;
using test::scripted_response;
using test::test_https_server;

// Runs fetch_inflection_table against HTTPS servers on loopback and checks both ends: the rows or
// the fetch_error the caller gets, and the requests the server recorded. A lookup GETs the base
// address, takes the hidden inputs of the form with id form1, POSTs them with the word added, and
// reads the table from the answer. test_https_server answers by method and path; raw_https_server
// sends exact bytes and ends connections in chosen ways. fetch_error_of turns the exception into a
// value that tests can compare. This page is the smallest successful answer, with a single row.
constexpr std::string_view TABLE_PAGE =
    "<table border=\"1\" align=\"center\"><tr><td>називний</td><td>вода</td></tr></table>";

// The inputs go in unescaped, so callers write them as HTML. The id must stay exactly form1, or
// the lookup stops before its POST.
std::string search_page(std::string_view hidden_inputs) {
    return "<html><body><form id=\"form1\" method=\"post\">" + std::string(hidden_inputs) +
           "</form></body></html>";
}

// How a lookup failed: its kind and cause, and the text for the kinds whose wording is fixed.
struct failure {
    std::optional<failure_kind> kind;  // absent: no failure
    failure_cause cause = failure_cause::none;
    std::string text;
};

// Prints the kind and cause as numbers; look them up in their enums when a test log shows them.
std::ostream& operator<<(std::ostream& os, const failure& f) {
    if (!f.kind) return os << "(no failure)";
    return os << "kind " << static_cast<int>(*f.kind) << ", cause " << static_cast<int>(f.cause) << ": "
              << f.text;
}

// Success gives a failure without a kind, which is unequal to every failure_kind, so a lookup that
// wrongly succeeds fails the caller's comparison. Exceptions other than fetch_error pass through
// to gtest.
failure fetch_error_of(const std::string& word, const service_endpoint& endpoint) {
    try {
        fetch_inflection_table(word, endpoint);
    } catch (const fetch_error& e) {
        // The text is copied into a std::string here, because what() points into an exception that
        // is gone once the handler ends.
        return {e.kind(), e.cause(), e.what()};
    }
    return {};
}

// gtest builds a new fixture object for each test, so each one gets its own server, and the
// recorded requests and counts start at zero.
class client_test : public ::testing::Test {
  protected:
    test_https_server server{pki()};

    // Sets up the GET only; a test that gets as far as the postback registers the answer to the
    // POST itself.
    void serve_search_page(std::string_view hidden_inputs) {
        server.answer("GET", "/dictua/", html_response(search_page(hidden_inputs)));
    }
    // Filters a copy of the server's log down to its POSTs. The reference returned points into
    // posts_ and is good until the next call, which replaces the vector.
    const recorded_request& only_post() {
        posts_ = server.requests();
        std::erase_if(posts_, [](const recorded_request& r) { return r.method != "POST"; });
        EXPECT_EQ(posts_.size(), 1u);
        // EXPECT_EQ records a failure but goes on, so without this placeholder front() would be
        // called on an empty vector.
        if (posts_.empty()) posts_.emplace_back();
        return posts_.front();
    }

  private:
    // Owns the request that only_post returns by reference.
    std::vector<recorded_request> posts_;
};

// ---------------------------------------------------------------------------------------------------------
// The fake service end to end.

class fake_service_test : public client_test, public ::testing::WithParamInterface<std::string_view> {
  protected:
    // Runs before the TEST_P and the TEST_F tests of this fixture alike, so none of them has to
    // register the answers.
    void SetUp() override { test::install_fake_dictionary(server); }
};

TEST_P(fake_service_test, returns_the_rows_of_the_table_exactly) {
    const auto rows = fetch_inflection_table(std::string(GetParam()), server.endpoint());
    // ASSERT leaves the test here; the next line would otherwise dereference an empty optional.
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, fake_expected_rows(GetParam()));
}

// Test names may hold only ASCII letters, digits and underscores, so the words are mapped to
// labels. Anything but the first two becomes "verb": a fourth word needs its own branch, or gtest
// stops on the duplicate name.
INSTANTIATE_TEST_SUITE_P(words, fake_service_test,
                         ::testing::Values(test::FAKE_NOUN, test::FAKE_ADJECTIVE, test::FAKE_VERB),
                         [](const auto& info) {
                             return info.param == test::FAKE_NOUN ? std::string("noun")
                                    : info.param == test::FAKE_ADJECTIVE
                                        ? std::string("adjective_with_gender_row")
                                        : std::string("verb");
                         });

// A word the dictionary lacks is an ordinary result, not a fetch_error. As a TEST_F on a
// parameterized fixture this runs once and has no parameter, so GetParam() must not be called
// here.
TEST_F(fake_service_test, unknown_word_is_absent) {
    EXPECT_EQ(fetch_inflection_table(std::string(test::FAKE_UNKNOWN_WORD), server.endpoint()), std::nullopt);
}

TEST_F(fake_service_test, get_then_post_on_one_connection_with_cookie_and_form_body) {
    ASSERT_TRUE(fetch_inflection_table(std::string(test::FAKE_NOUN), server.endpoint()).has_value());
    // The log is in order of arrival: entry 0 is the GET for the search page, entry 1 the
    // postback.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/dictua/");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_FALSE(requests[0].has_header("Cookie"));
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].path, "/dictua/");
    // The cookie was set by the answer to the GET, which itself went out without one.
    EXPECT_EQ(requests[1].header("Cookie"), test::FAKE_SESSION_COOKIE);
    EXPECT_EQ(requests[1].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(requests[1].has_header("Referer"));
    EXPECT_FALSE(requests[1].has_header("Origin"));
    // libcurl can add "Expect: 100-continue" to a POST of its own accord and then wait for the
    // server's go-ahead.
    EXPECT_FALSE(requests[1].has_header("Expect"));
    // The hidden inputs come first, in page order, then the word, then the x and y that a browser
    // sends for a click on an image button. Names and values are both form-encoded: "$" becomes
    // %24, "/" %2F, "+" %2B, "=" %3D, and вода the eight bytes D0 B2 D0 BE D0 B4 D0 B0.
    EXPECT_EQ(requests[1].body,
              "__VIEWSTATE=%2FwEPDwUKMTY3NzE5MjIzNmRk%2BQ%2F3%3D&__VIEWSTATEGENERATOR=C2EE9ABB"
              "&__EVENTVALIDATION=%2FwEdAAOy5d7cXo0n%2Bfake%3D%3D"
              "&ctl00%24ContentPlaceHolder1%24tsearch=%D0%B2%D0%BE%D0%B4%D0%B0"
              "&ctl00%24ContentPlaceHolder1%24search.x=0&ctl00%24ContentPlaceHolder1%24search.y=0");
    EXPECT_EQ(requests[0].remote_port, requests[1].remote_port) << "the POST reuses the GET's connection";
    EXPECT_NE(requests[0].header("Accept-Encoding").find("gzip"), std::string::npos);
}

// Two lookups make four requests, so entry 2 is the second lookup's GET. The first lookup was
// given a cookie; seeing it here would mean that state leaks from one call to the next.
TEST_F(fake_service_test, each_lookup_starts_with_an_empty_cookie_store) {
    ASSERT_TRUE(fetch_inflection_table(std::string(test::FAKE_NOUN), server.endpoint()).has_value());
    ASSERT_TRUE(fetch_inflection_table(std::string(test::FAKE_NOUN), server.endpoint()).has_value());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[2].method, "GET");
    EXPECT_FALSE(requests[2].has_header("Cookie"));
}

// ---------------------------------------------------------------------------------------------------------
// The search form and the form body as they reach the server.

struct missing_form_case {
    const char* name;
    const char* page;
};

// Test logs name the case, not its bytes.
void PrintTo(const missing_form_case& c, std::ostream* os) {
    *os << c.name;
}

class missing_form_test : public client_test, public ::testing::WithParamInterface<missing_form_case> {};

// The POST has a good answer registered on purpose: a client that posted anyway would get a table,
// and the checks on the kind and the count would both catch it.
TEST_P(missing_form_test, fails_without_a_post) {
    server.answer("GET", "/dictua/", html_response(GetParam().page));
    server.answer("POST", "/dictua/", html_response(std::string(TABLE_PAGE)));
    EXPECT_EQ(fetch_error_of("вода", server.endpoint()).kind, failure_kind::no_search_form);
    EXPECT_EQ(server.count("POST"), 0u);
}

// The id is compared with its case, so Form1 does not match, and a name attribute does not stand
// in for an id. An empty body and a body that is not HTML end in the same kind, not in a parser
// error of their own.
INSTANTIATE_TEST_SUITE_P(
    pages, missing_form_test,
    ::testing::Values(missing_form_case{"id_Form1",
                                        "<form id=\"Form1\"><input type=hidden name=a value=1></form>"},
                      missing_form_case{"no_form", "<p>no form here</p>"},
                      missing_form_case{"name_form1_only", "<form name=\"form1\"></form>"},
                      missing_form_case{"empty_body", ""},
                      missing_form_case{"not_html", "{\"form\": \"form1\"}"}),
    [](const auto& info) { return std::string(info.param.name); });

// The hidden inputs act like an ordered map: the second "a" overwrites the value but keeps the
// position, so a=1, b=2, a=3 is sent as a=3&b=2.
TEST_F(client_test, repeated_hidden_name_keeps_first_place_and_last_value) {
    serve_search_page(
        "<input type=hidden name=a value=1><input type=hidden name=b value=2><input type=hidden name=a "
        "value=3>");
    server.answer("POST", "/dictua/", html_response(std::string(TABLE_PAGE)));
    ASSERT_TRUE(fetch_inflection_table("x", server.endpoint()).has_value());
    EXPECT_EQ(only_post().body,
              "a=3&b=2&ctl00%24ContentPlaceHolder1%24tsearch=x&ctl00%24ContentPlaceHolder1%24search.x=0"
              "&ctl00%24ContentPlaceHolder1%24search.y=0");
}

// The page already has a hidden input with the search field's name. The word replaces its value
// "old" where it stands and is not added a second time at the end. An input without a value is
// sent as "z=", a space as "+", and the apostrophe as %27.
TEST_F(client_test, hidden_search_field_takes_the_word_in_its_place) {
    serve_search_page(
        "<input type=hidden name=\"ctl00$ContentPlaceHolder1$tsearch\" value=old><input type=hidden name=z>");
    server.answer("POST", "/dictua/", html_response(std::string(TABLE_PAGE)));
    ASSERT_TRUE(fetch_inflection_table("п'ять днів", server.endpoint()).has_value());
    EXPECT_EQ(only_post().body,
              "ctl00%24ContentPlaceHolder1%24tsearch=%D0%BF%27%D1%8F%D1%82%D1%8C+%D0%B4%D0%BD%D1%96%D0%B2&z="
              "&ctl00%24ContentPlaceHolder1%24search.x=0&ctl00%24ContentPlaceHolder1%24search.y=0");
}

// Neither input is sent. The type is compared with its case, so type=HIDDEN does not count as
// hidden, and a text input is never copied into the postback.
TEST_F(client_test, form_without_hidden_inputs_sends_the_three_search_fields) {
    serve_search_page("<input type=text name=q value=1><input type=HIDDEN name=h value=2>");
    server.answer("POST", "/dictua/", html_response(std::string(TABLE_PAGE)));
    ASSERT_TRUE(fetch_inflection_table("добрий день", server.endpoint()).has_value());
    EXPECT_EQ(
        only_post().body,
        "ctl00%24ContentPlaceHolder1%24tsearch=%D0%B4%D0%BE%D0%B1%D1%80%D0%B8%D0%B9+%D0%B4%D0%B5%D0%BD%D1%8C"
        "&ctl00%24ContentPlaceHolder1%24search.x=0&ctl00%24ContentPlaceHolder1%24search.y=0");
}

// ---------------------------------------------------------------------------------------------------------
// Redirects and cookies.

TEST_F(client_test, redirected_get_keeps_cookies_and_post_still_goes_to_the_base_address) {
    // An absolute address here, where other tests redirect to a bare path; both forms must work.
    server.answer(
        "GET", "/dictua/",
        scripted_response::redirect(302, server.url("/dictua/start.aspx")).with_cookie("hop=1; Path=/"));
    server.answer(
        "GET", "/dictua/start.aspx",
        html_response(search_page("<input type=hidden name=v value=9>")).with_cookie("sid=2; Path=/"));
    server.answer("POST", "/dictua/", html_response(std::string(TABLE_PAGE)));
    // A decoy: a client that posts to the page the form came from, instead of the base address,
    // gets an answer without the table.
    server.answer("POST", "/dictua/start.aspx", html_response("<p>wrong place</p>"));
    const auto rows = fetch_inflection_table("вода", server.endpoint());
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, (std::vector<table_row>{{"називний", "вода"}}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].path, "/dictua/start.aspx");
    EXPECT_EQ(requests[1].header("Cookie"), "hop=1");
    EXPECT_EQ(requests[2].method, "POST");
    EXPECT_EQ(requests[2].path, "/dictua/");
    // Each cookie is looked for separately, so the test does not depend on their order in the
    // header.
    const std::string cookie = requests[2].header("Cookie");
    EXPECT_NE(cookie.find("hop=1"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("sid=2"), std::string::npos) << cookie;
    EXPECT_TRUE(requests[2].body.starts_with("v=9&")) << requests[2].body;
}

struct post_redirect_case {
    const char* name;
    int status;
    // True for 307 and 308, which keep the method and the body; after 301, 302 and 303 the client
    // goes on with a GET.
    bool stays_post;
};

// Test logs name the case, not its bytes.
void PrintTo(const post_redirect_case& c, std::ostream* os) {
    *os << c.name;
}

class post_redirect_test : public client_test, public ::testing::WithParamInterface<post_redirect_case> {};

TEST_P(post_redirect_test, follows_with_the_right_method) {
    serve_search_page("<input type=hidden name=a value=1>");
    server.answer(
        "POST", "/dictua/",
        scripted_response::redirect(GetParam().status, "/dictua/result?w=1").with_cookie("r=1; Path=/"));
    // The result page is registered for the expected method alone, so a client that follows with
    // the other one does not find it.
    const std::string_view method = GetParam().stays_post ? "POST" : "GET";
    server.answer(std::string(method), "/dictua/result?w=1", html_response(std::string(TABLE_PAGE)));
    const auto rows = fetch_inflection_table("вода", server.endpoint());
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->size(), 1u);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // Entry 0 is the search page, entry 1 the original POST, entry 2 the request that followed the
    // redirect.
    const recorded_request& followed = requests[2];
    EXPECT_EQ(followed.method, method);
    EXPECT_EQ(followed.path, "/dictua/result?w=1");
    EXPECT_EQ(followed.header("Cookie"), "r=1");
    if (GetParam().stays_post) {
        EXPECT_EQ(followed.body, requests[1].body);
        EXPECT_EQ(followed.header("Content-Type"), "application/x-www-form-urlencoded");
    } else {
        EXPECT_EQ(followed.body, "");
        EXPECT_FALSE(followed.has_header("Content-Type"));
        // Accepts either no Content-Length or one of 0, since both say that the GET has no body.
        EXPECT_FALSE(followed.has_header("Content-Length") && followed.header("Content-Length") != "0");
    }
}

INSTANTIATE_TEST_SUITE_P(statuses, post_redirect_test,
                         ::testing::Values(post_redirect_case{"moved_301", 301, false},
                                           post_redirect_case{"found_302", 302, false},
                                           post_redirect_case{"see_other_303", 303, false},
                                           post_redirect_case{"temporary_307", 307, true},
                                           post_redirect_case{"permanent_308", 308, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A chain /dictua/ -> /hop/1 -> ... -> /hop/n that ends in the search page.
void serve_redirect_chain(test_https_server& server, int hops) {
    // This is the first redirect and the loop adds hops - 1 more, so `hops` is the number of
    // redirects and the client needs hops + 1 GETs to reach the page. `hops` must be at least 1.
    // The statuses alternate between 307 and 301 along the way.
    server.answer("GET", "/dictua/", scripted_response::redirect(302, "/hop/1"));
    for (int i = 1; i < hops; ++i)
        server.answer("GET", "/hop/" + std::to_string(i),
                      scripted_response::redirect(i % 2 == 0 ? 301 : 307, "/hop/" + std::to_string(i + 1)));
    server.answer("GET", "/hop/" + std::to_string(hops), html_response(search_page("")));
    server.answer("POST", "/dictua/", html_response(std::string(TABLE_PAGE)));
}

TEST_F(client_test, thirty_redirects_are_followed) {
    serve_redirect_chain(server, 30);
    EXPECT_TRUE(fetch_inflection_table("вода", server.endpoint()).has_value());
    // One GET for the base address and one for each of the 30 hops.
    EXPECT_EQ(server.count("GET"), 31u);
}

TEST_F(client_test, the_thirty_first_redirect_fails_without_a_post) {
    serve_redirect_chain(server, 31);
    const failure f = fetch_error_of("вода", server.endpoint());
    EXPECT_EQ(f.kind, failure_kind::too_many_redirects) << f;
    EXPECT_EQ(f.text, "Maximum (30) redirects followed");
    // The base address and /hop/1 to /hop/30 are asked. The answer of /hop/30 is the redirect over
    // the limit, so /hop/31, where the form is, never sees a request.
    EXPECT_EQ(server.count("GET"), 31u);
    EXPECT_EQ(server.count("POST"), 0u);
}

struct final_3xx_case {
    const char* name;
    int status;
};

// Test logs name the case, not its bytes.
void PrintTo(const final_3xx_case& c, std::ostream* os) {
    *os << c.name;
}

class final_3xx_test : public client_test, public ::testing::WithParamInterface<final_3xx_case> {};

// Not every 3xx status is a redirect to follow. These answers carry a Location, but it must be
// ignored and the body read as if the status were 200.
TEST_P(final_3xx_test, is_the_final_answer) {
    scripted_response r = html_response(search_page("<input type=hidden name=a value=1>"));
    r.status = GetParam().status;
    r.with_header("Location", "/elsewhere");
    server.answer("GET", "/dictua/", r);
    server.answer("POST", "/dictua/", html_response(std::string(TABLE_PAGE)));
    if (GetParam().status == 304) {
        // A 304 has no body by definition, so the search form is missing.
        EXPECT_EQ(fetch_error_of("x", server.endpoint()).kind, failure_kind::no_search_form);
    } else {
        EXPECT_TRUE(fetch_inflection_table("x", server.endpoint()).has_value());
    }
    for (const auto& req : server.requests()) EXPECT_NE(req.path, "/elsewhere");
}

INSTANTIATE_TEST_SUITE_P(statuses, final_3xx_test,
                         ::testing::Values(final_3xx_case{"multiple_choices_300", 300},
                                           final_3xx_case{"not_modified_304", 304},
                                           final_3xx_case{"use_proxy_305", 305}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a Location there is nowhere to go, and 302 is below the range that fails the status
// check, so the body is taken as the search page.
TEST_F(client_test, redirect_without_location_is_final) {
    scripted_response r = html_response(search_page(""));
    r.status = 302;
    server.answer("GET", "/dictua/", r);
    server.answer("POST", "/dictua/", html_response(std::string(TABLE_PAGE)));
    EXPECT_TRUE(fetch_inflection_table("x", server.endpoint()).has_value());
}

// ---------------------------------------------------------------------------------------------------------
// The status check.

TEST_F(client_test, not_found_on_the_get_fails_without_a_post) {
    // The body is a valid search page, so that the status alone can stop the lookup.
    scripted_response r = html_response(search_page(""));
    r.status = 404;
    server.answer("GET", "/dictua/", r);
    const failure f = fetch_error_of("вода", server.endpoint());
    EXPECT_EQ(f.kind, failure_kind::http_status) << f;
    EXPECT_EQ(f.text, "404 Client Error: Not Found for url: https://127.0.0.1:" +
                          std::to_string(server.port()) + "/dictua/");
    EXPECT_EQ(server.count("POST"), 0u);
}

// The body holds a readable table. Getting http_status instead of rows shows that the status is
// checked before the page is parsed, on the POST as on the GET.
TEST_F(client_test, server_error_on_the_post_is_a_failure_and_the_page_is_not_read) {
    serve_search_page("");
    scripted_response r = html_response(std::string(TABLE_PAGE));
    r.status = 500;
    server.answer("POST", "/dictua/", r);
    const failure f = fetch_error_of("вода", server.endpoint());
    EXPECT_EQ(f.kind, failure_kind::http_status) << f;
    EXPECT_EQ(f.text, "500 Server Error: Internal Server Error for url: " + server.base_url());
}

// The message must name /gone, which gave the 410, and not the base address the lookup started
// from.
TEST_F(client_test, failing_status_names_the_address_after_redirects) {
    server.answer("GET", "/dictua/", scripted_response::redirect(301, "/gone"));
    scripted_response r = html_response("");
    r.status = 410;
    server.answer("GET", "/gone", r);
    const failure f = fetch_error_of("вода", server.endpoint());
    EXPECT_EQ(f.kind, failure_kind::http_status) << f;
    EXPECT_EQ(f.text, "410 Client Error: Gone for url: " + server.url("/gone"));
}

// Descriptions from the server are capped with an ellipsis; the status and its words stay exact.
TEST(client_raw_test, a_huge_reason_phrase_is_capped) {
    // The first 300 characters are kept and an ellipsis stands for the other 94,700. The address
    // after them is short and appears whole, so the two parts are capped separately.
    const std::string reason(95'000, 'R');
    raw_https_server raw{
        pki(),
        {raw_answer{"HTTP/1.1 500 " + reason +
                    "\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"}}};
    const failure f = fetch_error_of("x", raw.endpoint());
    EXPECT_EQ(f.kind, failure_kind::http_status) << f;
    EXPECT_EQ(f.text, "500 Server Error: " + std::string(300, 'R') + "… for url: " + raw.base_url());
}

TEST_F(client_test, a_huge_redirect_address_is_capped) {
    const std::string path = "/" + std::string(95'000, 'a');
    server.answer("GET", "/dictua/", scripted_response::redirect(302, path));
    const failure f = fetch_error_of("x", server.endpoint());
    // Whatever the server makes of so long an address, the description names it in 300 characters.
    EXPECT_EQ(f.kind, failure_kind::http_status) << f;
    const std::string address_start = server.url("/aaa");
    const auto at = f.text.find(" for url: " + address_start);
    ASSERT_NE(at, std::string::npos) << f;
    // Sizes are in bytes: 10 for " for url: ", 300 for the ASCII address and 3 for the ellipsis in
    // UTF-8, so 313 from `at` to the end of the text.
    EXPECT_EQ(f.text.size() - at, std::string(" for url: ").size() + 300 + std::string("…").size()) << f;
    EXPECT_TRUE(f.text.ends_with("a…")) << f;
}

struct raw_status_case {
    const char* name;
    const char* status_line;
    const char* expected;  // empty: the status passes
};

// Test logs name the case, not its bytes.
void PrintTo(const raw_status_case& c, std::ostream* os) {
    *os << c.name;
}

class raw_status_test : public ::testing::TestWithParam<raw_status_case> {};

// Uses the raw server because the status line itself is under test and has to arrive byte for
// byte.
TEST_P(raw_status_test, reason_phrase_is_trimmed_or_empty) {
    const std::string page = search_page("");
    const std::string head = std::string(GetParam().status_line) +
                             "\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: ";
    // Both steps of the lookup get the same status line. For a status that passes, the GET and the
    // POST each use up one answer; a failing one ends the lookup at the GET and the second answer
    // stays unused.
    raw_https_server raw{
        pki(),
        {raw_answer{head + std::to_string(page.size()) + "\r\n\r\n" + page},
         raw_answer{head + std::to_string(TABLE_PAGE.size()) + "\r\n\r\n" + std::string(TABLE_PAGE)}}};
    const std::string expected = GetParam().expected;
    if (expected.empty()) {
        EXPECT_TRUE(fetch_inflection_table("x", raw.endpoint()).has_value());
        EXPECT_EQ(raw.requests().size(), 2u);
    } else {
        const failure f = fetch_error_of("x", raw.endpoint());
        EXPECT_EQ(f.kind, failure_kind::http_status) << f;
        // The address is added only here because the port is not known until the server runs.
        EXPECT_EQ(f.text, expected + raw.base_url());
        EXPECT_EQ(raw.requests().size(), 1u);
    }
}

// Failing statuses are 400 to 599, so 399 and 600 pass even with odd reasons. Spaces after the
// reason are trimmed, but those inside it stay. A missing reason leaves nothing between the colon
// and " for url", hence the two spaces in the 503 row.
INSTANTIATE_TEST_SUITE_P(lines, raw_status_test,
                         ::testing::Values(raw_status_case{"trailing_spaces", "HTTP/1.1 404 Not Found   ",
                                                           "404 Client Error: Not Found for url: "},
                                           raw_status_case{"no_reason", "HTTP/1.1 503",
                                                           "503 Server Error:  for url: "},
                                           raw_status_case{"odd_reason", "HTTP/1.1 499 Ой  лишенько",
                                                           "499 Client Error: Ой  лишенько for url: "},
                                           raw_status_case{"status_599", "HTTP/1.1 599 Weird",
                                                           "599 Server Error: Weird for url: "},
                                           raw_status_case{"status_600_passes", "HTTP/1.1 600 Beyond", ""},
                                           raw_status_case{"status_399_passes", "HTTP/1.1 399 Odd", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------------
// Bodies: charsets, content codings, sizes.

TEST_F(client_test, windows_1251_answers_are_decoded_by_their_charset) {
    // <meta charset=utf-8> inside is ignored: the header names the charset.
    server.answer("GET", "/dictua/",
                  html_response("<meta charset=utf-8>" +
                                    search_page("<input type=hidden name=w value=\"\xE2\xEE\xE4\xE0\">"),
                                "text/html; charset=WINDOWS-1251"));
    // The charset is written differently from the search page's header, in quotes and without a
    // space before it. The meta tag again claims UTF-8 and must lose, or the cells would turn into
    // replacement characters.
    server.answer(
        "POST", "/dictua/",
        html_response(
            "<meta charset=utf-8><table border=1 align=center><tr><td>\xED\xE0\xE7\xE8\xE2\xED\xE8\xE9"
            "</td><td>\xE2\xEE\xE4\xE0</td></tr></table>",
            "text/html;charset=\"windows-1251\""));
    const auto rows = fetch_inflection_table("вода", server.endpoint());
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, (std::vector<table_row>{{"називний", "вода"}}));
    // The hidden value arrived as the four bytes E2 EE E4 E0 and goes back as eight: the postback
    // is UTF-8 whatever charset the page had.
    EXPECT_TRUE(only_post().body.starts_with("w=%D0%B2%D0%BE%D0%B4%D0%B0&")) << "re-encoded as UTF-8";
}

// D0 begins a two-byte sequence, but FF cannot continue it. D0 becomes one mark and FF another,
// and the text around them survives; bad bytes do not fail the lookup.
TEST_F(client_test, invalid_utf8_becomes_replacement_characters) {
    serve_search_page("");
    server.answer("POST", "/dictua/",
                  html_response("<table border=1 align=center><tr><td>во\xD0\xFF да</td></tr></table>"));
    const auto rows = fetch_inflection_table("вода", server.endpoint());
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, (std::vector<table_row>{{"во\uFFFD\uFFFD да"}}));
}

// Each header passed in must end with its own \r\n. The length is taken from the body as sent, so
// a packed body is announced with its packed size.
std::string raw_ok(std::string_view headers, std::string_view body) {
    return "HTTP/1.1 200 OK\r\nConnection: close\r\n" + std::string(headers) +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

TEST(client_raw_test, gzip_content_coding_is_unpacked) {
    const std::string search = gzip(search_page("<input type=hidden name=g value=1>"));
    const std::string result = gzip(TABLE_PAGE);
    // Stops the test if packing gave nothing; the server would otherwise send empty bodies
    // labelled gzip.
    ASSERT_FALSE(search.empty());
    raw_https_server raw{
        pki(),
        {raw_answer{raw_ok("Content-Type: text/html; charset=utf-8\r\nContent-Encoding: gzip\r\n", search)},
         raw_answer{raw_ok("Content-Type: text/html; charset=utf-8\r\nContent-Encoding: gzip\r\n", result)}}};
    const auto rows = fetch_inflection_table("вода", raw.endpoint());
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, (std::vector<table_row>{{"називний", "вода"}}));
    ASSERT_EQ(raw.requests().size(), 2u);
    // The hidden input is found only if the search page was unpacked as well, not just the result.
    EXPECT_TRUE(raw.requests()[1].body.starts_with("g=1&"));
}

// The cause tells corrupt data from data that was cut short. One recorded request means the lookup
// ended at the GET.
TEST(client_raw_test, broken_gzip_is_a_failure) {
    raw_https_server raw{pki(),
                         {raw_answer{raw_ok("Content-Encoding: gzip\r\n", "this is not gzip at all")}}};
    const failure f = fetch_error_of("вода", raw.endpoint());
    EXPECT_EQ(f.kind, failure_kind::bad_content_coding) << f;
    EXPECT_EQ(f.cause, failure_cause::coding_corrupt) << f;
    EXPECT_EQ(raw.requests().size(), 1u);
}

// The header promises 5000 bytes more than are sent. The form is complete in what did arrive, so a
// client that parsed the partial page could go on to post; it must report the broken transfer
// instead.
TEST(client_raw_test, connection_dropped_mid_body_fails_without_a_post) {
    const std::string page = search_page("<input type=hidden name=a value=1>");
    raw_https_server raw{pki(),
                         {raw_answer{"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                     std::to_string(page.size() + 5000) + "\r\n\r\n" + page}}};
    const failure f = fetch_error_of("вода", raw.endpoint());
    EXPECT_EQ(f.kind, failure_kind::network) << "a transfer failure, not a parsed page: " << f;
    EXPECT_EQ(raw.requests().size(), 1u);
}

TEST_F(client_test, a_large_page_is_read) {
    serve_search_page("");
    // About 5 MB of text around the table, in paragraphs like a long article: some eighty times what a
    // socket's buffer holds, so that the page crosses to the parser in many reads, and within every size
    // limit. Its parse costs the parser process about a third of a second; the sanitized build parses
    // about four times slower, so there the page is a quarter of it. Either stays far below the parse's
    // limits (10 s of processor time, 30 s of wall clock) on a machine ten times busier than its cores.
    static_assert(5'000'000 < MAX_BODY_BYTES && 5'000'000 < MAX_PAGE_TEXT);
    const std::size_t size = 5'000'000 / test::SANITIZED_PARSE_SLOWDOWN;
    std::string page = "<html><body>";
    // Each paragraph is 9997 bytes, so the loop below stops less than 10 KB past `size`: after 501
    // of them for the full 5,000,000.
    const std::string paragraph = "<p>" + std::string(9990, 'x') + "</p>";
    while (page.size() < size) page += paragraph;
    // The table comes after all the text, so the row is found only if the page was read and parsed
    // to its end.
    page += std::string(TABLE_PAGE) + "</body></html>";
    server.answer("POST", "/dictua/", html_response(page));
    const auto rows = fetch_inflection_table("вода", server.endpoint());
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, (std::vector<table_row>{{"називний", "вода"}}));
}

TEST_F(client_test, an_endless_body_is_cut_off) {
    // One byte more than 64 MiB. The body comes with the GET, so the size limit has to act before
    // any form is looked for.
    scripted_response r = html_response(std::string((64u << 20) + 1, 'a'), "text/plain");
    server.answer("GET", "/dictua/", r);
    EXPECT_EQ(fetch_error_of("вода", server.endpoint()).kind, failure_kind::answer_too_large);
}

// ---------------------------------------------------------------------------------------------------------
// Faults of the exchange and time-outs.

TEST(client_raw_test, server_that_never_answers_times_out) {
    // The connection is accepted but not a single byte of an answer follows. Shortening
    // idle_timeout alone keeps the test quick and leaves the limit on the whole lookup at its
    // default.
    raw_https_server raw{pki(), {raw_answer{"", raw_answer::after::hang}}};
    service_endpoint e = raw.endpoint();
    e.idle_timeout = std::chrono::milliseconds{1000};
    const failure f = fetch_error_of("вода", e);
    // The idle limit ended it, not the lookup's.
    EXPECT_EQ(f.kind, failure_kind::timed_out) << f;
    EXPECT_EQ(f.cause, failure_cause::idle) << f;
}

TEST(client_raw_test, lookup_longer_than_the_total_time_out_fails) {
    // Three of the promised 100 bytes arrive, then silence. idle_timeout keeps its default, which
    // has to be longer than the 1500 ms set below; otherwise the idle limit would end the lookup
    // first and the cause would differ.
    raw_https_server raw{
        pki(), {raw_answer{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<p>", raw_answer::after::hang}}};
    service_endpoint e = raw.endpoint();
    e.total_timeout = std::chrono::milliseconds{1500};
    const failure f = fetch_error_of("вода", e);
    EXPECT_EQ(f.kind, failure_kind::timed_out) << f;
    EXPECT_EQ(f.cause, failure_cause::lookup_deadline) << f;
}

// The listener takes the TCP connection but never speaks TLS. The time-out must therefore cover
// the handshake too, since connecting the socket alone succeeds.
TEST(client_raw_test, tls_handshake_that_never_ends_hits_the_connect_time_out) {
    test::silent_tcp_listener silent;
    service_endpoint e;
    e.base_url = silent.base_url();
    e.ca_file = pki().ca_file();
    e.connect_timeout = std::chrono::milliseconds{800};
    const failure f = fetch_error_of("вода", e);
    EXPECT_EQ(f.kind, failure_kind::timed_out) << f;
    EXPECT_EQ(f.cause, failure_cause::connect) << f;
}

TEST(client_raw_test, wrong_host_name_in_the_certificate_fails) {
    test_https_server wrong{pki(), test::server_certificate::wrong_host};
    wrong.answer("GET", "/dictua/", html_response(search_page("")));
    const failure f = fetch_error_of("вода", wrong.endpoint());
    EXPECT_EQ(f.kind, failure_kind::network) << f;
    // Part of libcurl's own message, passed on unchanged; another TLS library or version may word
    // it differently.
    EXPECT_NE(f.text.find("no alternative certificate subject name matches target host name '127.0.0.1'"),
              std::string::npos)
        << f;
    // The name is checked during the handshake, so no request, and with it no searched word,
    // reaches the wrong host.
    EXPECT_TRUE(wrong.requests().empty());
}

TEST(client_raw_test, untrusted_certificate_fails) {
    test_https_server server{pki()};
    server.answer("GET", "/dictua/", html_response(search_page("")));
    service_endpoint e = server.endpoint();
    // With no CA file named, the certificate is checked against the default store.
    e.ca_file.clear();  // the system store does not know the test CA
    const failure f = fetch_error_of("вода", e);
    EXPECT_EQ(f.kind, failure_kind::network) << f;
    EXPECT_TRUE(f.text.starts_with("SSL certificate problem")) << f;
    EXPECT_TRUE(server.requests().empty());
}

// The inner scope starts a server only to learn a port and then destroys it. The port was free a
// moment ago and nothing listens there any more, so connecting is refused at once instead of
// timing out.
TEST(client_raw_test, refused_connection_fails) {
    int port = 0;
    {
        test_https_server gone{pki()};
        port = gone.port();
    }
    service_endpoint e;
    e.base_url = "https://127.0.0.1:" + std::to_string(port) + "/dictua/";
    e.ca_file = pki().ca_file();
    const failure f = fetch_error_of("вода", e);
    EXPECT_EQ(f.kind, failure_kind::network) << f;
    EXPECT_TRUE(f.text.starts_with("Failed to connect to 127.0.0.1 port " + std::to_string(port))) << f;
}

// ---------------------------------------------------------------------------------------------------------
// A server that closes the connection without answering.

// Where the request that gets no answer goes: the search page or the postback, on a connection of its own
// or on one an earlier answer came over.
enum class unanswered_request { get_fresh, get_reused, post_fresh, post_reused };

// One way for an answer to fail: which request is left without it, how the connection ends, and
// what was sent before that.
struct unanswered_case {
    const char* name;
    unanswered_request request;
    raw_answer::after ending;        ///< how the server ends the connection instead of answering
    std::string_view bytes_first{};  ///< sent before it ends: then some of an answer came
};

void PrintTo(const unanswered_case& c, std::ostream* os) {
    *os << c.name;
}

// `headers` decides what happens to the connection. HTTP/1.1 keeps it open unless "Connection:
// close" is passed, and that is how the caller puts the POST on a new connection or on the old
// one.
std::string raw_search_page(std::string_view headers) {
    const std::string page = search_page("<input type=hidden name=a value=1>");
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n" + std::string(headers) +
           "Content-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page;
}

class unanswered_test : public ::testing::TestWithParam<unanswered_case> {};

TEST_P(unanswered_test, is_told_in_the_programs_words_whichever_step_noticed_it) {
    const unanswered_case& c = GetParam();
    const raw_answer unanswered{std::string(c.bytes_first), c.ending};
    // The script is called for each request and decides from its position and method, so a retry
    // gets an answer too, however many come. `c` can be captured by reference because the
    // parameter outlives the server, which is local to the test.
    raw_https_server raw{
        pki(), [&c, unanswered](const test::raw_exchange& e) {
            // Only the very first request of the test. When the client tries again on a new
            // connection, e.connection is no longer 0, so the retry gets no answer either.
            const bool first = e.connection == 0 && e.request == 0;
            switch (c.request) {
                case unanswered_request::get_fresh:
                    return unanswered;
                case unanswered_request::get_reused:
                    // A redirect keeps the connection for the next GET, which then
                    // finds it closed (and so does libcurl's own second try).
                    if (first)
                        return raw_answer{
                            "HTTP/1.1 302 Found\r\nLocation: /dictua/next\r\n"
                            "Content-Length: 0\r\n\r\n",
                            raw_answer::after::keep_open};
                    return unanswered;
                case unanswered_request::post_fresh:
                    // The search page announces that the connection closes, which forces the POST
                    // to open another.
                    if (e.seen.method == "GET")
                        return raw_answer{raw_search_page("Connection: close\r\n"), raw_answer::after::close};
                    return unanswered;
                case unanswered_request::post_reused:
                    // Nothing asks for a close here, so the POST goes out on the GET's connection
                    // and finds no answer there.
                    if (e.seen.method == "GET")
                        return raw_answer{raw_search_page(""), raw_answer::after::keep_open};
                    return unanswered;
            }
            return unanswered;
        }};
    const failure f = fetch_error_of("вода", raw.endpoint());
    EXPECT_EQ(f.kind, failure_kind::network) << f;
    const bool post =
        c.request == unanswered_request::post_fresh || c.request == unanswered_request::post_reused;
    std::size_t posts = 0;
    // Exactly one POST must arrive, also when it went out on a reused connection: repeating it by
    // itself would be wrong, since the server may have acted on the first. When the GET is the one
    // left unanswered, no POST may follow.
    for (const recorded_request& r : raw.requests()) posts += r.method == "POST" ? 1 : 0;
    EXPECT_EQ(posts, post ? 1u : 0u) << f;
    if (!c.bytes_first.empty()) {
        // Part of an answer came: libcurl's own words, as for any other failed exchange.
        EXPECT_EQ(f.cause, failure_cause::none) << f;
        // A piece from the middle of the program's own message, enough to show that it was not
        // used here.
        EXPECT_EQ(f.text.find("サーバーが応答せずに"), std::string::npos) << f;
        return;
    }
    EXPECT_EQ(f.cause, failure_cause::closed_unanswered) << f;
    // The address is that of the request left unanswered. In the get_reused rows this is the
    // target of the redirect, not the base address.
    const std::string address =
        c.request == unanswered_request::get_reused ? raw.url("/dictua/next") : raw.base_url();
    // The program's own fixed sentence, "the server closed the connection without answering", with
    // the address in full-width brackets. It must be the same for all three endings, although the
    // transfer notices them at different steps.
    EXPECT_EQ(f.text, "サーバーが応答せずに接続を閉じました（" + address + "）");
}

using ending = raw_answer::after;
// Four places for the request times three endings: an orderly TLS close, a plain end of the TCP
// stream and a reset. The last three rows send "HTTP/1.1 2" first; those ten bytes are enough to
// make it a broken answer instead of a missing one, with a different cause and text.
INSTANTIATE_TEST_SUITE_P(
    server_closes, unanswered_test,
    ::testing::Values(
        unanswered_case{"get_fresh_close_notify", unanswered_request::get_fresh, ending::close},
        unanswered_case{"get_fresh_bare_fin", unanswered_request::get_fresh, ending::drop},
        unanswered_case{"get_fresh_reset", unanswered_request::get_fresh, ending::reset},
        unanswered_case{"get_reused_close_notify", unanswered_request::get_reused, ending::close},
        unanswered_case{"get_reused_bare_fin", unanswered_request::get_reused, ending::drop},
        unanswered_case{"get_reused_reset", unanswered_request::get_reused, ending::reset},
        unanswered_case{"post_fresh_close_notify", unanswered_request::post_fresh, ending::close},
        unanswered_case{"post_fresh_bare_fin", unanswered_request::post_fresh, ending::drop},
        unanswered_case{"post_fresh_reset", unanswered_request::post_fresh, ending::reset},
        unanswered_case{"post_reused_close_notify", unanswered_request::post_reused, ending::close},
        unanswered_case{"post_reused_bare_fin", unanswered_request::post_reused, ending::drop},
        unanswered_case{"post_reused_reset", unanswered_request::post_reused, ending::reset},
        // The counterparts: the first bytes of a status line came, then the same endings.
        unanswered_case{"get_half_a_status_line_then_close_notify", unanswered_request::get_fresh,
                        ending::close, "HTTP/1.1 2"},
        unanswered_case{"get_half_a_status_line_then_reset", unanswered_request::get_fresh, ending::reset,
                        "HTTP/1.1 2"},
        unanswered_case{"post_reused_half_a_status_line_then_bare_fin", unanswered_request::post_reused,
                        ending::drop, "HTTP/1.1 2"}),
    [](const auto& info) { return std::string(info.param.name); });

// The target is on the same host and port, so the scheme is the only thing that can make the
// client refuse. The message comes from libcurl, which stops at the redirect, and the word is
// never posted.
TEST_F(client_test, redirect_to_plain_http_is_refused) {
    server.answer(
        "GET", "/dictua/",
        scripted_response::redirect(302, "http://127.0.0.1:" + std::to_string(server.port()) + "/x"));
    const failure f = fetch_error_of("вода", server.endpoint());
    EXPECT_EQ(f.kind, failure_kind::network) << f;
    EXPECT_NE(f.text.find("Protocol \"http\""), std::string::npos) << f;
    EXPECT_EQ(server.count("POST"), 0u);
}

}  // namespace
}  // namespace uainflect

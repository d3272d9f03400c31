// Hostile answers and broken exchanges, through the real window and the real client to loopback HTTPS
// servers: each lookup ends in the right dialog within its time-out, leaves the grid as the lookup's rule
// says, and the next lookup against a healthy service fills the grid again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/dictionary_client.h"
#include "client/http/http_session.h"
#include "client/parser/page_limits.h"
#include "tests/support/fake_grids.h"
#include "tests/support/sanitizer_slowdown.h"
#include "tests/support/test_https_server.h"
#include "tests/support/ui_test_support.h"

namespace uainflect {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using test::adjective_grid_of_the_fake;
using test::grid;
using test::gzip;
using test::noun_grid_of_the_fake;
using test::pki;
using test::raw_answer;
using test::raw_https_server;
using test::shown_dialog;
using test::test_https_server;
using test::test_pki;

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A small table that the hostile answers carry; `form` is the second row's word form as bytes.
std::string small_table(std::string_view form) {
    return "<table border=\"1\" align=\"center\"><tr><td>відмінок</td><td>однина</td><td>множина</td></tr>"
           "<tr><td>називний</td><td>" +
           std::string(form) + "</td><td>води</td></tr></table>";
}
/// The grid as lines of cells joined by " | ", readable when a comparison fails.
std::vector<std::string> lines(const grid& rows) {
    std::vector<std::string> out;
    for (const QString& line : test::as_lines(rows)) out.push_back(line.toStdString());
    return out;
}

grid small_grid(const QString& form) {
    return {{"", "однина（単数）", "множина（複数）", "", ""}, {"називний（主格）", form, "води", "", ""}};
}

std::string page_around(std::string_view inner) {
    return "<html><body>" + std::string(inner) + "</body></html>";
}

// A whole answer for the raw server, closing the connection afterwards.
std::string raw_ok(std::string_view extra_headers, std::string_view body) {
    return "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html; charset=utf-8\r\n" +
           std::string(extra_headers) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           std::string(body);
}

/// For the cases about a time-out: limits short enough that the test does not wait long for the one
/// it trips.
service_endpoint shortened(service_endpoint e) {
    e.connect_timeout = 2s;
    e.idle_timeout = 1s;
    e.total_timeout = 5s;
    return e;
}

/// For every case that is not about a time-out: limits that a busy machine under the sanitizers does not
/// reach before the case's own outcome, so that the outcome, not the machine's speed, decides the case.
service_endpoint unhurried(service_endpoint e) {
    e.connect_timeout = 30s;
    e.idle_timeout = 30s;
    e.total_timeout = 120s * test::SANITIZED_LOOKUP_SLOWDOWN;
    return e;
}

/// A byte every 200 ms is never idle for this limit, while the lookup's deadline comes a few seconds on.
service_endpoint trickle_limits(service_endpoint e) {
    e.connect_timeout = 30s;
    e.idle_timeout = 5s;
    e.total_timeout = 8s;
    return e;
}

using endpoint_limits = service_endpoint (*)(service_endpoint);

/// The servers of one case, kept alive for the lookup, and where the client is pointed.
struct scenario {
    std::vector<std::shared_ptr<void>> servers;
    service_endpoint endpoint;
    /// Checks on what the servers saw, run after the lookup.
    std::function<void()> verify = [] {};
};

template <typename Server, typename... Args>
std::shared_ptr<Server> keep(scenario& s, Args&&... args) {
    auto server = std::make_shared<Server>(std::forward<Args>(args)...);
    s.servers.push_back(server);
    return server;
}

/// A scripted server whose GET is the fake search page and whose POST answers with `result`.
scenario post_answers(test::scripted_response result, endpoint_limits limits = unhurried) {
    scenario s;
    auto server = keep<test_https_server>(s, pki());
    test::install_fake_dictionary(*server);
    server->answer("POST", "/dictua/", std::move(result));
    s.endpoint = limits(server->endpoint());
    return s;
}

/// The raw server: the search page on the first connection, `post` on the second.
scenario raw_post_answers(raw_answer post, endpoint_limits limits = unhurried) {
    scenario s;
    auto raw = keep<raw_https_server>(
        s, pki(), std::vector<raw_answer>{raw_answer{raw_ok("", test::fake_search_page())}, std::move(post)});
    s.endpoint = limits(raw->endpoint());
    s.verify = [raw] { EXPECT_EQ(raw->requests().size(), 2u) << "the POST was sent"; };
    return s;
}

std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

std::string nested(std::string_view open, int levels, std::string_view inner = "") {
    std::string html;
    html.reserve(open.size() * static_cast<std::size_t>(levels) + inner.size());
    for (int i = 0; i < levels; ++i) html += open;
    return html + std::string(inner);
}

enum class ending { error_dialog, no_table_dialog, table_shown };

/// How a lookup is to fail: its kind and cause, and the start of its words for the kinds whose wording
/// is fixed (libcurl's own, the status descriptions).
struct expected_failure {
    failure_kind kind = failure_kind::network;
    failure_cause cause = failure_cause::none;
    std::string text_start = {};
};

struct fault_case {
    const char* name;
    std::function<scenario()> make;
    ending expected;
    /// error_dialog: the failure; the dialog shows its what().
    expected_failure failure;
    grid shown;  ///< table_shown: the grid afterwards
};

// Built once per process, when a case that needs it runs.
const std::string& deep_divs() {
    static const std::string page = page_around(nested("<div>", 100'000, small_table("вода")));
    return page;
}

fault_case fails(const char* name, std::function<scenario()> make, expected_failure failure) {
    return {name, std::move(make), ending::error_dialog, std::move(failure), {}};
}
fault_case finds_no_table(const char* name, std::function<scenario()> make) {
    return {name, std::move(make), ending::no_table_dialog, {}, {}};
}
fault_case shows(const char* name, std::function<scenario()> make, grid g) {
    return {name, std::move(make), ending::table_shown, {}, std::move(g)};
}

const std::vector<fault_case>& fault_cases() {
    static const std::vector<fault_case> cases{
        fails("deep_result_page", [] { return post_answers(test::html_response(deep_divs())); },
              {failure_kind::page_unreadable, failure_cause::nesting}),
        fails("deep_search_page",
              [] {
                  scenario s;
                  auto server = keep<test_https_server>(s, pki());
                  server->answer("GET", "/dictua/", test::html_response(deep_divs()));
                  s.endpoint = unhurried(server->endpoint());
                  s.verify = [server] { EXPECT_EQ(server->count("POST"), 0u); };
                  return s;
              },
              {failure_kind::page_unreadable, failure_cause::nesting}),
        fails("deep_nested_inflection_tables",
              [] {
                  return post_answers(test::html_response(
                      page_around(nested("<table border=\"1\" align=\"center\"><tr><td>x", 100'000))));
              },
              {failure_kind::page_unreadable, failure_cause::nesting}),
        shows(
            "table_after_5_mb_of_text",
            [] {
                // Some eighty socket buffers of text before the table, a third of a second of the parser's
                // processor time (four times that sanitized, on a quarter of it): far below the parse's
                // limits however busy the machine.
                std::string page = "<html><body>";
                const std::string paragraph = "<p>" + std::string(9990, 'x') + "</p>";
                while (page.size() < 5'000'000 / test::SANITIZED_PARSE_SLOWDOWN) page += paragraph;
                page += small_table("вода") + "</body></html>";
                scenario s = post_answers(test::html_response(std::move(page)));
                s.endpoint = unhurried(s.endpoint);
                return s;
            },
            small_grid("вода")),
        fails("answer_over_the_64_mib_limit",
              [] {
                  scenario s = post_answers(test::html_response(std::string((64u << 20) + 1, 'x')));
                  s.endpoint = unhurried(s.endpoint);
                  return s;
              },
              {failure_kind::answer_too_large}),
        fails("body_cut_off_mid_way",
              [] {
                  const std::string page = page_around(small_table("вода"));
                  return raw_post_answers(raw_answer{
                      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                      std::to_string(page.size() + 5000) + "\r\n\r\n" + page});
              },
              {failure_kind::network, failure_cause::none,
               "transfer closed with 5000 bytes remaining to read"}),
        fails("search_page_cut_off_mid_way",
              [] {
                  scenario s;
                  const std::string page = test::fake_search_page();
                  auto raw = keep<raw_https_server>(
                      s, pki(),
                      std::vector<raw_answer>{raw_answer{
                          "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                          std::to_string(page.size()) + "\r\n\r\n" + page.substr(0, page.size() / 2)}});
                  s.endpoint = unhurried(raw->endpoint());
                  s.verify = [raw] { EXPECT_EQ(raw->requests().size(), 1u) << "no POST after a failed GET"; };
                  return s;
              },
              {failure_kind::network, failure_cause::none, "transfer closed with "}),
        fails("server_accepts_and_never_answers",
              [] {
                  scenario s;
                  auto raw = keep<raw_https_server>(s, pki(),
                                                    std::vector<raw_answer>{{"", raw_answer::after::hang}});
                  s.endpoint = shortened(raw->endpoint());
                  return s;
              },
              {failure_kind::timed_out, failure_cause::idle}),
        fails("result_never_comes",
              [] {
                  return raw_post_answers(raw_answer{"", raw_answer::after::hang}, shortened);
              },
              {failure_kind::timed_out, failure_cause::idle}),
        fails("body_stalls_mid_way",
              [] {
                  return raw_post_answers(
                      raw_answer{"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                                 "100000\r\n\r\n<html><body><p>",
                                 raw_answer::after::hang},
                      shortened);
              },
              {failure_kind::timed_out, failure_cause::idle}),
        fails("tls_handshake_never_ends",
              [] {
                  scenario s;
                  auto silent = keep<test::silent_tcp_listener>(s);
                  s.endpoint.base_url = silent->base_url();
                  s.endpoint.ca_file = pki().ca_file();
                  s.endpoint = shortened(s.endpoint);
                  return s;
              },
              {failure_kind::timed_out, failure_cause::connect}),
        fails("connection_refused",
              [] {
                  scenario s;
                  {
                      test_https_server gone{pki()};
                      s.endpoint = unhurried(gone.endpoint());
                  }
                  return s;
              },
              {failure_kind::network, failure_cause::none, "Failed to connect to 127.0.0.1 port "}),
        fails("redirect_loop_on_the_get",
              [] {
                  scenario s;
                  auto server = keep<test_https_server>(s, pki());
                  server->answer("GET", "/dictua/",
                                 test::scripted_response::redirect(302, server->url("/a")));
                  server->answer("GET", "/a", test::scripted_response::redirect(302, server->url("/b")));
                  server->answer("GET", "/b", test::scripted_response::redirect(302, server->url("/a")));
                  s.endpoint = unhurried(server->endpoint());
                  s.verify = [server] {
                      EXPECT_EQ(server->count("GET"), 31u) << "the request and 30 redirects";
                      EXPECT_EQ(server->count("POST"), 0u);
                  };
                  return s;
              },
              {failure_kind::too_many_redirects, failure_cause::none, "Maximum (30) redirects followed"}),
        fails("redirect_loop_on_the_post",
              [] {
                  scenario s;
                  auto server = keep<test_https_server>(s, pki());
                  test::install_fake_dictionary(*server);
                  server->answer("POST", "/dictua/",
                                 test::scripted_response::redirect(307, server->url("/again")));
                  server->answer("POST", "/again",
                                 test::scripted_response::redirect(308, server->url("/dictua/")));
                  s.endpoint = unhurried(server->endpoint());
                  s.verify = [server] { EXPECT_EQ(server->count("POST"), 31u); };
                  return s;
              },
              {failure_kind::too_many_redirects, failure_cause::none, "Maximum (30) redirects followed"}),
        fails("certificate_from_an_untrusted_ca",
              [] {
                  scenario s;
                  auto server = keep<test_https_server>(s, pki());
                  test::install_fake_dictionary(*server);
                  s.endpoint = unhurried(server->endpoint());
                  s.endpoint.ca_file.clear();  // the system store does not know the test CA
                  s.verify = [server] { EXPECT_TRUE(server->requests().empty()); };
                  return s;
              },
              {failure_kind::network, failure_cause::none, "SSL certificate problem: "}),
        fails("certificate_of_another_ca",
              [] {
                  scenario s;
                  auto other = keep<test_pki>(s);
                  auto server = keep<test_https_server>(s, pki());
                  test::install_fake_dictionary(*server);
                  s.endpoint = unhurried(server->endpoint());
                  s.endpoint.ca_file = other->ca_file();
                  s.verify = [server] { EXPECT_TRUE(server->requests().empty()); };
                  return s;
              },
              {failure_kind::network, failure_cause::none, "SSL certificate problem: "}),
        fails("certificate_for_another_host",
              [] {
                  scenario s;
                  auto server = keep<test_https_server>(s, pki(), test::server_certificate::wrong_host);
                  test::install_fake_dictionary(*server);
                  s.endpoint = unhurried(server->endpoint());
                  s.verify = [server] { EXPECT_TRUE(server->requests().empty()); };
                  return s;
              },
              {failure_kind::network, failure_cause::none,
               "SSL: no alternative certificate subject name matches target host name '127.0.0.1'"}),
        shows(
            "unknown_charset_read_as_utf8",
            [] {
                return post_answers(
                    test::html_response(page_around(small_table("вода")), "text/html; charset=x-bogus"));
            },
            small_grid("вода")),
        shows(
            "invalid_utf8_in_a_cell",
            [] { return post_answers(test::html_response(page_around(small_table("во\xD0\xFF да")))); },
            small_grid(QStringLiteral("во\uFFFD\uFFFD да"))),
        fails("gzip_stream_cut_short",
              [] {
                  const std::string packed = gzip(page_around(small_table("вода") + std::string(20000, ' ')));
                  return raw_post_answers(
                      raw_answer{raw_ok("Content-Encoding: gzip\r\n", packed.substr(0, packed.size() / 2))});
              },
              {failure_kind::bad_content_coding, failure_cause::coding_truncated}),
        fails("gzip_stream_cut_before_the_table",
              [] {
                  std::string text;
                  for (int i = 0; text.size() < 200'000; ++i)
                      text += "<p>" + std::to_string(i * 7919) + "</p>";
                  const std::string packed = gzip(page_around(text + small_table("вода")));
                  return raw_post_answers(
                      raw_answer{raw_ok("Content-Encoding: gzip\r\n", packed.substr(0, packed.size() / 2))});
              },
              {failure_kind::bad_content_coding, failure_cause::coding_truncated}),
        fails("not_gzip_at_all",
              [] {
                  return raw_post_answers(
                      raw_answer{raw_ok("Content-Encoding: gzip\r\n", "plain text, no gzip")});
              },
              {failure_kind::bad_content_coding, failure_cause::coding_corrupt}),
        // Hostile answers that the page parser's limits stop, each in its own words.
        fails("svg_void_run",
              [] {
                  scenario s = raw_post_answers(raw_answer{
                      raw_ok("Content-Encoding: gzip\r\n", gzip("<svg>" + repeat("<link>", 300'000)))});
                  s.endpoint = unhurried(s.endpoint);
                  return s;
              },
              {failure_kind::page_unreadable, failure_cause::nesting}),
        fails("raw_text_tag_ignored_in_select",
              [] {
                  // gumbo builds this tree up to the node limit: seconds of CPU, which a loaded machine
                  // stretches.
                  scenario s = raw_post_answers(
                      raw_answer{raw_ok("", "<select><xmp></select>" + repeat("<div>", 100'000))});
                  s.endpoint = unhurried(s.endpoint);
                  return s;
              },
              {failure_kind::page_unreadable, failure_cause::nesting}),
        fails("three_million_rows",
              [] {
                  scenario s = raw_post_answers(raw_answer{raw_ok(
                      "Content-Encoding: gzip\r\n",
                      gzip("<table border=1 align=center>" + repeat("<tr><td>x", 3'000'000) + "</table>"))});
                  s.endpoint = unhurried(s.endpoint);
                  return s;
              },
              {failure_kind::page_unreadable, failure_cause::nodes}),
        fails("nested_tables_of_a_million_cells",
              [] {
                  scenario s = raw_post_answers(
                      raw_answer{raw_ok("Content-Encoding: gzip\r\n",
                                        gzip("<table border=1 align=center>" +
                                             repeat("<tr>" + repeat("<td>", 8'333) + "<table>", 120)))});
                  s.endpoint = unhurried(s.endpoint);
                  return s;
              },
              {failure_kind::page_unreadable, failure_cause::nodes}),
        fails("sixty_thousand_attributes",
              [] {
                  std::string tag = "<p";
                  for (int i = 0; i < 60'000; ++i) tag += " a" + std::to_string(i) + "=1";
                  scenario s = raw_post_answers(raw_answer{raw_ok("", tag + ">" + small_table("вода"))});
                  s.endpoint = unhurried(s.endpoint);
                  return s;
              },
              {failure_kind::page_unreadable, failure_cause::attributes}),
        fails("cell_over_its_limit",
              [] {
                  scenario s = raw_post_answers(
                      raw_answer{raw_ok("Content-Encoding: gzip\r\n",
                                        gzip(page_around(small_table(repeat("вода ", 1'000'000)))))});
                  s.endpoint = unhurried(s.endpoint);
                  return s;
              },
              {failure_kind::page_unreadable, failure_cause::cell_text}),
        shows(
            "codings_in_chunked_trailers",
            [] {
                const std::string page = page_around(small_table("вода"));
                char size[32];
                std::snprintf(size, sizeof size, "%zx\r\n", page.size());
                return raw_post_answers(raw_answer{
                    "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html; charset=utf-8\r\n"
                    "Transfer-Encoding: chunked\r\nTrailer: Content-Encoding\r\n\r\n" +
                    std::string(size) + page + "\r\n0\r\n" + repeat("Content-Encoding: gzip\r\n", 1'000) +
                    "\r\n"});
            },
            small_grid("вода")),
        shows(
            "six_hundred_unclosed_links",
            [] {
                return post_answers(
                    test::html_response(page_around(repeat("<a>", 600) + small_table("вода"))));
            },
            small_grid("вода")),
        shows(
            "long_article_with_many_small_tables",
            [] {
                // 40,000 paragraphs and 1,000 small tables around the inflection table: 85,000 nodes.
                std::string page = "<html><body>";
                const std::string text(150, 'x');
                for (int i = 0; i < 40'000; ++i) {
                    page += "<p>" + text + "</p>";
                    if (i % 40 == 0) page += "<table><tr><td>" + std::to_string(i) + "</td></tr></table>";
                    if (i == 20'000) page += small_table("вода");
                }
                scenario s = raw_post_answers(
                    raw_answer{raw_ok("Content-Encoding: gzip\r\n", gzip(page + "</body></html>"))});
                s.endpoint = unhurried(s.endpoint);
                return s;
            },
            small_grid("вода")),
        fails(
            "search_form_that_multiplies",
            [] {
                // One hidden field of Thai letters in windows-874, each three bytes in UTF-8: sized just
                // past what the reader takes once decoded, so that the decoding, the costly part, stays as
                // short as the case allows and ends far within the parser's CPU limit, however slow the
                // machine or the build.
                constexpr std::size_t letters = MAX_PAGE_TEXT / 3 + (std::size_t{1} << 20);
                static_assert(3 * letters > MAX_PAGE_TEXT && letters < MAX_BODY_BYTES);
                const std::string page = "<form id=form1><input type=hidden name=__VIEWSTATE value=\"" +
                                         std::string(letters, '\xA1') + "\"></form>";
                const std::string packed = gzip(page);
                scenario s;
                auto raw = keep<raw_https_server>(
                    s, pki(),
                    std::vector<raw_answer>{raw_answer{
                        "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html; charset=windows-874"
                        "\r\nContent-Encoding: gzip\r\nContent-Length: " +
                        std::to_string(packed.size()) + "\r\n\r\n" + packed}});
                s.endpoint = unhurried(raw->endpoint());
                s.verify = [raw] { EXPECT_EQ(raw->requests().size(), 1u) << "no POST"; };
                return s;
            },
            {failure_kind::page_unreadable, failure_cause::page_text}),
        fails("trickle_held_to_the_lookup_deadline",
              [] {
                  // A byte every 200 ms is never idle; the lookup's deadline ends it.
                  return raw_post_answers(raw_answer{raw_ok("", page_around(small_table("вода"))),
                                                     raw_answer::after::close, 200ms},
                                          trickle_limits);
              },
              {failure_kind::timed_out, failure_cause::lookup_deadline}),
        finds_no_table(
            "result_page_without_a_table",
            [] { return post_answers(test::html_response(page_around("<p>Слово не знайдено.</p>"))); }),
        finds_no_table("result_that_is_no_html",
                       [] {
                           return post_answers(
                               test::html_response("\x00\x01\xFF\xFE binary"s, "application/octet-stream"));
                       }),
        finds_no_table("empty_result", [] { return post_answers(test::html_response("")); }),
    };
    return cases;
}

class fault_test : public ::testing::TestWithParam<std::size_t> {
  protected:
    void SetUp() override {
        healthy_ = std::make_unique<test_https_server>(pki());
        test::install_fake_dictionary(*healthy_);
        current_ = healthy_->endpoint();
        window_ = std::make_unique<main_window>([this](const std::string& word) {
            try {
                return fetch_inflection_table(word, current_);
            } catch (const fetch_error& e) {
                const std::lock_guard lock(failure_mutex_);
                failure_ = e;
                throw;
            }
        });
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    std::vector<shown_dialog> look_up(std::string_view word) {
        window_->entry->setText(qs(word));
        test::dialog_closer closer;
        test::run_lookup(*window_);
        return closer.seen;
    }

    grid grid_now() const {
        grid rows;
        for (int r = 0; r < window_->tree->topLevelItemCount(); ++r) {
            std::vector<QString> cells;
            for (int c = 0; c < window_->tree->columnCount(); ++c)
                cells.push_back(window_->tree->topLevelItem(r)->text(c));
            rows.push_back(cells);
        }
        return rows;
    }

    /// The last failure of a lookup, as the client threw it.
    std::optional<fetch_error> last_failure() {
        const std::lock_guard lock(failure_mutex_);
        return failure_;
    }

    std::mutex failure_mutex_;
    std::optional<fetch_error> failure_;
    std::unique_ptr<test_https_server> healthy_;
    service_endpoint current_;
    std::unique_ptr<main_window> window_;
};

TEST_P(fault_test, ends_in_the_right_dialog_and_the_next_lookup_works) {
    const fault_case& c = fault_cases()[GetParam()];

    // The previous word's table, which a failure or an answer without a table must leave in place.
    ASSERT_TRUE(look_up(test::FAKE_ADJECTIVE).empty());
    ASSERT_EQ(lines(grid_now()), lines(adjective_grid_of_the_fake()));

    {
        scenario s = c.make();
        current_ = s.endpoint;
        // How a lookup ends is told by its failure's kind and cause (the limit it reached), not by the time
        // it took, which is recorded only.
        const auto start = std::chrono::steady_clock::now();
        const auto dialogs = look_up(test::FAKE_NOUN);
        RecordProperty("lookup_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         std::chrono::steady_clock::now() - start)
                                                         .count()));
        if (!dialogs.empty()) RecordProperty("dialog", dialogs[0].text.toStdString());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor is gone";

        switch (c.expected) {
            case ending::error_dialog: {
                ASSERT_EQ(dialogs.size(), 1u);
                EXPECT_EQ(dialogs[0].icon, QMessageBox::Critical);
                EXPECT_EQ(dialogs[0].title, QStringLiteral("エラー"));
                const std::optional<fetch_error> failure = last_failure();
                ASSERT_TRUE(failure.has_value()) << dialogs[0].text.toStdString();
                EXPECT_EQ(failure->kind(), c.failure.kind) << failure->what();
                EXPECT_EQ(failure->cause(), c.failure.cause) << failure->what();
                EXPECT_EQ(dialogs[0].text, QStringLiteral("取得に失敗しました: ") + qs(failure->what()));
                EXPECT_TRUE(std::string_view(failure->what()).starts_with(c.failure.text_start))
                    << failure->what() << "\n  expected to start with: " << c.failure.text_start;
                // Every failure has words of its own behind the fixed text.
                EXPECT_GT(dialogs[0].text.size(), QStringLiteral("取得に失敗しました: ").size() + 5)
                    << dialogs[0].text.toStdString();
                EXPECT_EQ(lines(grid_now()), lines(adjective_grid_of_the_fake()));
                break;
            }
            case ending::no_table_dialog:
                ASSERT_EQ(dialogs.size(), 1u);
                EXPECT_EQ(dialogs[0].icon, QMessageBox::Information);
                EXPECT_EQ(dialogs[0].title, QStringLiteral("検索結果"));
                EXPECT_EQ(dialogs[0].text, QStringLiteral("変化表が見つかりませんでした。"));
                EXPECT_EQ(lines(grid_now()), lines(adjective_grid_of_the_fake()));
                break;
            case ending::table_shown:
                for (const auto& d : dialogs) ADD_FAILURE() << "dialog: " << d.text.toStdString();
                EXPECT_EQ(lines(grid_now()), lines(c.shown));
                break;
        }
        s.verify();
        current_ = healthy_->endpoint();
    }

    // The window is still usable and a healthy service fills the grid again.
    healthy_->clear_requests();
    const auto dialogs = look_up(test::FAKE_NOUN);
    for (const auto& d : dialogs) ADD_FAILURE() << "dialog after the fault: " << d.text.toStdString();
    EXPECT_EQ(lines(grid_now()), lines(noun_grid_of_the_fake()));
    EXPECT_EQ(healthy_->count("GET"), 1u);
    EXPECT_EQ(healthy_->count("POST"), 1u);
}

// A cell as long as a cell may be: the grid and its tooltip hold its start only, so that painting and the
// tooltip stay cheap, and a double-click copies it whole.
TEST_F(fault_test, giant_cell_shows_its_start_and_copies_whole) {
    const std::string giant = repeat("ж", 32'000);  // 64,000 bytes, just within the limit of a cell
    scenario s = post_answers(test::html_response(page_around(small_table(giant))));
    current_ = s.endpoint;
    ASSERT_TRUE(look_up(test::FAKE_NOUN).empty());

    QTreeWidgetItem* item = window_->tree->topLevelItem(1);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->text(1).startsWith(QStringLiteral("жжж"))) << item->text(1).left(20).toStdString();
    EXPECT_LT(item->text(1).size(), 1000) << "the display holds the start only";
    EXPECT_LT(item->toolTip(1).size(), 2000) << "the tooltip too";
    const QPoint centre = window_->tree->visualRect(window_->tree->model()->index(1, 1)).center();

    // What keeps painting, the tooltip and the copy cheap is what the item holds, checked above; the three
    // are done here once each, as the user would.
    window_->tree->viewport()->repaint();
    QHelpEvent hover(QEvent::ToolTip, centre, window_->tree->viewport()->mapToGlobal(centre));
    QApplication::sendEvent(window_->tree->viewport(), &hover);
    QToolTip::hideText();
    QTest::mouseDClick(window_->tree->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), qs(giant));
}

INSTANTIATE_TEST_SUITE_P(cases, fault_test, ::testing::Range(std::size_t{0}, fault_cases().size()),
                         [](const auto& info) { return std::string(fault_cases()[info.param].name); });

}  // namespace
}  // namespace uainflect

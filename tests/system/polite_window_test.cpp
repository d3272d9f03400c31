// What the window sends, and which parser processes it starts, behind servers and networks that do not
// keep connections: a server that closes every answer, a server that drops idle connections within a
// second, and no server at all. Counted at the server and at the parser program, never timed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <memory>
#include <string>

#include "tests/support/server_behaviours.h"
#include "tests/support/test_https_server.h"
#include "tests/support/ui_test_support.h"
#include "ui/lookup/online/online_dictionary.h"

namespace uainflect {
namespace {

using namespace std::chrono_literals;
using test::test_https_server;
using test::wait_until;

/// The searches a window keeps ready at most, as the README states.
constexpr int RESERVE = 3;

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

/// A word typed as a learner types it, a key about every 100 ms, into the word field.
void type_word(main_window& window, std::string_view word) {
    window.entry->clear();
    for (const QChar letter : qs(word)) {
        QTest::sendKeyEvent(QTest::Click, window.entry, Qt::Key_unknown, QString(letter), Qt::NoModifier);
        QTest::qWait(100);
    }
}

std::size_t gets(const test_https_server& server) {
    return server.count("GET");
}

struct server_case {
    const char* name;
    /// The server closes every answer; otherwise it drops connections idle for a second.
    bool closes_every_answer;
    /// At most this many search pages for the opening and two lookups.
    std::size_t most_search_pages;
};

void PrintTo(const server_case& c, std::ostream* out) {
    *out << c.name;
}

class unkept_connections : public ::testing::TestWithParam<server_case> {};

TEST_P(unkept_connections, search_pages_follow_the_lookups_not_the_keys) {
    const server_case& c = GetParam();
    test::counted_parsers parsers;
    test_https_server server{test::pki(), test::server_certificate::matching, 1s};
    if (c.closes_every_answer)
        test::install_closing_dictionary(server);
    else
        test::install_fake_dictionary(server);
    {
        main_window window(std::make_unique<online_dictionary>(server.endpoint()));
        window.show();
        ASSERT_TRUE(wait_until([&] { return gets(server) == RESERVE; }, 60s));
        for (const std::string_view word : {test::FAKE_NOUN, test::FAKE_VERB}) {
            type_word(window, word);
            test::dialog_closer closer;
            ASSERT_TRUE(test::run_lookup(window));
            EXPECT_TRUE(closer.seen.empty()) << closer.seen.front().text.toStdString();
            EXPECT_EQ(server.count("POST"), word == test::FAKE_NOUN ? 1u : 2u);
        }
        // The lookups' replacements, and nothing after them however long the window waits.
        QTest::qWait(1500);
        EXPECT_LE(gets(server), c.most_search_pages);
        // Two parsers for each search page: its own and its lookup's.
        EXPECT_GE(parsers.started(), 2 * RESERVE);
        EXPECT_LE(parsers.started(), 2 * static_cast<int>(gets(server)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    server, unkept_connections,
    ::testing::Values(
        // Three at opening, and one to replace each search a lookup used.
        server_case{"that_closes_every_answer", true, RESERVE + 2},
        // Besides, once between two lookups, each place whose connection the server dropped as idle.
        server_case{"that_drops_connections_idle_a_second", false, RESERVE + 2 + 2 * RESERVE}),
    [](const auto& info) { return std::string(info.param.name); });

/// Twenty keys over two seconds.
void type_twenty_keys(main_window& window) {
    for (int i = 0; i < 20; ++i) {
        QTest::sendKeyEvent(QTest::Click, window.entry, Qt::Key_unknown, QStringLiteral("а"), Qt::NoModifier);
        QTest::qWait(100);
    }
}

TEST(out_of_reach, keys_cost_no_connection) {
    test::counted_parsers parsers;
    const test::resetting_listener nobody;
    main_window window(std::make_unique<online_dictionary>(nobody.endpoint()));
    window.show();
    // The opening's preparations try once each, and fail.
    ASSERT_TRUE(wait_until([&] { return nobody.attempts() == RESERVE; }, 60s));
    type_twenty_keys(window);
    EXPECT_EQ(nobody.attempts(), RESERVE);
    // Two parsers for each preparation at most, started before it connects.
    EXPECT_LE(parsers.started(), 2 * RESERVE);
}

TEST(out_of_reach, a_lookup_fails_at_once_in_the_programs_words) {
    test::counted_parsers parsers;
    main_window window(std::make_unique<online_dictionary>(test::refusing_endpoint()));
    window.show();
    type_twenty_keys(window);
    test::dialog_closer closer;
    ASSERT_TRUE(test::run_lookup(window));
    ASSERT_EQ(closer.seen.size(), 1u);
    EXPECT_TRUE(closer.seen[0].text.contains(QStringLiteral("辞書のサーバーにつながりません")))
        << closer.seen[0].text.toStdString();
    // The lookup started none of its own.
    EXPECT_LE(parsers.started(), 2 * RESERVE);
}

}  // namespace
}  // namespace uainflect

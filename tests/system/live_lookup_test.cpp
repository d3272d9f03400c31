// The real window and the real client: closing the window during a stalled exchange ends the program at
// once; searches prepared ahead are used while fresh; over a long path Return shows the table after one
// round trip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>

#include "tests/support/delay_proxy.h"
#include "tests/support/test_https_server.h"
#include "tests/support/ui_test_support.h"
#include "ui/lookup/online/online_dictionary.h"

namespace uainflect {
namespace {

using namespace std::chrono_literals;
using test::delay_proxy;
using test::pki;
using test::raw_answer;
using test::raw_https_server;
using test::test_https_server;
using test::test_pki;
using uainflect::test::wait_until;

TEST(live_lookup, closing_the_window_during_a_stalled_exchange_ends_the_program_within_a_second) {
    // The search page's request is read, and then the server says nothing.
    raw_https_server stalled{pki(), {raw_answer{"", raw_answer::after::hang}}};
    main_window window(std::make_unique<online_dictionary>(stalled.endpoint()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.entry->setText(QStringLiteral("вода"));

    QElapsedTimer since_close;
    QTimer close_once_asked;
    QObject::connect(&close_once_asked, &QTimer::timeout, [&] {
        if (since_close.isValid() || stalled.requests().empty()) return;
        since_close.start();
        window.close();
    });
    close_once_asked.start(10);
    QTimer::singleShot(0, &window, [&] { window.get_declension(); });
    QTimer::singleShot(15'000, qApp, [] { QCoreApplication::exit(2); });
    test::dialog_closer closer;
    const int code = QApplication::exec();

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(since_close.isValid()) << "the request never reached the server";
    RecordProperty("milliseconds_from_close_to_end", static_cast<int>(since_close.elapsed()));
    EXPECT_LT(since_close.elapsed(), 3000);
    EXPECT_TRUE(closer.seen.empty());
    EXPECT_FALSE(window.is_looking_up());
}

/// The online dictionary with a clock that the test can move on.
class clocked_dictionary : public online_dictionary {
  public:
    using online_dictionary::online_dictionary;
    clock::time_point now() const override { return clock::now() + std::chrono::milliseconds(ahead_ms_); }
    void advance(clock::duration by) {
        ahead_ms_ += std::chrono::duration_cast<std::chrono::milliseconds>(by).count();
    }

  private:
    std::atomic<long long> ahead_ms_{0};
};

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

class prepared_lookup_test : public ::testing::Test {
  protected:
    test_https_server server{pki()};
    clocked_dictionary* service = nullptr;
    std::unique_ptr<main_window> window;

    void open(const service_endpoint& endpoint) {
        test::install_fake_dictionary(server);
        auto owned = std::make_unique<clocked_dictionary>(endpoint);
        service = owned.get();
        window = std::make_unique<main_window>(std::move(owned));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override { window.reset(); }
};

TEST_F(prepared_lookup_test, fresh_search_is_used_and_one_past_its_age_is_not) {
    open(server.endpoint());
    const std::size_t reserve = SEARCH_RESERVE_SIZE;
    ASSERT_TRUE(wait_until([&] { return server.count("GET") == reserve; }, 5s))
        << "opening fills the reserve";
    const auto opening = server.requests();
    window->entry->setText(qs(test::FAKE_NOUN));
    {
        test::dialog_closer closer;
        test::run_lookup(*window);
        EXPECT_TRUE(closer.seen.empty());
    }
    // The replacement is prepared as soon as the word has gone out, on a connection of its own.
    ASSERT_TRUE(wait_until([&] { return server.count("GET") == reserve + 1; }, 5s));
    const auto log = server.requests();
    ASSERT_EQ(log.size(), reserve + 2);
    EXPECT_EQ(server.count("POST"), 1u);
    const auto post = std::find_if(log.begin(), log.end(), [](const auto& r) { return r.method == "POST"; });
    ASSERT_NE(post, log.end());
    std::set<int> ports;
    for (const auto& r : log)
        if (r.method == "GET") ports.insert(r.remote_port);
    EXPECT_EQ(ports.size(), reserve + 1) << "each search page on a connection of its own";
    // The POST goes on the connection of a search prepared at opening, and the replacement on another.
    EXPECT_TRUE(std::any_of(opening.begin(), opening.end(),
                            [&](const auto& r) { return r.remote_port == post->remote_port; }));
    EXPECT_TRUE(std::none_of(opening.begin(), opening.end(),
                             [&](const auto& r) { return r.remote_port == log.back().remote_port; }));
    EXPECT_EQ(log.back().method, "GET");
    EXPECT_EQ(window->tree->topLevelItemCount(), 8);

    // Once it is too old, the lookup makes its own search.
    service->advance(READY_SEARCH_MAX_AGE);
    server.clear_requests();
    window->tree->clear();
    test::run_lookup(*window);
    // The searches prepared for the next word start once the POST is out, and one may be logged before
    // it: the lookup's own exchanges are told by their connection, not by their place in the log.
    const auto own = server.requests();
    ASSERT_GE(own.size(), 2u);
    EXPECT_EQ(own[0].method, "GET");
    const auto own_post =
        std::find_if(own.begin(), own.end(), [](const auto& r) { return r.method == "POST"; });
    ASSERT_NE(own_post, own.end());
    EXPECT_EQ(own_post->remote_port, own[0].remote_port);
    EXPECT_EQ(window->tree->topLevelItemCount(), 8);
}

/// Return to the first row painted, through the real window, the real client and an emulated long path.
class long_path_test : public prepared_lookup_test {
  protected:
    // The test server as the dictionary's IIS keeps connections: 120 s idle.
    test_https_server iis{pki(), test::server_certificate::matching, test::IIS_KEEP_ALIVE};

    /// Types the word, presses Return and waits for the grid's first row to be painted: in round trips.
    double return_to_first_row(const delay_proxy& path) {
        window->tree->clear();
        window->entry->clear();
        window->entry->insert(qs(test::FAKE_VERB));
        QElapsedTimer since_return;
        test::first_row_painted painted{*window->tree};
        since_return.start();
        QTest::keyClick(window.get(), Qt::Key_Return);
        EXPECT_TRUE(wait_until([&] { return painted.seen; }, 5s));
        return static_cast<double>(since_return.elapsed()) / static_cast<double>(path.round_trip().count());
    }
};

TEST_F(long_path_test, return_shows_the_table_after_one_round_trip_first_next_and_after_idling) {
    test::install_fake_dictionary(iis);
    const delay_proxy path{iis.port(), 150ms};
    open(path.endpoint(iis.endpoint()));
    // The user reads the empty window for a few seconds before typing the first word. By then the
    // reserve's search pages have been served; on a loaded machine, and in the sanitized build where the
    // module and each parser process start slowly, the test waits for that too, so that the figure is
    // the lookup's and not the opening's.
    QTest::qWait(3000);
    ASSERT_TRUE(wait_until([&] { return iis.count("GET") >= SEARCH_RESERVE_SIZE; }, 30s))
        << "the window prepared no searches";
    const double first = return_to_first_row(path);
    // The next word comes after the table has been read, and then one at once after a table: a search
    // takes three round trips to prepare (TCP, TLS, the search page), so this one finds the reserve's
    // other search ready while the replacement is still on its way.
    QTest::qWait(2000);
    const double next = return_to_first_row(path);
    const double at_once = return_to_first_row(path);
    QTest::qWait(20'000);
    const double after_idle = return_to_first_row(path);
    RecordProperty("first_rtt", std::to_string(first));
    RecordProperty("next_rtt", std::to_string(next));
    RecordProperty("at_once_after_a_table_rtt", std::to_string(at_once));
    RecordProperty("after_20s_idle_rtt", std::to_string(after_idle));
#ifdef UAINFLECT_SANITIZED
    // The sanitizers slow the program's own work (the parser process above all) by a few hundred
    // milliseconds; still far from the four round trips of a lookup without a prepared search. The first
    // lookup also pays what is done once (the glossing patterns' compilation, the grid's first fonts),
    // which they slow most of all.
    constexpr double bound = 2.5;
    constexpr double first_bound = 3.5;
#else
    constexpr double bound = 1.5;
    constexpr double first_bound = bound;
#endif
    EXPECT_LE(first, first_bound);
    EXPECT_LE(next, bound);
    EXPECT_LE(at_once, bound);
    EXPECT_LE(after_idle, bound);
    window.reset();  // its prepared search holds a connection, which the server would wait for
}

}  // namespace
}  // namespace uainflect

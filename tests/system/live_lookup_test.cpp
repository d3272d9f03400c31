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

TEST(live_lookup, closing_the_window_during_a_stalled_exchange_ends_the_program_before_the_exchange_ends) {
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
    // The exchange's own limit would end it after 20 s without a byte: a close that waited for the
    // exchange reaches this guard first, and the exit code says so.
    ASSERT_GT(service_endpoint{}.idle_timeout, 15s);
    QTimer::singleShot(15'000, qApp, [] { QCoreApplication::exit(2); });
    test::dialog_closer closer;
    const int code = QApplication::exec();

    EXPECT_EQ(code, 0) << "the event loop ran on until the guard: the close waited for the exchange";
    ASSERT_TRUE(since_close.isValid()) << "the request never reached the server";
    RecordProperty("milliseconds_from_close_to_end", static_cast<int>(since_close.elapsed()));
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

/// Return to the first row painted, through the real window, the real client and an emulated long path:
/// what the server saw of each lookup. The time in round trips is bench/round_trip_bench's and
/// bench/reading_rhythm_bench's figure (`make bench`).
class long_path_test : public prepared_lookup_test {
  protected:
    // The test server as the dictionary's IIS keeps connections: 120 s idle.
    test_https_server iis{pki(), test::server_certificate::matching, test::IIS_KEEP_ALIVE};

    /// Types the word, presses Return, waits for the grid's first row to be painted and the lookup to end,
    /// and checks that the lookup was one POST on a connection a prepared search had opened before Return,
    /// with no search page and no new connection in between.
    void return_to_first_row(const delay_proxy& path, const char* when) {
        SCOPED_TRACE(when);
        window->tree->clear();
        window->entry->clear();
        window->entry->insert(qs(test::FAKE_VERB));
        const auto before = iis.requests();
        std::set<int> prepared;
        for (const auto& r : before)
            if (r.method == "GET") prepared.insert(r.remote_port);
        const std::size_t relayed_before = path.relayed().size();
        test::first_row_painted painted{*window->tree};
        test::dialog_closer closer;
        QTest::keyClick(window.get(), Qt::Key_Return);
        // Hang guards at the lookup's own deadline.
        ASSERT_TRUE(wait_until([&] { return painted.seen; }, LOOKUP_TIME_LIMIT)) << "no table shown";
        ASSERT_TRUE(wait_until([&] { return !window->is_looking_up(); }, LOOKUP_TIME_LIMIT));
        EXPECT_TRUE(closer.seen.empty());

        const auto log = iis.requests();
        const std::vector<test::recorded_request> after(
            log.begin() + static_cast<std::ptrdiff_t>(before.size()), log.end());
        const auto posts = std::ranges::count(after, std::string("POST"), &test::recorded_request::method);
        ASSERT_EQ(posts, 1) << "the lookup is one POST";
        const auto post = std::ranges::find(after, std::string("POST"), &test::recorded_request::method);
        EXPECT_TRUE(prepared.contains(post->remote_port))
            << "the POST did not go on the connection of a search prepared before Return";
        EXPECT_TRUE(std::ranges::none_of(after.begin(), post, [](const auto& r) {
            return r.method == "GET";
        })) << "a search page was asked for between Return and the POST";
        const auto relayed = path.relayed();
        for (std::size_t k = relayed_before; k < relayed.size(); ++k)
            EXPECT_NE(relayed[k].target_side_port, post->remote_port)
                << "the POST went on a connection opened after Return";
        EXPECT_EQ(window->tree->topLevelItemCount(), 19);
    }
};

TEST_F(long_path_test, return_posts_on_a_prepared_connection_first_next_and_after_idling) {
    test::install_fake_dictionary(iis);
    const delay_proxy path{iis.port(), 150ms};
    open(path.endpoint(iis.endpoint()));
    // The user reads the empty window for a few seconds before typing the first word; the test also waits
    // for the reserve's search pages to reach the client, however slow the machine.
    QTest::qWait(3000);
    ASSERT_TRUE(wait_until(
        [&] {
            const auto relayed = path.relayed();
            return iis.count("GET") >= SEARCH_RESERVE_SIZE &&
                   std::ranges::all_of(relayed, [](const auto& c) { return c.delivered_to_client; });
        },
        LOOKUP_TIME_LIMIT))
        << "the window prepared no searches";
    return_to_first_row(path, "first");
    // The next word comes after the table has been read, and then one at once after a table: a search
    // takes three round trips to prepare (TCP, TLS, the search page), so this one finds the reserve's
    // other search ready while the replacement is still on its way.
    QTest::qWait(2000);
    return_to_first_row(path, "next");
    return_to_first_row(path, "at once after a table");
    QTest::qWait(20'000);
    return_to_first_row(path, "after 20 s idle");
    window.reset();  // its prepared search holds a connection, which the server would wait for
}

}  // namespace
}  // namespace uainflect

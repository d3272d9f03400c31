// A learner's rhythm against servers that close idle connections: once the server has closed the
// connections that the searches prepared ahead were kept on, the next word is still one POST on a
// connection already open; and an idle window sends nothing once its reserve is full. The real window,
// the real client, the loopback fake of the dictionary behind a delay relay, the X clipboard under Xvfb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/delay_proxy.h"
#include "tests/support/test_https_server.h"
#include "tests/support/ui_test_support.h"
#include "ui/lookup/online/online_dictionary.h"

namespace uainflect {
namespace {

using namespace std::chrono_literals;
using test::delay_proxy;
using test::pki;
using test::recorded_request;
using test::test_https_server;
using test::wait_until;
using relayed = delay_proxy::relayed_connection;
using steady = std::chrono::steady_clock;

/// Keys typed into `field` as a keyboard gives them: a press and a release, each with its letter's text.
void type_keys(QWidget* field, const QString& letters) {
    for (const QChar letter : letters)
        QTest::sendKeyEvent(QTest::Click, field, static_cast<Qt::Key>(letter.toUpper().unicode()),
                            QString(letter), Qt::NoModifier);
}

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

/// The searches a window keeps ready at most, as the README states.
constexpr std::size_t RESERVE = 3;

/// Connections of the log on which a search page was asked for, each with the time its last one came.
std::map<int, steady::time_point> search_pages(const std::vector<recorded_request>& log) {
    std::map<int, steady::time_point> pages;
    for (const recorded_request& r : log)
        if (r.method == "GET") pages[r.remote_port] = r.received_at;
    return pages;
}

bool has_post(const std::vector<recorded_request>& log, int port) {
    return std::ranges::any_of(log,
                               [&](const auto& r) { return r.method == "POST" && r.remote_port == port; });
}

/// The window behind a server that closes idle connections, over a relay that tells who closed what.
class paced_window {
  public:
    paced_window(std::chrono::seconds keep_alive, std::chrono::milliseconds one_way)
        : server{pki(), test::server_certificate::matching, keep_alive}, path{server.port(), one_way} {
        test::install_fake_dictionary(server);
        window = std::make_unique<main_window>(
            std::make_unique<online_dictionary>(path.endpoint(server.endpoint())));
        window->show();
    }
    ~paced_window() { window.reset(); }  // its searches hold connections, which the server would wait for
    paced_window(const paced_window&) = delete;
    paced_window& operator=(const paced_window&) = delete;

    std::optional<relayed> connection(int port) const {
        for (const relayed& c : path.relayed())
            if (c.target_side_port == port) return c;
        return std::nullopt;
    }
    /// The search page asked for on `port` at `asked` has reached the client whole.
    bool page_reached_client(int port, steady::time_point asked) const {
        const auto c = connection(port);
        return c && c->last_from_target >= asked && c->delivered_to_client;
    }
    /// The server closed the connection, and the client can see that it did.
    bool closed_by_server(int port) const {
        const auto c = connection(port);
        return c && c->closed_by_target && c->client_told_of_close;
    }
    /// Every search page asked for so far has reached the client; at least one was asked for.
    bool searches_ready() const {
        const auto pages = search_pages(server.requests());
        return !pages.empty() && std::ranges::all_of(pages, [&](const auto& p) {
            return page_reached_client(p.first, p.second);
        });
    }
    /// The connections on which a search is kept for a later lookup: a search page and no POST.
    std::vector<int> kept_connections() const {
        const auto log = server.requests();
        std::vector<int> kept;
        for (const auto& [port, asked] : search_pages(log))
            if (!has_post(log, port)) kept.push_back(port);
        return kept;
    }

    test_https_server server;
    delay_proxy path;
    std::unique_ptr<main_window> window;
};

/// Another X client that owns the clipboard with `text` for as long as the object lives.
class outside_owner {
  public:
    explicit outside_owner(const QString& text) {
        xclip_.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                               QStringLiteral("-i"), QStringLiteral("-quiet")});
        if (!xclip_.waitForStarted()) return;
        xclip_.write(text.toUtf8());
        xclip_.closeWriteChannel();
    }
    ~outside_owner() {
        xclip_.kill();
        xclip_.waitForFinished();
    }
    outside_owner(const outside_owner&) = delete;
    outside_owner& operator=(const outside_owner&) = delete;

  private:
    QProcess xclip_;
};

struct rhythm_case {
    const char* name;
    /// A lookup first, right after opening: its replacement is younger than the opening's searches, and
    /// still open when the server closes theirs.
    bool freshest_kept;
    /// The next word comes through the clipboard watch instead of keys.
    bool through_clipboard;
};

void PrintTo(const rhythm_case& c, std::ostream* out) {
    *out << c.name;
}

class reading_rhythm : public ::testing::TestWithParam<rhythm_case> {
  protected:
    // RTT 300 ms: a preparation takes three round trips, which gives the case with the freshest search
    // kept two round trips between the older ones' close and its own, for the test to press Return in.
    static constexpr auto ONE_WAY = 150ms;
    static constexpr std::chrono::seconds KEEP_ALIVE{3};
    paced_window w{KEEP_ALIVE, ONE_WAY};
};

TEST_P(reading_rhythm, next_word_is_one_post_on_a_connection_still_open) {
    const rhythm_case& c = GetParam();
    main_window& window = *w.window;
    // Return is the window's shortcut, which the toolkit delivers to the active window only.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Switched on before anything is on the clipboard, so that the word is the first text it takes.
    if (c.through_clipboard) window.toggle_clipboard();
    ASSERT_TRUE(wait_until([&] { return w.searches_ready(); }, 20s)) << "the window prepared no search";

    int freshest = -1;
    if (c.freshest_kept) {
        window.entry->setText(qs(test::FAKE_NOUN));
        test::dialog_closer closer;
        ASSERT_TRUE(test::run_lookup(window, 20s));
        ASSERT_TRUE(closer.seen.empty());
        // The replacement: a search page asked for after the lookup's POST, kept for the next word.
        const auto setup = w.server.requests();
        const auto post = std::ranges::find(setup, std::string("POST"), &recorded_request::method);
        ASSERT_NE(post, setup.end());
        ASSERT_TRUE(wait_until(
            [&] {
                const auto log = w.server.requests();
                for (const auto& [port, asked] : search_pages(log))
                    if (asked > post->received_at && !has_post(log, port) &&
                        w.page_reached_client(port, asked))
                        freshest = port;
                return freshest != -1;
            },
            20s))
            << "no search was prepared to replace the one the lookup used";
    }

    // The server closes the kept connections as they reach its idle limit: every one, or all but the
    // freshest.
    std::vector<int> older = w.kept_connections();
    std::erase(older, freshest);
    ASSERT_FALSE(older.empty());
    ASSERT_TRUE(
        wait_until([&] { return std::ranges::all_of(older, [&](int p) { return w.closed_by_server(p); }); },
                   KEEP_ALIVE + 20s));
    if (c.freshest_kept) {
        ASSERT_FALSE(w.closed_by_server(freshest))
            << "the freshest search's connection closed with the older "
               "ones: the machine was too slow for this case";
    }
    const auto closed_at = steady::now();

    // The next word: its first key, then the rest; or the clipboard's text at once.
    const QString word = qs(test::FAKE_VERB);
    std::optional<outside_owner> owner;
    if (c.through_clipboard) {
        owner.emplace(word);
        ASSERT_TRUE(wait_until([&] { return window.entry->text() == word; }, 10s))
            << "the watch did not take the word: " << window.entry->text().toStdString();
    } else {
        window.entry->selectAll();
        type_keys(window.entry, word.left(1));
        QCoreApplication::processEvents();
        type_keys(window.entry, word.mid(1));
        ASSERT_EQ(window.entry->text(), word);
    }
    if (!c.freshest_kept) {
        const bool prepared_afresh = wait_until(
            [&] {
                const auto log = w.server.requests();
                return std::ranges::any_of(search_pages(log), [&](const auto& p) {
                    return p.second > closed_at && !has_post(log, p.first) &&
                           w.page_reached_client(p.first, p.second);
                });
            },
            10s);
        EXPECT_TRUE(prepared_afresh) << "no search page was asked for once the server had closed the kept "
                                        "connections and the next word came";
    }

    // Return, and the first row on screen.
    const auto before_return = w.server.requests();
    const auto pages_before = search_pages(before_return);
    test::first_row_painted painted{*window.tree};
    window.tree->clear();
    const int connections_before_return = w.path.connections();
    QTest::keyClick(&window, Qt::Key_Return);
    test::dialog_closer closer;
    // Hang guards only, at the lookup's own deadline: how soon the table comes is the benchmark's figure.
    ASSERT_TRUE(wait_until([&] { return painted.seen; }, LOOKUP_TIME_LIMIT)) << "no table shown";
    ASSERT_TRUE(wait_until([&] { return !window.is_looking_up(); }, LOOKUP_TIME_LIMIT));
    EXPECT_TRUE(closer.seen.empty());

    const auto log = w.server.requests();
    const std::vector<recorded_request> after(log.begin() + static_cast<std::ptrdiff_t>(before_return.size()),
                                              log.end());
    std::vector<recorded_request> posts;
    std::ranges::copy_if(after, std::back_inserter(posts), [](const auto& r) { return r.method == "POST"; });
    ASSERT_EQ(posts.size(), 1u) << "the lookup is one POST";
    const recorded_request& post = posts.front();
    EXPECT_TRUE(pages_before.contains(post.remote_port))
        << "the POST came on a connection made for it after Return, not on a prepared search's";
    EXPECT_TRUE(std::ranges::none_of(after, [&](const auto& r) {
        return r.method == "GET" && r.remote_port == post.remote_port;
    })) << "the lookup asked for a search page of its own";
    // The next searches are prepared once the POST has gone out, and their connections take a round trip
    // and a half before a search page can reach the server: one that came first means that the POST went
    // out once before, on a connection that was gone.
    EXPECT_TRUE(std::ranges::none_of(after, [&](const auto& r) {
        return r.method == "GET" && r.received_at <= post.received_at;
    })) << "a search page came between Return and the POST";
    if (c.freshest_kept) {
        EXPECT_EQ(post.remote_port, freshest) << "the one search still open was not the one used";
    } else if (pages_before.contains(post.remote_port)) {
        EXPECT_GT(pages_before.at(post.remote_port), closed_at)
            << "the POST went on a search prepared before the server closed the kept connections";
    }

    // No connection the relay accepted after Return carried the POST: the lookup made none of its own.
    const auto relayed = w.path.relayed();
    for (std::size_t i = static_cast<std::size_t>(connections_before_return); i < relayed.size(); ++i)
        EXPECT_NE(relayed[i].target_side_port, post.remote_port)
            << "the POST went on a connection opened after Return";

    ASSERT_GT(window.tree->topLevelItemCount(), 0);
    // The dictionary marks the stress with a combining acute.
    EXPECT_EQ(window.tree->topLevelItem(0)->text(1).remove(QChar(0x0301)), word);
    // What the server saw tells a lookup that went out on a dead connection (TCP and TLS again: three
    // round trips) from one POST on a connection that stood; Return to the first row in round trips is
    // bench/reading_rhythm_bench's figure (`make bench`).
}

INSTANTIATE_TEST_SUITE_P(
    server_closed, reading_rhythm,
    ::testing::Values(rhythm_case{"every_kept_connection", false, false},
                      rhythm_case{"the_older_ones_and_the_freshest_still_open", true, false},
                      rhythm_case{"every_kept_connection_and_the_word_from_the_clipboard", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(idle_window, sends_nothing_once_its_reserve_is_full_while_the_server_closes_every_second) {
    paced_window w{1s, 50ms};
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    ASSERT_TRUE(wait_until(
        [&] {
            const auto kept = w.kept_connections();
            return w.searches_ready() &&
                   std::ranges::all_of(kept, [&](int p) { return w.closed_by_server(p); });
        },
        20s))
        << "the server did not close the opening's searches";
    // The user's last action: an edit of the word field, at which the window may prepare afresh.
    type_keys(w.window->entry, qs(test::FAKE_VERB).left(1));
    const std::size_t gets = w.server.count("GET");
    const int connections = w.path.connections();
    // Five seconds of nobody typing, in which the server closes every connection within a second.
    const bool exceeded = wait_until(
        [&] {
            return w.server.count("GET") - gets > RESERVE ||
                   static_cast<std::size_t>(w.path.connections() - connections) > RESERVE;
        },
        5s);
    RecordProperty("gets_while_idle", static_cast<int>(w.server.count("GET") - gets));
    RecordProperty("connections_while_idle", w.path.connections() - connections);
    EXPECT_FALSE(exceeded) << w.server.count("GET") - gets << " search pages and "
                           << w.path.connections() - connections << " connections while nobody typed";
}

}  // namespace
}  // namespace uainflect

// When the window prepares the next lookup's search, and which lookup uses it: against a fake of the
// dictionary that numbers its prepared searches, with a clock the test moves.
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "client/fetch_error.h"
#include "tests/support/ui_test_support.h"

using namespace uainflect;
using namespace uainflect::test;
using namespace std::chrono_literals;

namespace {

class preparing_service : public dictionary_service {
  public:
    /// A search whose connection the test can close, as a server closes an idle one.
    struct numbered : ready_search {
        numbered(int n, const preparing_service& s) : number(n), service(s) {}
        bool is_connected() const override { return !service.is_closed(number); }
        int number;
        const preparing_service& service;
    };

    bool prepares_searches() const override { return true; }
    std::unique_ptr<ready_search> prepare(std::stop_token stop) override {
        std::unique_lock lock{mutex_};
        const int number = ++prepared_;
        changed_.wait_for(lock, stop, 20s, [this] { return !holding_; });
        if (failing_) {
            ++failed_;
            throw fetch_error(*failing_, failure_text(*failing_));
        }
        ++made_;
        return std::make_unique<numbered>(number, *this);
    }
    fetch_result look_up(const std::string&, std::unique_ptr<ready_search> search,
                         const lookup_call&) override {
        std::lock_guard lock{mutex_};
        used_.push_back(search ? static_cast<numbered&>(*search).number : 0);
        return noun_rows();
    }
    clock::time_point now() const override {
        return clock::time_point{} + std::chrono::milliseconds(now_ms_);
    }

    void advance(clock::duration by) {
        now_ms_ += std::chrono::duration_cast<std::chrono::milliseconds>(by).count();
    }
    void hold(bool on) {
        std::lock_guard lock{mutex_};
        holding_ = on;
        changed_.notify_all();
    }
    /// Preparations fail from now on as the service out of reach would (network), or as one answering
    /// with errors (http_status); nullopt: they succeed again.
    void fail(std::optional<failure_kind> kind) {
        std::lock_guard lock{mutex_};
        failing_ = kind;
    }
    static std::string failure_text(failure_kind kind) {
        return kind == failure_kind::network ? "Could not connect to server"
                                             : "503 Server Error: Service Unavailable for url: x";
    }
    int prepared_count() const {
        std::lock_guard lock{mutex_};
        return prepared_;
    }
    /// Preparations that have ended in a failure.
    int failed_count() const {
        std::lock_guard lock{mutex_};
        return failed_;
    }
    /// Preparations that have ended with a search.
    int made_count() const {
        std::lock_guard lock{mutex_};
        return made_;
    }
    /// The server closes the connection of search `number`.
    void close(int number) {
        std::lock_guard lock{mutex_};
        closed_.push_back(number);
    }
    bool is_closed(int number) const {
        std::lock_guard lock{mutex_};
        return std::find(closed_.begin(), closed_.end(), number) != closed_.end();
    }
    /// The number of the search each lookup used; 0 for a lookup without one.
    std::vector<int> used() const {
        std::lock_guard lock{mutex_};
        return used_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    int prepared_ = 0;
    int made_ = 0;
    int failed_ = 0;
    std::vector<int> closed_;
    bool holding_ = false;
    std::optional<failure_kind> failing_;
    std::vector<int> used_;
    std::atomic<long long> now_ms_{1'000'000};
};

}  // namespace

class search_preparation_test : public QObject {
    Q_OBJECT

  private:
    static constexpr int R = static_cast<int>(SEARCH_RESERVE_SIZE);
    preparing_service* service = nullptr;
    std::unique_ptr<main_window> window;
    int edits_made = 0;

    void open() {
        window->entry->setText(QStringLiteral("книга"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    std::vector<shown_dialog> look_up() {
        dialog_closer closer;
        run_lookup(*window);
        return closer.seen;
    }
    /// An idle window asks for nothing more, however long it waits.
    void expect_no_more_than(int preparations) {
        QTest::qWait(50);
        QCOMPARE(service->prepared_count(), preparations);
    }
    /// Preparations started together are numbered in the order their threads come, so each lookup's
    /// search is checked against the numbers of its batch; no search serves two lookups.
    void expect_used_one_each_of(const std::vector<std::pair<int, int>>& batches) {
        const std::vector<int> used = service->used();
        QCOMPARE(used.size(), batches.size());
        for (std::size_t i = 0; i < used.size(); ++i) {
            QVERIFY2(used[i] >= batches[i].first && used[i] <= batches[i].second,
                     qPrintable(QStringLiteral("lookup %1 used search %2").arg(i).arg(used[i])));
            for (std::size_t j = 0; j < i; ++j) QVERIFY(used[i] == 0 || used[i] != used[j]);
        }
    }

  private slots:
    void init() {
        auto owned = std::make_unique<preparing_service>();
        service = owned.get();
        window = std::make_unique<main_window>(std::move(owned));
    }
    void cleanup() {
        service->hold(false);
        window.reset();
    }

    void opening_fills_the_reserve_and_each_lookup_uses_its_own_search() {
        QCOMPARE(service->prepared_count(), 0);
        open();
        QTRY_COMPARE(service->made_count(), R);
        expect_no_more_than(R);
        QVERIFY(look_up().empty());
        // Right after the lookup, its replacement. Once it is ready, the second lookup takes it: its
        // connection carried a page last, so a server that closes idle connections closes it last.
        QTRY_COMPARE(service->made_count(), R + 1);
        QVERIFY(look_up().empty());
        expect_used_one_each_of({{1, R}, {R + 1, R + 1}});
        QTRY_COMPARE(service->prepared_count(), R + 2);
        service->advance(10min);
        expect_no_more_than(R + 2);
    }

    void return_right_after_a_table_takes_a_ready_search_not_the_one_on_its_way() {
        open();
        QTRY_COMPARE(service->prepared_count(), R);
        expect_no_more_than(R);
        // From now on preparations do not end: a lookup that waited for one would hang.
        service->hold(true);
        QVERIFY(look_up().empty());
        QTRY_COMPARE(service->prepared_count(), R + 1);
        // A lookup that waited for the held preparation would not have ended, or only at its deadline with
        // a dialog, and would have used another search.
        QVERIFY(look_up().empty());
        QVERIFY(!window->is_looking_up());
        expect_used_one_each_of({{1, R}, {1, R}});
    }

    void search_past_its_age_is_not_used_and_the_next_edit_prepares_again() {
        open();
        QTRY_COMPARE(service->prepared_count(), R);
        service->advance(service->max_age() - 1ms);
        QVERIFY(look_up().empty());
        expect_used_one_each_of({{1, R}});
        QTRY_COMPARE(service->prepared_count(), R + 1);

        // The whole reserve is past its age, the replacement too; the idle window asks for no other.
        service->advance(service->max_age());
        expect_no_more_than(R + 1);
        QVERIFY(look_up().empty());
        expect_used_one_each_of({{1, R}, {0, 0}});
        QTRY_COMPARE(service->prepared_count(), 2 * R + 1);

        service->advance(service->max_age());
        window->entry->setText(QStringLiteral("кни"));
        QTRY_COMPARE(service->prepared_count(), 3 * R + 1);
        window->entry->setText(QStringLiteral("книг"));
        expect_no_more_than(3 * R + 1);
        QVERIFY(look_up().empty());
        expect_used_one_each_of({{1, R}, {0, 0}, {2 * R + 2, 3 * R + 1}});
    }

    void a_search_whose_connection_the_server_closed_is_passed_over() {
        open();
        QTRY_COMPARE(service->made_count(), R);
        QVERIFY(look_up().empty());
        QTRY_COMPARE(service->made_count(), R + 1);
        service->close(R + 1);
        QVERIFY(look_up().empty());
        expect_used_one_each_of({{1, R}, {1, R}});
    }

    void closed_connections_are_made_again_at_the_next_edit_and_not_before() {
        open();
        QTRY_COMPARE(service->made_count(), R);
        for (int n = 1; n <= R; ++n) service->close(n);
        // Nobody types: the idle window sends nothing, closed connections or not.
        expect_no_more_than(R);
        window->entry->setText(QStringLiteral("кни"));
        QTRY_COMPARE(service->made_count(), 2 * R);
        window->entry->setText(QStringLiteral("книг"));
        expect_no_more_than(2 * R);
        QVERIFY(look_up().empty());
        expect_used_one_each_of({{R + 1, 2 * R}});
    }

    void lookup_during_a_preparation_waits_for_it() {
        service->hold(true);
        open();
        QTRY_COMPARE(service->prepared_count(), R);
        // Edits meanwhile start no more preparations: those on their way count in the reserve.
        window->entry->setText(QStringLiteral("книги"));
        expect_no_more_than(R);
        QTimer::singleShot(100, window.get(), [this] { service->hold(false); });
        QVERIFY(look_up().empty());
        expect_used_one_each_of({{1, R}});
        QTRY_COMPARE(service->prepared_count(), R + 1);
    }

    /// Edits the word `times` times, as keys would, each edit a change.
    void edit(int times) {
        for (int i = 0; i < times; ++i)
            window->entry->setText(++edits_made % 2 == 0 ? QStringLiteral("кни") : QStringLiteral("книг"));
    }
    /// Edits, one at a time, until `count` preparations have started (an edit counts those that have
    /// ended by then). A loop of its own: QTRY_VERIFY evaluates its expression once more at the end.
    void edit_until_prepared(int count) {
        for (int i = 0; i < 10'000 && service->prepared_count() < count; ++i) {
            edit(1);
            if (service->prepared_count() < count) QTest::qWait(5);
        }
        QCOMPARE(service->prepared_count(), count);
    }
    /// Edits, one at a time, until every preparation started has failed and been counted so.
    void edit_until_all_failed() {
        const int prepared = service->prepared_count();
        for (int i = 0; i < 10'000 && service->failed_count() < prepared; ++i) QTest::qWait(5);
        QCOMPARE(service->failed_count(), prepared);
        // The preparing threads hand their failure on just after the service threw it.
        QTest::qWait(50);
        edit(1);
    }

    void failed_preparation_is_silent_and_the_lookup_goes_without() {
        service->fail(failure_kind::http_status);
        open();
        QTRY_COMPARE(service->prepared_count(), R);
        // Once all have failed, edits within the back-off ask for nothing.
        edit_until_all_failed();
        QVERIFY(look_up().empty());
        QCOMPARE(service->used(), (std::vector<int>{0}));
        QCOMPARE(grid_lines(*window->tree), as_lines(noun_grid()));
        edit(20);
        expect_no_more_than(R);
        // After the back-off, the next edit tries one search; once that one is made, the reserve fills.
        service->fail(std::nullopt);
        service->advance(PREPARATION_BACKOFF);
        edit_until_prepared(R + 1);
        QTRY_COMPARE(service->made_count(), 1);
        edit_until_prepared(R + R);
        edit(5);
        expect_no_more_than(R + R);
        QVERIFY(look_up().empty());
        expect_used_one_each_of({{0, 0}, {R + 1, R + R}});
    }

    void out_of_reach_the_reserve_backs_off_and_a_lookup_fails_at_once() {
        service->fail(failure_kind::network);
        open();
        QTRY_COMPARE(service->prepared_count(), R);
        // Twenty keys while every preparation fails: none asks again within the back-off.
        edit_until_all_failed();
        edit(20);
        expect_no_more_than(R);
        // A lookup then says so in the program's words, without asking the service.
        const std::vector<shown_dialog> dialogs = look_up();
        QCOMPARE(dialogs.size(), std::size_t{1});
        QVERIFY2(dialogs[0].text.contains(QStringLiteral("辞書のサーバーにつながりません")),
                 qPrintable(dialogs[0].text));
        QVERIFY(dialogs[0].text.contains(QStringLiteral("Could not connect to server")));
        QVERIFY(service->used().empty());
        expect_no_more_than(R);
        // After the back-off one search is tried at the next edit; each failure doubles the wait.
        service->advance(PREPARATION_BACKOFF);
        edit_until_prepared(R + 1);
        edit_until_all_failed();
        edit(20);
        service->advance(PREPARATION_BACKOFF);
        edit(20);
        expect_no_more_than(R + 1);
        service->advance(PREPARATION_BACKOFF);
        edit_until_prepared(R + 2);
        edit_until_all_failed();
        // Back on line: the try that works ends the back-off, and lookups go to the service again.
        service->fail(std::nullopt);
        service->advance(PREPARATION_BACKOFF_LIMIT);
        edit_until_prepared(R + 3);
        QTRY_COMPARE(service->made_count(), 1);
        edit_until_prepared(R + 3 + (R - 1));
        QVERIFY(look_up().empty());
        QCOMPARE(service->used().size(), std::size_t{1});
        QVERIFY(service->used()[0] >= R + 3);
    }
};

QTEST_MAIN(search_preparation_test)
#include "test_search_preparation.moc"

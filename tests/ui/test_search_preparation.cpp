// When the window prepares the next lookup's search, and which lookup uses it: against a fake of the
// dictionary that numbers its prepared searches, with a clock the test moves.
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "client/fetch_error.h"
#include "tests/ui/ui_test_support.h"

using namespace uainflect;
using namespace uainflect::test;
using namespace std::chrono_literals;

namespace {

class preparing_service : public dictionary_service {
  public:
    struct numbered : prepared {
        explicit numbered(int n) : number(n) {}
        int number;
    };

    bool prepares_searches() const override { return true; }
    std::unique_ptr<prepared> prepare(std::stop_token stop) override {
        std::unique_lock lock{mutex_};
        const int number = ++prepared_;
        changed_.wait_for(lock, stop, 20s, [this] { return !holding_; });
        if (failing_) throw fetch_error(failure_kind::network, "Could not connect to server");
        return std::make_unique<numbered>(number);
    }
    fetch_result look_up(const std::string&, std::unique_ptr<prepared> search, std::stop_token) override {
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
    void fail(bool on) {
        std::lock_guard lock{mutex_};
        failing_ = on;
    }
    int prepared_count() const {
        std::lock_guard lock{mutex_};
        return prepared_;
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
    bool holding_ = false;
    bool failing_ = false;
    std::vector<int> used_;
    std::atomic<long long> now_ms_{1'000'000};
};

}  // namespace

class search_preparation_test : public QObject {
    Q_OBJECT

  private:
    preparing_service* service = nullptr;
    std::unique_ptr<main_window> window;

    void open() {
        window->entry->setText(QStringLiteral("книга"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    std::vector<shown_dialog> look_up() {
        dialog_closer closer;
        window->get_declension();
        return closer.seen;
    }
    /// An idle window asks for nothing more, however long it waits.
    void expect_no_more_than(int preparations) {
        QTest::qWait(50);
        QCOMPARE(service->prepared_count(), preparations);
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

    void opening_prepares_one_search_and_each_lookup_uses_its_own() {
        QCOMPARE(service->prepared_count(), 0);
        open();
        QTRY_COMPARE(service->prepared_count(), 1);
        expect_no_more_than(1);
        QVERIFY(look_up().empty());
        QCOMPARE(service->used(), (std::vector<int>{1}));
        // Right after the lookup, the next one's.
        QTRY_COMPARE(service->prepared_count(), 2);
        QVERIFY(look_up().empty());
        QCOMPARE(service->used(), (std::vector<int>{1, 2}));
        QTRY_COMPARE(service->prepared_count(), 3);
        service->advance(10min);
        expect_no_more_than(3);
    }

    void search_past_its_age_is_not_used_and_the_next_edit_prepares_again() {
        open();
        QTRY_COMPARE(service->prepared_count(), 1);
        service->advance(service->max_age() - 1ms);
        QVERIFY(look_up().empty());
        QCOMPARE(service->used(), (std::vector<int>{1}));
        QTRY_COMPARE(service->prepared_count(), 2);

        service->advance(service->max_age());
        expect_no_more_than(2);
        QVERIFY(look_up().empty());
        QCOMPARE(service->used(), (std::vector<int>{1, 0}));
        QTRY_COMPARE(service->prepared_count(), 3);

        service->advance(service->max_age());
        window->entry->setText(QStringLiteral("кни"));
        QTRY_COMPARE(service->prepared_count(), 4);
        window->entry->setText(QStringLiteral("книг"));
        expect_no_more_than(4);
        QVERIFY(look_up().empty());
        QCOMPARE(service->used(), (std::vector<int>{1, 0, 4}));
    }

    void lookup_during_a_preparation_waits_for_it() {
        service->hold(true);
        open();
        QTRY_COMPARE(service->prepared_count(), 1);
        // Edits meanwhile start no second preparation.
        window->entry->setText(QStringLiteral("книги"));
        expect_no_more_than(1);
        QTimer::singleShot(100, window.get(), [this] { service->hold(false); });
        QVERIFY(look_up().empty());
        QCOMPARE(service->used(), (std::vector<int>{1}));
        QTRY_COMPARE(service->prepared_count(), 2);
    }

    void failed_preparation_is_silent_and_the_lookup_goes_without() {
        service->fail(true);
        open();
        QTRY_COMPARE(service->prepared_count(), 1);
        QVERIFY(look_up().empty());
        QCOMPARE(service->used(), (std::vector<int>{0}));
        QCOMPARE(grid_lines(*window->tree), as_lines(noun_grid()));
        // After the failure, the next edit tries again.
        QTRY_COMPARE(service->prepared_count(), 2);
        service->fail(false);
        window->entry->setText(QStringLiteral("кни"));
        QTRY_COMPARE(service->prepared_count(), 3);
        QVERIFY(look_up().empty());
        QCOMPARE(service->used(), (std::vector<int>{0, 3}));
    }
};

QTEST_MAIN(search_preparation_test)
#include "test_search_preparation.moc"

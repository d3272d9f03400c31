// The lookup engine without a window: its outcomes as signals on the UI thread, cancellation, stopping,
// and one deadline from run() over the wait for a preparation; against a scripted fake and against the
// real client over loopback HTTPS.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <stdexcept>

#include "tests/support/test_https_server.h"
#include "tests/support/ui_test_support.h"
#include "ui/lookup/lookup_runner.h"
#include "ui/lookup/online/online_dictionary.h"

using namespace uainflect;
using namespace uainflect::test;
using namespace std::chrono_literals;

namespace {

/// Lookups answer as told, after the test releases them; preparations wait for a release too. Every
/// wait ends with a stop, or after 20 s so that a failing test cannot hang.
class scripted_service : public dictionary_service {
  public:
    enum class answer { rows, no_table, failure };

    fetch_result look_up(const std::string&, std::unique_ptr<ready_search>,
                         const lookup_call& call) override {
        const std::stop_token stop = call.context.stop_token();
        std::unique_lock lock{mutex_};
        ui_thread_ = QThread::currentThread() == QCoreApplication::instance()->thread();
        changed_.wait_for(lock, stop, 20s, [this] { return released_; });
        if (stop.stop_requested()) stopped_ = true;
        if (answer_ == answer::failure) throw std::runtime_error("接続できませんでした");
        if (answer_ == answer::no_table) return std::nullopt;
        return noun_rows();
    }
    bool prepares_searches() const override { return prepares_; }
    std::unique_ptr<ready_search> prepare(std::stop_token stop) override {
        std::unique_lock lock{mutex_};
        changed_.wait_for(lock, stop, 20s, [this] { return released_; });
        return std::make_unique<ready_search>();
    }
    std::chrono::milliseconds time_limit() const override { return limit_; }

    void release() {
        std::lock_guard lock{mutex_};
        released_ = true;
        changed_.notify_all();
    }
    bool stopped() const {
        std::lock_guard lock{mutex_};
        return stopped_;
    }
    bool ran_on_ui_thread() const {
        std::lock_guard lock{mutex_};
        return ui_thread_;
    }
    answer answer_ = answer::rows;
    bool prepares_ = false;
    std::chrono::milliseconds limit_ = LOOKUP_TIME_LIMIT;

  private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    bool released_ = false;
    bool stopped_ = false;
    bool ui_thread_ = false;
};

std::string http_ok(const std::string& body, const std::string& extra = {}) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

const std::string WORD{FAKE_NOUN};

/// Every outcome a runner emits, in order.
struct outcome_log {
    explicit outcome_log(lookup_runner& runner) {
        QObject::connect(&runner, &lookup_runner::finished,
                         [this](const lookup_outcome& outcome) { seen.push_back(outcome); });
    }
    std::vector<lookup_outcome> seen;
};

/// What the grid shows of a table of `rows`.
std::vector<display_row> shown(const std::vector<table_row>& rows) {
    return shape_display_rows(rows);
}

}  // namespace

class lookup_runner_test : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // The raw server writes to connections that the client may have closed.
        std::signal(SIGPIPE, SIG_IGN);
    }

    void outcome_arrives_as_one_signal_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("a table") << int(scripted_service::answer::rows);
        QTest::newRow("no table") << int(scripted_service::answer::no_table);
        QTest::newRow("a failure") << int(scripted_service::answer::failure);
    }
    void outcome_arrives_as_one_signal() {
        QFETCH(int, answer);
        scripted_service service;
        service.answer_ = scripted_service::answer(answer);
        lookup_runner runner{service};
        outcome_log log{runner};
        QVERIFY(runner.run(WORD));
        QVERIFY(runner.is_running());
        // One lookup at a time.
        QVERIFY(!runner.run(WORD));
        service.release();
        QTRY_COMPARE(log.seen.size(), std::size_t{1});
        QVERIFY(!runner.is_running());
        QVERIFY(!service.ran_on_ui_thread());
        const lookup_outcome& outcome = log.seen.front();
        QVERIFY(!outcome.cancelled);
        switch (scripted_service::answer(answer)) {
            case scripted_service::answer::rows:
                // The engine hands the window the grid's rows, shaped and glossed.
                QVERIFY(outcome.rows.has_value());
                QVERIFY(*outcome.rows == shown(noun_rows()));
                QVERIFY(!outcome.failure);
                break;
            case scripted_service::answer::no_table:
                QVERIFY(!outcome.rows);
                QVERIFY(!outcome.failure);
                break;
            case scripted_service::answer::failure:
                QVERIFY(!outcome.rows);
                QCOMPARE(outcome.failure.value_or(QString()), QStringLiteral("接続できませんでした"));
                break;
        }
    }

    void cancel_ends_the_lookup_in_cancelled_alone() {
        scripted_service service;
        lookup_runner runner{service};
        outcome_log log{runner};
        QVERIFY(runner.run(WORD));
        runner.cancel();
        // The service holds the lookup until it is released or stopped: an outcome before the release is
        // the cancellation's. The wait is a hang guard, the lookup's own deadline.
        QTRY_COMPARE_WITH_TIMEOUT(log.seen.size(), std::size_t{1},
                                  static_cast<int>(LOOKUP_TIME_LIMIT.count()));
        QVERIFY(service.stopped());
        QVERIFY(log.seen.front().cancelled);
        QVERIFY(!log.seen.front().rows && !log.seen.front().failure);
        // The next lookup runs as usual.
        service.release();
        QVERIFY(runner.run(WORD));
        QTRY_COMPARE(log.seen.size(), std::size_t{2});
        QVERIFY(log.seen.back().rows.has_value());
    }

    void stop_ends_everything_and_nothing_is_emitted_after() {
        scripted_service service;
        service.prepares_ = true;
        lookup_runner runner{service};
        outcome_log log{runner};
        runner.start_preparing();
        QVERIFY(runner.run(WORD));
        // The service holds the lookup until it is released or stopped, so a stop that waited for the
        // lookup to end by itself would never return.
        runner.stop();
        QVERIFY(!runner.is_running());
        QVERIFY(!runner.run(WORD));
        QTest::qWait(50);
        QVERIFY(log.seen.empty());
    }

    void deadline_covers_the_wait_for_a_preparation() {
        scripted_service service;
        service.prepares_ = true;
        service.limit_ = 700ms;
        lookup_runner runner{service};
        outcome_log log{runner};
        runner.start_preparing();
        QElapsedTimer since_run;
        since_run.start();
        QVERIFY(runner.run(WORD));
        QTRY_COMPARE_WITH_TIMEOUT(log.seen.size(), std::size_t{1}, 10000);
        const qint64 took = since_run.elapsed();
        // The words name the lookup's own limit, and that much time has passed (a lower bound only).
        const QString failure = log.seen.front().failure.value_or(QString());
        QVERIFY2(failure.contains(QStringLiteral("700")), qPrintable(failure));
        QVERIFY2(took >= 700 - 10, qPrintable(QString::number(took)));
        service.release();
    }

    void next_search_is_prepared_while_the_answer_is_on_its_way() {
        const test_pki pki;
        constexpr int reserve = static_cast<int>(SEARCH_RESERVE_SIZE);
        std::atomic<int> gets{0};
        std::atomic<bool> second_get_before_answer{false};
        raw_https_server server{
            pki, [&](const raw_exchange& e) {
                if (e.seen.method == "GET") {
                    ++gets;
                    return raw_answer{
                        http_ok(fake_search_page(),
                                "Set-Cookie: " + std::string(FAKE_SESSION_COOKIE) + "; path=/\r\n"),
                        raw_answer::after::keep_open};
                }
                // The answer waits for the reserve's replacement search page, within bounds.
                for (int i = 0; i < 400 && gets <= reserve; ++i) std::this_thread::sleep_for(25ms);
                second_get_before_answer = gets > reserve;
                return raw_answer{http_ok(fake_result_page(WORD)), raw_answer::after::keep_open};
            }};
        online_dictionary service{server.endpoint()};
        lookup_runner runner{service};
        outcome_log log{runner};
        runner.start_preparing();
        QTRY_COMPARE(gets.load(), reserve);
        QVERIFY(runner.run(WORD));
        QTRY_COMPARE_WITH_TIMEOUT(log.seen.size(), std::size_t{1}, 60000);
        QVERIFY(log.seen.front().rows.has_value());
        QVERIFY(*log.seen.front().rows == shown(fake_expected_rows(WORD)));
        QVERIFY(second_get_before_answer);
        int posts = 0;
        for (const auto& r : server.requests()) posts += r.method == "POST";
        QCOMPARE(posts, 1);
        runner.stop();
    }

    void deadline_covers_a_trickling_preparation_of_the_real_client() {
        const test_pki pki;
        // Every search page trickles, a byte each 100 ms: neither the idle limit nor the end comes.
        raw_https_server server{
            pki, [](const raw_exchange&) {
                return raw_answer{http_ok(std::string(5000, 'x')), raw_answer::after::close, 100ms};
            }};
        service_endpoint endpoint = server.endpoint();
        endpoint.total_timeout = 1500ms;
        online_dictionary service{endpoint};
        lookup_runner runner{service};
        outcome_log log{runner};
        runner.start_preparing();
        QTest::qWait(300);
        QElapsedTimer since_run;
        since_run.start();
        QVERIFY(runner.run(WORD));
        QTRY_COMPARE_WITH_TIMEOUT(log.seen.size(), std::size_t{1}, 10000);
        const qint64 took = since_run.elapsed();
        // The lookup's limit ended it, not the trickle (which would take 50 s), and not before its time.
        QVERIFY(log.seen.front().failure.has_value());
        QVERIFY2(log.seen.front().failure->contains(QStringLiteral("1500")),
                 qPrintable(*log.seen.front().failure));
        QVERIFY2(took >= 1500 - 10, qPrintable(QString::number(took)));
        for (const auto& r : server.requests()) QCOMPARE(r.method, std::string("GET"));
        runner.stop();
    }
};

QTEST_GUILESS_MAIN(lookup_runner_test)
#include "test_lookup_runner.moc"

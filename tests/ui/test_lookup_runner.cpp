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

#include "tests/client/test_https_server.h"
#include "tests/ui/ui_test_support.h"
#include "ui/lookup_runner.h"
#include "ui/online/online_dictionary.h"

using namespace uainflect;
using namespace uainflect::test;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(fetch_result)

namespace {

/// Lookups answer as told, after the test releases them; preparations wait for a release too. Every
/// wait ends with a stop, or after 20 s so that a failing test cannot hang.
class scripted_service : public dictionary_service {
  public:
    enum class answer { rows, no_table, failure };

    fetch_result look_up(const std::string&, std::unique_ptr<prepared>, std::stop_token stop) override {
        std::unique_lock lock{mutex_};
        ui_thread_ = QThread::currentThread() == QCoreApplication::instance()->thread();
        changed_.wait_for(lock, stop, 20s, [this] { return released_; });
        if (stop.stop_requested()) stopped_ = true;
        if (answer_ == answer::failure) throw std::runtime_error("接続できませんでした");
        if (answer_ == answer::no_table) return std::nullopt;
        return noun_rows();
    }
    bool prepares_searches() const override { return prepares_; }
    std::unique_ptr<prepared> prepare(std::stop_token stop) override {
        std::unique_lock lock{mutex_};
        changed_.wait_for(lock, stop, 20s, [this] { return released_; });
        return std::make_unique<prepared>();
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

}  // namespace

class lookup_runner_test : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        qRegisterMetaType<fetch_result>();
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
        QSignalSpy succeeded{&runner, &lookup_runner::succeeded};
        QSignalSpy failed{&runner, &lookup_runner::failed};
        QSignalSpy cancelled{&runner, &lookup_runner::cancelled};
        QVERIFY(runner.run(WORD));
        QVERIFY(runner.is_running());
        // One lookup at a time.
        QVERIFY(!runner.run(WORD));
        service.release();
        runner.wait();
        QVERIFY(!runner.is_running());
        QVERIFY(!service.ran_on_ui_thread());
        QCOMPARE(cancelled.count(), 0);
        switch (scripted_service::answer(answer)) {
            case scripted_service::answer::rows:
                QCOMPARE(succeeded.count(), 1);
                QCOMPARE(succeeded.front().front().value<fetch_result>(), fetch_result(noun_rows()));
                QCOMPARE(failed.count(), 0);
                break;
            case scripted_service::answer::no_table:
                QCOMPARE(succeeded.count(), 1);
                QVERIFY(!succeeded.front().front().value<fetch_result>().has_value());
                break;
            case scripted_service::answer::failure:
                QCOMPARE(succeeded.count(), 0);
                QCOMPARE(failed.count(), 1);
                QCOMPARE(failed.front().front().toString(), QStringLiteral("接続できませんでした"));
                break;
        }
    }

    void cancel_ends_the_lookup_in_cancelled_alone() {
        scripted_service service;
        lookup_runner runner{service};
        QSignalSpy succeeded{&runner, &lookup_runner::succeeded};
        QSignalSpy failed{&runner, &lookup_runner::failed};
        QSignalSpy cancelled{&runner, &lookup_runner::cancelled};
        QVERIFY(runner.run(WORD));
        QElapsedTimer since_cancel;
        since_cancel.start();
        runner.cancel();
        QTRY_COMPARE(cancelled.count(), 1);
        QVERIFY2(since_cancel.elapsed() < 2000, qPrintable(QString::number(since_cancel.elapsed())));
        QVERIFY(service.stopped());
        QCOMPARE(succeeded.count() + failed.count(), 0);
        // The next lookup runs as usual.
        service.release();
        QVERIFY(runner.run(WORD));
        runner.wait();
        QCOMPARE(succeeded.count(), 1);
    }

    void stop_ends_everything_and_nothing_is_emitted_after() {
        scripted_service service;
        service.prepares_ = true;
        lookup_runner runner{service};
        QSignalSpy succeeded{&runner, &lookup_runner::succeeded};
        QSignalSpy failed{&runner, &lookup_runner::failed};
        QSignalSpy cancelled{&runner, &lookup_runner::cancelled};
        runner.prepare_next();
        QVERIFY(runner.run(WORD));
        QElapsedTimer since_stop;
        since_stop.start();
        runner.stop();
        QVERIFY2(since_stop.elapsed() < 2000, qPrintable(QString::number(since_stop.elapsed())));
        QVERIFY(!runner.is_running());
        QVERIFY(!runner.run(WORD));
        QTest::qWait(50);
        QCOMPARE(succeeded.count() + failed.count() + cancelled.count(), 0);
    }

    void deadline_covers_the_wait_for_a_preparation() {
        scripted_service service;
        service.prepares_ = true;
        service.limit_ = 700ms;
        lookup_runner runner{service};
        QSignalSpy failed{&runner, &lookup_runner::failed};
        runner.prepare_next();
        QElapsedTimer since_run;
        since_run.start();
        QVERIFY(runner.run(WORD));
        runner.wait();
        const qint64 took = since_run.elapsed();
        QCOMPARE(failed.count(), 1);
        // The words name the lookup's own limit, and that much time has passed.
        QVERIFY2(failed.front().front().toString().contains(QStringLiteral("700")),
                 qPrintable(failed.front().front().toString()));
        QVERIFY2(took >= 700 - 10 && took < 700 + 3000, qPrintable(QString::number(took)));
        service.release();
    }

    void next_search_is_prepared_while_the_answer_is_on_its_way() {
        const test_pki pki;
        constexpr int reserve = static_cast<int>(PREPARED_SEARCH_RESERVE);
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
        QSignalSpy succeeded{&runner, &lookup_runner::succeeded};
        runner.prepare_next();
        QTRY_COMPARE(gets.load(), reserve);
        QVERIFY(runner.run(WORD));
        runner.wait();
        QCOMPARE(succeeded.count(), 1);
        QCOMPARE(succeeded.front().front().value<fetch_result>(), fetch_result(fake_expected_rows(WORD)));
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
        QSignalSpy failed{&runner, &lookup_runner::failed};
        runner.prepare_next();
        QTest::qWait(300);
        QElapsedTimer since_run;
        since_run.start();
        QVERIFY(runner.run(WORD));
        runner.wait();
        const qint64 took = since_run.elapsed();
        QCOMPARE(failed.count(), 1);
        QVERIFY2(took >= 1500 - 10 && took < 1500 + 3000, qPrintable(QString::number(took)));
        for (const auto& r : server.requests()) QCOMPARE(r.method, std::string("GET"));
        runner.stop();
    }
};

QTEST_GUILESS_MAIN(lookup_runner_test)
#include "test_lookup_runner.moc"

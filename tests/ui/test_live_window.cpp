// The window while a lookup waits for the dictionary: it paints, its timers run, the user's real keys and
// clicks take effect after the lookup in their order, and closing it ends the program at once.
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>

#include "tests/support/ui_test_support.h"
#include "tests/support/x11_keys.h"

using namespace uainflect;
using namespace uainflect::test;
using namespace std::chrono_literals;

namespace {

/// A dictionary whose first lookups wait until the test releases them (or the window stops them), and
/// which records every lookup. `during` runs on the UI thread once a waiting lookup has begun.
class waiting_service : public dictionary_service {
  public:
    fetch_result look_up(const std::string& word, std::unique_ptr<ready_search>,
                         const lookup_call& call) override {
        const std::stop_token stop = call.context.stop_token();
        std::unique_lock lock{mutex_};
        calls_.push_back(word);
        if (calls_.size() > waiting_calls_) return noun_rows();
        if (during_) QMetaObject::invokeMethod(qApp, std::exchange(during_, nullptr), Qt::QueuedConnection);
        // Bounded, so that a failing test cannot hang: a lookup nobody releases ends after 20 s.
        changed_.wait_for(lock, stop, 20s, [this] { return released_; });
        if (stop.stop_requested()) stopped_ = true;
        return noun_rows();
    }

    void wait_in_first(std::size_t n, std::function<void()> during) {
        std::lock_guard lock{mutex_};
        waiting_calls_ = n;
        during_ = std::move(during);
        released_ = false;
    }
    void release() {
        std::lock_guard lock{mutex_};
        released_ = true;
        changed_.notify_all();
    }
    std::vector<std::string> calls() const {
        std::lock_guard lock{mutex_};
        return calls_;
    }
    bool stopped() const {
        std::lock_guard lock{mutex_};
        return stopped_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<std::string> calls_;
    std::size_t waiting_calls_ = 0;
    std::function<void()> during_;
    bool released_ = false;
    bool stopped_ = false;
};

/// Runs xdotool, which sends real input through the X server (XTEST) to the window that has the focus.
void xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    QVERIFY2(tool.waitForFinished(5000) && tool.exitCode() == 0, qPrintable(arguments.join(' ')));
}

/// Queues `count` presses and releases of one key to the window in the X server, all at once, as a
/// replay of held keys arrives: none of them is handled before the test returns to the event loop.
void queue_keys(QWidget& window, xcb_keysym_t keysym, int count) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    QVERIFY(x11 != nullptr);
    xcb_connection_t* connection = x11->connection();
    const xcb_keycode_t code = keycode_of(connection, keysym);
    QVERIFY(code != 0);
    const auto target = static_cast<xcb_window_t>(window.winId());
    for (int i = 0; i < count; ++i) queue_key(connection, target, code);
    xcb_flush(connection);
}

/// Ends the running event loop with 2 if it runs past `ms`, so that a window that does not close fails
/// the test instead of hanging it. It goes with the test that made it: a timer left on the application
/// would end a later test's loop.
class watchdog {
  public:
    explicit watchdog(int ms) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, qApp, [] { QCoreApplication::exit(2); });
        timer_.start(ms);
    }

  private:
    QTimer timer_;
};

/// What a window manager sends when the user closes a window: WM_DELETE_WINDOW in a WM_PROTOCOLS
/// client message.
void ask_window_manager_style_close(QWidget& window) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    QVERIFY(x11 != nullptr);
    xcb_connection_t* connection = x11->connection();
    const auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        free(reply);
        return value;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window.winId());
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

/// Key names for xdotool: `pairs` times a Backspace and a letter, so that each key changes the field
/// however full it is.
QStringList backspace_and_letter(int pairs) {
    QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0")};
    for (int i = 0; i < pairs; ++i) arguments << QStringLiteral("BackSpace") << QStringLiteral("a");
    return arguments;
}

/// Counts the events of one type sent to an object. It watches at the application, where filters
/// installed later see an event first: one made after the window's hold began counts what it holds.
class event_counter : public QObject {
  public:
    event_counter(QObject& target, QEvent::Type type) : target_(&target), type_(type) {
        qApp->installEventFilter(this);
    }
    int count = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == target_ && event->type() == type_) ++count;
        return false;
    }

  private:
    QObject* target_;
    QEvent::Type type_;
};

}  // namespace

class live_window_test : public QObject {
    Q_OBJECT

  private:
    waiting_service* service = nullptr;
    std::unique_ptr<main_window> window;

    /// Shows the window with the keyboard focus in the word field, as after a click into it.
    void show_focused(const QString& word) {
        window->entry->setText(word);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        window->entry->setFocus();
        window->entry->end(false);
        QTRY_VERIFY(window->entry->hasFocus());
    }
    QString window_id() const { return QString::number(window->winId()); }

  private slots:
    void init() {
        auto owned = std::make_unique<waiting_service>();
        service = owned.get();
        window = std::make_unique<main_window>(std::move(owned));
    }
    void cleanup() {
        if (service != nullptr) service->release();
        window.reset();
        service = nullptr;
    }

    void window_paints_and_its_timers_run_while_a_lookup_waits() {
        show_focused(QStringLiteral("книга"));
        event_counter paints{*window->tree->viewport(), QEvent::Paint};
        bool timer_fired = false;
        bool checked = false;
        service->wait_in_first(1, [&] {
            QVERIFY(window->is_looking_up());
            QVERIFY(QApplication::overrideCursor() != nullptr &&
                    QApplication::overrideCursor()->shape() == Qt::WaitCursor);
            const int before = paints.count;
            window->tree->viewport()->update();
            QTimer::singleShot(20, window.get(), [&] { timer_fired = true; });
            QTRY_VERIFY(timer_fired);
            QTRY_VERIFY(paints.count > before);
            QVERIFY(window->is_looking_up());
            checked = true;
            service->release();
        });
        run_lookup(*window);
        QVERIFY(checked);
        QCOMPARE(grid_lines(*window->tree), as_lines(noun_grid()));
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void widened_window_is_painted_in_its_new_part_during_a_lookup() {
        show_focused(QStringLiteral("книга"));
        bool checked = false;
        service->wait_in_first(1, [&] {
            const QRect before = window->geometry();
            const int wider = before.width() + 400;
            QElapsedTimer since_resize;
            // The X server resizes the window as a window manager's resize would.
            xdotool({QStringLiteral("windowsize"), window_id(), QString::number(wider),
                     QString::number(before.height())});
            since_resize.start();
            // A point of the grid's rows in the new part, read back from the screen itself.
            const QPoint probe = window->mapToGlobal(QPoint(wider - 60, before.height() / 2));
            const QColor base = window->tree->palette().color(QPalette::Base);
            const auto painted = [&] {
                const QImage shot = window->screen()->grabWindow(0, probe.x(), probe.y(), 1, 1).toImage();
                return shot.pixelColor(0, 0) == base;
            };
            // The lookup waits until it is released below: a paint seen now is one made while it runs. The
            // wait is a hang guard only.
            QTRY_VERIFY_WITH_TIMEOUT(painted(), 30'000);
            qInfo("new part painted %lld ms after the resize",
                  static_cast<long long>(since_resize.elapsed()));
            QVERIFY(window->is_looking_up());
            checked = true;
            service->release();
        });
        run_lookup(*window);
        QVERIFY(checked);
    }

    void input_during_a_lookup_takes_effect_after_it_in_order_data() {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("lookups");
        QTest::addColumn<QString>("field_after");
        QTest::newRow("keys before and after a Return")
            << QStringList{"key", "c", "Return", "d"} << QStringList{"ab", "abc"} << "abcd";
        QTest::newRow("keypad Enter") << QStringList{"key", "KP_Enter"} << QStringList{"ab", "ab"} << "ab";
        QTest::newRow("three Returns, one more lookup")
            << QStringList{"key", "Return", "Return", "Return"} << QStringList{"ab", "ab"} << "ab";
        QTest::newRow("Returns around typing: one more lookup, of the field as it is then")
            << QStringList{"key", "Return", "c", "Return"} << QStringList{"ab", "abc"} << "abc";
        QTest::newRow("typing only") << QStringList{"type", "xyz"} << QStringList{"ab"} << "abxyz";
        // While a lookup runs, the fetch button stops it: no second lookup.
        QTest::newRow("a click on the fetch button")
            << QStringList{"click", "1"} << QStringList{"ab"} << "ab";
    }
    void input_during_a_lookup_takes_effect_after_it_in_order() {
        QFETCH(QStringList, input);
        QFETCH(QStringList, lookups);
        QFETCH(QString, field_after);
        show_focused(QStringLiteral("ab"));
        bool checked = false;
        service->wait_in_first(1, [&] {
            // Key releases, since a Return's press goes to the window's shortcut and not to the window.
            event_counter releases{*window->windowHandle(), QEvent::KeyRelease};
            event_counter clicks{*window->windowHandle(), QEvent::MouseButtonRelease};
            if (input.front() == QLatin1String("click")) {
                const QPoint centre = window->btn_fetch->mapToGlobal(window->btn_fetch->rect().center());
                xdotool(
                    {QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y())});
                xdotool(input);
                QTRY_COMPARE(clicks.count, 1);
            } else {
                xdotool(input);
                const int keys =
                    input.front() == QLatin1String("type") ? int(input.back().size()) : int(input.size()) - 1;
                QTRY_COMPARE(releases.count, keys);
            }
            // Nothing of it has taken effect yet.
            QCOMPARE(window->entry->text(), QStringLiteral("ab"));
            QCOMPARE(service->calls().size(), std::size_t{1});
            checked = true;
            service->release();
        });
        run_lookup(*window);
        QVERIFY(checked);
        std::vector<std::string> expected;
        for (const QString& word : lookups) expected.push_back(word.toStdString());
        QCOMPARE(service->calls(), expected);
        QCOMPARE(window->entry->text(), field_after);
        // Nothing more comes later.
        QTest::qWait(100);
        QCOMPARE(service->calls().size(), expected.size());
    }

    void click_during_a_lookup_moves_the_focus_after_it() {
        show_focused(QStringLiteral("ab"));
        window->tree->setFocus();
        QTRY_VERIFY(window->tree->hasFocus());
        bool checked = false;
        service->wait_in_first(1, [&] {
            event_counter releases{*window->windowHandle(), QEvent::MouseButtonRelease};
            const QPoint centre = window->entry->mapToGlobal(window->entry->rect().center());
            xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y())});
            xdotool({QStringLiteral("click"), QStringLiteral("1")});
            QTRY_COMPARE(releases.count, 1);
            QVERIFY(window->tree->hasFocus());
            checked = true;
            service->release();
        });
        run_lookup(*window);
        QVERIFY(checked);
        QVERIFY(window->entry->hasFocus());
        QCOMPARE(service->calls(), (std::vector<std::string>{"ab"}));
    }

    void escape_or_the_fetch_button_stops_a_lookup_without_a_dialog_data() {
        QTest::addColumn<QStringList>("input");
        QTest::newRow("Esc") << QStringList{"key", "Escape"};
        QTest::newRow("the fetch button") << QStringList{"click", "1"};
    }
    void escape_or_the_fetch_button_stops_a_lookup_without_a_dialog() {
        QFETCH(QStringList, input);
        show_focused(QStringLiteral("ab"));
        {
            dialog_closer closer;
            run_lookup(*window);
        }
        QCOMPARE(grid_lines(*window->tree), as_lines(noun_grid()));
        QCOMPARE(window->btn_fetch->text(), QStringLiteral("取得"));
        bool checked = false;
        service->wait_in_first(2, [&] {
            // While it runs, the button says what it does.
            QCOMPARE(window->btn_fetch->text(), QStringLiteral("中止"));
            if (input.front() == QLatin1String("click")) {
                const QPoint centre = window->btn_fetch->mapToGlobal(window->btn_fetch->rect().center());
                xdotool(
                    {QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y())});
            }
            xdotool(input);
            QTRY_VERIFY(!window->is_looking_up());
            checked = true;
        });
        dialog_closer closer;
        run_lookup(*window);
        QVERIFY(checked);
        QVERIFY(service->stopped());
        QVERIFY(closer.seen.empty());
        // As a failure leaves it: the previous table stays.
        QCOMPARE(grid_lines(*window->tree), as_lines(noun_grid()));
        QCOMPARE(window->btn_fetch->text(), QStringLiteral("取得"));
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(service->calls().size(), std::size_t{2});
    }

  private:
    /// Times `pairs` of keys sent through the X server, from the first sent to the last handled, and
    /// how long the window took to handle them after the last was sent (or, during a lookup, after the
    /// lookup ended and they were handed on).
    struct typing_cost {
        qint64 all_ms = 0;
        qint64 after_ms = 0;
    };
    void type_keys(int pairs, bool during_lookup, typing_cost& cost) {
        QElapsedTimer clock;
        const auto send_and_count = [&] {
            event_counter releases{*window->windowHandle(), QEvent::KeyRelease};
            QProcess tool;
            clock.start();
            tool.start(QStringLiteral("xdotool"), backspace_and_letter(pairs));
            QTRY_VERIFY_WITH_TIMEOUT(tool.state() == QProcess::NotRunning, 120'000);
            QVERIFY(tool.exitCode() == 0);
            const qint64 sent = clock.elapsed();
            QTRY_VERIFY_WITH_TIMEOUT(releases.count == 2 * pairs, 120'000);
            cost.all_ms = clock.elapsed();
            cost.after_ms = cost.all_ms - sent;
        };
        if (!during_lookup) {
            send_and_count();
            return;
        }
        service->wait_in_first(service->calls().size() + 1, [&] {
            send_and_count();
            // Held, not yet handled: the field is as before.
            clock.restart();
            service->release();
        });
        run_lookup(*window);
        bool answered = false;
        QTimer::singleShot(0, window.get(), [&] { answered = true; });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 120'000);
        cost.after_ms = clock.elapsed();
    }

  private slots:
    void each_key_costs_the_same_however_long_the_field_is_data() {
        QTest::addColumn<bool>("during_lookup");
        QTest::newRow("no lookup running") << false;
        QTest::newRow("typed during a lookup, handed on after it") << true;
    }
    void each_key_costs_the_same_however_long_the_field_is() {
        QFETCH(bool, during_lookup);
        constexpr int PAIRS = 500;
        show_focused(QStringLiteral("ab"));
        typing_cost first;
        type_keys(PAIRS, during_lookup, first);
        QVERIFY(!QTest::currentTestFailed());
        // As long as the field gets from 30,000 typed keys.
        window->entry->setText(QString(30'000, QLatin1Char('a')));
        window->entry->setFocus();
        window->entry->end(false);
        QTRY_VERIFY(window->entry->hasFocus());
        const qsizetype length = window->entry->text().size();
        typing_cost last;
        type_keys(PAIRS, during_lookup, last);
        QVERIFY(!QTest::currentTestFailed());
        const QString figures = QStringLiteral(
                                    "%1 keys: %2 ms into a short field, %3 ms into one of %4 "
                                    "characters; handled %5 ms and %6 ms after")
                                    .arg(2 * PAIRS)
                                    .arg(first.all_ms)
                                    .arg(last.all_ms)
                                    .arg(length)
                                    .arg(first.after_ms)
                                    .arg(last.after_ms);
        qInfo().noquote() << figures;
        // A line edit of 30,000 characters made the full field cost 17 times the short one; a loaded
        // machine may stretch any one batch, so the ratio allowed is wider than the flat cost needs.
        QVERIFY2(last.all_ms < 5 * first.all_ms + 1000, qPrintable(figures));
        QVERIFY2(last.after_ms < 5 * first.after_ms + 1000, qPrintable(figures));
#if defined(__SANITIZE_ADDRESS__)
        constexpr qint64 answers_within_ms = 3 * 2000;  // the sanitizers slow Qt's own text layout
#else
        constexpr qint64 answers_within_ms = 2000;
#endif
        QVERIFY2(last.after_ms < answers_within_ms, qPrintable(figures));
        QCOMPARE(window->entry->text().size(), length);
    }

    void closing_the_window_while_a_dialog_is_open_ends_the_program() {
        // An empty word: the warning dialog.
        show_focused(QString());
        QElapsedTimer since_close;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget() == nullptr || since_close.isValid()) return;
            ask_window_manager_style_close(*window);
            since_close.start();
        });
        poll.start();
        QTimer::singleShot(0, window.get(), [this] { window->get_declension(); });
        const watchdog guard{10'000};
        const int code = QApplication::exec();
        QCOMPARE(code, 0);
        QVERIFY(since_close.isValid());
        qInfo("event loop ended %lld ms after the close", static_cast<long long>(since_close.elapsed()));
        QVERIFY(!window->isVisible());
    }

    void a_close_right_behind_the_return_that_opens_a_dialog_ends_the_program() {
        // The close arrives with the Return, before the Return has opened its warning dialog.
        show_focused(QString());
        dialog_closer closer;
        QElapsedTimer since_close;
        QTimer::singleShot(0, window.get(), [&] {
            queue_keys(*window, KEYSYM_RETURN, 1);
            ask_window_manager_style_close(*window);
            since_close.start();
        });
        const watchdog guard{10'000};
        const int code = QApplication::exec();
        QCOMPARE(code, 0);
        QVERIFY(!window->isVisible());
        // Where the Return was handled before the close arrived, its dialog was shown and ended by the
        // close (or by the closer); either way the program ended.
    }

    void a_close_behind_thirty_thousand_queued_keys_ends_the_program_data() {
        QTest::addColumn<bool>("during_lookup");
        QTest::newRow("no lookup running") << false;
        QTest::newRow("keys held by a waiting lookup") << true;
    }
    void a_close_behind_thirty_thousand_queued_keys_ends_the_program() {
        QFETCH(bool, during_lookup);
        show_focused(during_lookup ? QStringLiteral("книга") : QString());
        QElapsedTimer since_keys;
        const auto keys_then_close = [&] {
            since_keys.start();
            queue_keys(*window, KEYSYM_A, 30'000);
            ask_window_manager_style_close(*window);
        };
        if (during_lookup) {
            service->wait_in_first(1, keys_then_close);
            QTimer::singleShot(0, window.get(), [this] { window->get_declension(); });
        } else {
            QTimer::singleShot(0, window.get(), keys_then_close);
        }
        const watchdog guard{60'000};
        dialog_closer closer;
        const int code = QApplication::exec();
        QCOMPARE(code, 0);
        // The close is read after every key queued before it: the figure holds their handling, which
        // bench/window_map_timer --close-after-keys measures; the watchdog is the hang guard.
        qInfo("the program ended %lld ms after the keys were queued",
              static_cast<long long>(since_keys.elapsed()));
        QVERIFY(!window->isVisible());
        QVERIFY(closer.seen.empty());
        // Without a lookup the keys reached the field, which took what it holds and refused the rest.
        if (!during_lookup)
            QCOMPARE(window->entry->text(), QString(window->entry->maxLength(), QLatin1Char('a')));
    }

    void closing_the_window_during_a_lookup_stops_it_and_ends_the_program() {
        show_focused(QStringLiteral("книга"));
        QElapsedTimer since_close;
        service->wait_in_first(1, [&] {
            ask_window_manager_style_close(*window);
            since_close.start();
        });
        QTimer::singleShot(0, window.get(), [this] { window->get_declension(); });
        const watchdog guard{10'000};
        dialog_closer closer;
        const int code = QApplication::exec();
        QCOMPARE(code, 0);
        QVERIFY(since_close.isValid());
        qInfo("event loop ended %lld ms after the close", static_cast<long long>(since_close.elapsed()));
        QVERIFY(service->stopped());
        QVERIFY(!window->isVisible());
        QVERIFY(closer.seen.empty());
        QCOMPARE(window->tree->topLevelItemCount(), 0);
    }
};

QTEST_MAIN(live_window_test)
#include "test_live_window.moc"

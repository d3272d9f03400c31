// The clipboard watch and the cell copy on a real Wayland compositor (a headless sway, which offers
// data-control), with another client holding the focus where that matters and wl-copy/wl-paste as the
// other clipboard clients.
#include <sys/socket.h>
#include <sys/un.h>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <QDir>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>

#include "tests/support/ui_test_support.h"
#include "tests/ui/wayland_flood.h"
#include "ui/clipboard/clipboard_offer.h"
#include "ui/clipboard/copy_confirmation.h"
#include "ui/clipboard/wayland_reader.h"

using namespace uainflect;
using namespace uainflect::test;

namespace {

/// Waits, for at most 5 s, until the compositor has answered the window's last frame. Qt's Wayland
/// plug-in (6.4) dispatches those answers on an event thread of its own, and a window destroyed while
/// one is dispatched has its proxy freed twice: libwayland then aborts the process. An update request
/// reaches the window only once no frame is outstanding. The window paints nothing more from then on
/// (the field's blinking caret, a status line clearing itself would each make a new frame), so none is
/// outstanding when it is destroyed.
void settle_frames(QWidget& window) {
    QWindow* handle = window.windowHandle();
    if (handle == nullptr || !handle->isExposed()) return;
    window.setUpdatesEnabled(false);
    struct update_seen : QObject {
        bool seen = false;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::UpdateRequest) seen = true;
            return QObject::eventFilter(watched, event);
        }
    } watcher;
    handle->installEventFilter(&watcher);
    handle->requestUpdate();
    if (!QTest::qWaitFor([&] { return watcher.seen; }, 30'000))
        qInfo("the window's last frame was not answered within 5 s");
    handle->removeEventFilter(&watcher);
}

constexpr char HOLD_FOCUS[] = "--hold-focus";
constexpr char FLOOD[] = "--flood";
constexpr char MARKED_LATE[] = "--marked-late";

/// The descriptors of this process connected to the compositor's socket.
QSet<int> compositor_connections() {
    QSet<int> found;
    const QByteArray display = qgetenv("WAYLAND_DISPLAY");
    for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System)) {
        const int fd = name.toInt();
        sockaddr_un peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sun_family != AF_UNIX)
            continue;
        if (display == QByteArray(peer.sun_path)) found.insert(fd);
    }
    return found;
}

/// Another client with a window of its own: this very program in its focus-holding mode. sway gives a
/// new window the focus.
class focus_holder {
  public:
    focus_holder() {
        process_.start(QCoreApplication::applicationFilePath(), {QLatin1String(HOLD_FOCUS)});
        process_.waitForStarted();
    }
    ~focus_holder() { close(); }
    focus_holder(const focus_holder&) = delete;
    focus_holder& operator=(const focus_holder&) = delete;
    void close() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished();
    }

  private:
    QProcess process_;
};

/// wl-copy in the foreground, owning the selection until it is replaced or the test ends.
class wl_copy {
  public:
    explicit wl_copy(const QString& text) {
        process_.start(QStringLiteral("wl-copy"), {QStringLiteral("--foreground"), text});
        process_.waitForStarted();
    }
    /// The text on wl-copy's input, for texts beyond the length of one argument.
    explicit wl_copy(const QByteArray& text) {
        process_.start(QStringLiteral("wl-copy"), {QStringLiteral("--foreground")});
        process_.waitForStarted();
        process_.write(text);
        process_.closeWriteChannel();
    }
    void stop() { ::kill(static_cast<pid_t>(process_.processId()), SIGSTOP); }
    ~wl_copy() {
        if (process_.state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
        process_.kill();
        process_.waitForFinished();
    }
    wl_copy(const wl_copy&) = delete;
    wl_copy& operator=(const wl_copy&) = delete;

  private:
    QProcess process_;
};

/// Types into the focused window through wtype's virtual keyboard: real key events, which also give
/// the window the input serial that a selection request must carry.
bool wtype(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("wtype"), arguments);
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QString wl_paste() {
    return clipboard_read_by(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
}

}  // namespace

class wayland_clipboard_test : public QObject {
    Q_OBJECT

  private:
    fake_service service;
    std::unique_ptr<main_window> window;
    // A headless seat has a keyboard only while a virtual one exists; this one lasts the whole run,
    // so that the windows bind a keyboard from their start.
    QProcess seat_keyboard;

    void open_window(clipboard_source source) {
        window = std::make_unique<main_window>(service.fetcher(), nullptr, source);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY(window->isActiveWindow());
    }
    /// Types the word into the field and presses Return: the window's own lookup, with real keys.
    void type_and_look_up(const QString& word) {
        window->entry->setFocus();
        QVERIFY(wtype({word}));
        QTRY_COMPARE(window->entry->text(), word);
        QVERIFY(wtype({QStringLiteral("-k"), QStringLiteral("Return")}));
        QTRY_COMPARE(window->tree->topLevelItemCount(), 4);
    }

  private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        seat_keyboard.start(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("600000")});
        QVERIFY(seat_keyboard.waitForStarted());
    }
    void cleanupTestCase() {
        seat_keyboard.kill();
        seat_keyboard.waitForFinished();
    }
    void init() { service = fake_service{}; }
    void cleanup() {
        if (window) settle_frames(*window);
        window.reset();
    }

    void data_control_is_found() {
        open_window(clipboard_source::automatic);
        QVERIFY(window->watch->sees_background_copies());
        QCOMPARE(window->watch->reader().name(), QStringLiteral("zwlr_data_control_manager_v1"));
    }

    void copy_in_another_window_reaches_the_field() {
        open_window(clipboard_source::automatic);
        window->toggle_clipboard();
        window->entry->setText(QStringLiteral("набране"));
        focus_holder other;
        QTRY_VERIFY(!window->isActiveWindow());
        // No tick runs while the copy is made and taken: what takes it is the reading of the new selection,
        // at once. The times are printed for a reader of the log.
        window->watch->set_tick_interval(std::chrono::hours{1});
        QSignalSpy ticks(window.get(), &main_window::clipboard_checked);
        QElapsedTimer clock;
        clock.start();
        // Shared with the reader's thread, which may still be telling a selection when this test ends.
        const auto announced_at = std::make_shared<std::atomic<qint64>>(-1);
        QObject::connect(
            &window->watch->reader(), &clipboard_reader::selection_types, window.get(),
            [announced_at, clock](const QStringList& types) {
                qint64 unset = -1;
                if (!types.isEmpty()) announced_at->compare_exchange_strong(unset, clock.elapsed());
            },
            Qt::DirectConnection);
        wl_copy copy(QStringLiteral("книга"));
        QTRY_COMPARE_WITH_TIMEOUT(window->entry->text(), QStringLiteral("книга"), 30'000);
        const qint64 filled_at = clock.elapsed();
        const qint64 heard_at = announced_at->load();
        QVERIFY(heard_at >= 0);
        qInfo("copy to field: %lld ms, of which %lld ms from the reader's hearing of it", filled_at,
              filled_at - heard_at);
        QCOMPARE(ticks.count(), 0);
        QVERIFY(!window->isActiveWindow());
        QVERIFY(service.calls.empty());
    }

    void activation_checks_at_once() {
        // Qt's own clipboard, as on a compositor without data-control: nothing arrives without focus.
        open_window(clipboard_source::toolkit_only);
        QVERIFY(!window->watch->sees_background_copies());
        window->toggle_clipboard();
        auto holder = std::make_unique<focus_holder>();
        QTRY_VERIFY(!window->isActiveWindow());
        wl_copy copy(QStringLiteral("вікно"));
        // A tick comes and goes without focus and sees nothing.
        QSignalSpy ticks(window.get(), &main_window::clipboard_checked);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 1, 30'000);
        QVERIFY(window->entry->text().isEmpty());

        // The connections below read this function's locals: they end with it, not with the window, whose
        // ticks go on until the test's cleanup.
        QObject scope;
        QElapsedTimer clock;
        clock.start();
        qint64 active_at = -1;
        qint64 filled_at = -1;
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, &scope,
                         [&](Qt::ApplicationState state) {
                             if (state == Qt::ApplicationActive && active_at < 0) active_at = clock.elapsed();
                         });
        // A tick emits its signal in the same call as its check: a fill that a tick made is told
        // before any posted event runs.
        bool filling = false;
        bool filled_by_a_tick = false;
        QObject::connect(window->entry, &QLineEdit::textChanged, &scope, [&] {
            if (filled_at >= 0) return;
            filled_at = clock.elapsed();
            filling = true;
            QTimer::singleShot(0, &scope, [&] { filling = false; });
        });
        QObject::connect(window.get(), &main_window::clipboard_checked, &scope, [&] {
            if (filling) filled_by_a_tick = true;
        });
        // Closing the other window gives the focus back.
        holder.reset();
        QTRY_COMPARE_WITH_TIMEOUT(window->entry->text(), QStringLiteral("вікно"), 30'000);
        QTRY_VERIFY(active_at >= 0);
        QTRY_VERIFY(!filling);
        qInfo("activation to field: %lld ms", filled_at - active_at);
        // Qt reports the selection in the same moment as the activation, in either order; the check
        // runs on whichever comes second, not at the next tick. A time bound would tell the two apart
        // only on a quiet machine, and only when the tick happens to be far.
        QVERIFY(!filled_by_a_tick);
    }

    void concealed_text_is_skipped_also_when_offered_again_unmarked() {
        open_window(clipboard_source::automatic);
        // A key first, and seen: Qt's selection request carries the serial of the last input event.
        window->entry->setFocus();
        QVERIFY(wtype({QStringLiteral("набране")}));
        QTRY_COMPARE(window->entry->text(), QStringLiteral("набране"));
        window->toggle_clipboard();
        auto* data = new QMimeData;
        data->setText(QStringLiteral("пароль123"));
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
        QGuiApplication::clipboard()->setMimeData(data);
        QTRY_COMPARE(wl_paste(), QStringLiteral("пароль123"));
        {
            // The same text from another client, without the mark, as a compositor's copy would be.
            wl_copy again(QStringLiteral("пароль123"));
            QTRY_COMPARE(wl_paste(), QStringLiteral("пароль123"));
            QSignalSpy ticks(window.get(), &main_window::clipboard_checked);
            QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 2, 30'000);
            QCOMPARE(window->entry->text(), QStringLiteral("набране"));
        }
        // The watch runs all the while: another text is taken (the wait is a hang guard).
        wl_copy other(QStringLiteral("пароль-ні"));
        QTRY_COMPARE_WITH_TIMEOUT(window->entry->text(), QStringLiteral("пароль-ні"), 30'000);
    }

    void stalled_owner_does_not_block_the_window() {
        open_window(clipboard_source::automatic);
        window->entry->setText(QStringLiteral("набране"));
        wl_copy stalled(QStringLiteral("завислий"));
        QTRY_COMPARE(wl_paste(), QStringLiteral("завислий"));
        stalled.stop();
        window->toggle_clipboard();
        // The read waits on the reader's thread; the window goes on turning its loop meanwhile.
        const qint64 stall = longest_stall_over(1500);
        QVERIFY2(stall < 500, qPrintable(QString::number(stall)));
        QCOMPARE(window->entry->text(), QStringLiteral("набране"));
        wl_copy next(QStringLiteral("наступний"));
        QTRY_COMPARE_WITH_TIMEOUT(window->entry->text(), QStringLiteral("наступний"), 30'000);
    }

    void closing_during_a_stalled_read_is_quick() {
        open_window(clipboard_source::automatic);
        wl_copy stalled(QStringLiteral("завислий"));
        QTRY_COMPARE(wl_paste(), QStringLiteral("завислий"));
        stalled.stop();
        window->toggle_clipboard();
        // The reader is now waiting for the stalled owner.
        longest_stall_over(100);
        // A close that waited for the owner would hang: the reader gives up only on its own budget, and
        // the guard is many times that.
        QElapsedTimer clock;
        clock.start();
        window.reset();
        QVERIFY2(clock.elapsed() < 30'000, qPrintable(QString::number(clock.elapsed())));
    }

    void text_longer_than_the_field_is_not_taken_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("taken");
        const QByteArray full = QString(MAX_WORD_CHARS, QChar(0x0436)).toUtf8();
        QTest::newRow("exactly what the field holds") << full << true;
        QTest::newRow("what the field holds in characters of three bytes each")
            << QString(MAX_WORD_CHARS, QChar(0x3042)).toUtf8() << true;
        QTest::newRow("one character more") << full + "ж" << false;
        // More than a pipe holds at once: the owner writes it in several pieces.
        QTest::newRow("32,767 characters") << QString(32767, QChar(0x0436)).toUtf8() << false;
        QTest::newRow("beyond the byte limit of one read") << QByteArray(300000, 'a') << false;
    }
    void text_longer_than_the_field_is_not_taken() {
        QFETCH(QByteArray, text);
        QFETCH(bool, taken);
        open_window(clipboard_source::automatic);
        window->entry->setText(QStringLiteral("набране"));
        window->toggle_clipboard();
        wl_copy copy(text);
        // The reading arrives within milliseconds of the copy; two ticks are ample time for it.
        QSignalSpy ticks(window.get(), &main_window::clipboard_checked);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 2, 30'000);
        QCOMPARE(window->entry->text(), taken ? QString::fromUtf8(text) : QStringLiteral("набране"));
        QCOMPARE(window->last_clipboard(), taken ? QString::fromUtf8(text) : QString());
    }

    void flood_of_offers_during_a_stalled_transfer_is_survived() {
        open_window(clipboard_source::automatic);
        window->entry->setText(QStringLiteral("набране"));
        window->toggle_clipboard();
        QSignalSpy health(&window->watch->reader(), &clipboard_reader::health_changed);
        // Another window has the focus, so that the flood is the watch's alone: the focused window's
        // own data device, on the toolkit's connection, is sent every selection too, and on a loaded
        // machine the compositor may drop that connection, which is the toolkit's to read.
        focus_holder other;
        QTRY_VERIFY(!window->isActiveWindow());
        // Ten selections of 500 MIME types each while the watch waits for a transfer that never ends.
        owner_mode flood(
            {QLatin1String(FLOOD), QStringLiteral("10"), QStringLiteral("500"), QStringLiteral("4")});
        // On a loaded machine the watch may be slow to ask for the first transfer: the flooder waits for it.
        QTRY_VERIFY_WITH_TIMEOUT(flood.said().contains("flooded"), 150000);
        const qint64 stall = longest_stall_over(1500);
        QVERIFY2(stall < 500, qPrintable(QString::number(stall)));
        // The next copy is seen, in the background, through the watch's own connection.
        wl_copy after(QStringLiteral("після"));
        QTRY_COMPARE_WITH_TIMEOUT(window->entry->text(), QStringLiteral("після"), 30'000);
        QVERIFY(window->watch->sees_background_copies());
        // A reader thread that gets no processor for long falls behind the flood, and the compositor
        // drops a client that does not read; the reader then connects again and says so. The notice
        // comes from the reader's thread before any reading of the new connection, so it is in by now.
        const clipboard_reader::health state = window->watch->reader().state();
        if (health.isEmpty()) {
            qInfo("the connection lived through the flood");
            QCOMPARE(state, clipboard_reader::health::following);
            QVERIFY(window->status->text().isEmpty());
        } else {
            qInfo("the compositor dropped the connection; the reader connected again");
            QCOMPARE(state, clipboard_reader::health::reconnected);
            QCOMPARE(window->status->text(),
                     QStringLiteral("クリップボードの監視が途切れたため、つなぎ直しました"));
        }
    }

    void mark_after_many_types_still_conceals_the_text() {
        open_window(clipboard_source::automatic);
        window->entry->setText(QStringLiteral("набране"));
        window->toggle_clipboard();
        // Readings are told on the reader's thread; taken here on this one, as the watch takes them (a
        // spy would append to its list there while this thread reads it).
        bool concealed_seen = false;
        QObject here;
        QObject::connect(
            &window->watch->reader(), &clipboard_reader::offered, &here,
            [&](const clipboard_offer& offer) {
                if (offer.what == clipboard_offer::kind::concealed) concealed_seen = true;
            },
            Qt::QueuedConnection);
        // More types than the reader keeps for the copy's confirmation, the mark the last of them.
        owner_mode owner({QLatin1String(MARKED_LATE), QStringLiteral("400"), QStringLiteral("hunter2-SECRET"),
                          QStringLiteral("3")});
        QTRY_VERIFY_WITH_TIMEOUT(owner.said().contains("offered"), 10000);
        // A reading of what the clipboard held before may come first; the owner's own is told concealed.
        QTRY_VERIFY_WITH_TIMEOUT(concealed_seen, 10000);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(window->entry->text(), QStringLiteral("набране"));
    }

    void lost_connection_is_told_and_the_watch_goes_on_data() {
        QTest::addColumn<bool>("reconnects");
        QTest::addColumn<QString>("notice");
        QTest::newRow("connects again")
            << true << QStringLiteral("クリップボードの監視が途切れたため、つなぎ直しました");
        QTest::newRow("falls back to the focused window's clipboard")
            << false
            << QStringLiteral(
                   "クリップボードの監視が途切れました: "
                   "ほかのウィンドウでのコピーは、このウィンドウに戻ったときに取り込みます");
    }
    void lost_connection_is_told_and_the_watch_goes_on() {
        QFETCH(bool, reconnects);
        QFETCH(QString, notice);
        const QSet<int> before = compositor_connections();
        open_window(clipboard_source::automatic);
        const QSet<int> readers = compositor_connections() - before;
        QCOMPARE(readers.size(), 1);
        window->toggle_clipboard();
        const QByteArray display = qgetenv("WAYLAND_DISPLAY");
        if (!reconnects) qputenv("WAYLAND_DISPLAY", "/nonexistent/wayland-0");
        // The compositor's end of the reader's connection is gone, as when it drops a client.
        ::shutdown(*readers.begin(), SHUT_RDWR);
        QTRY_COMPARE_WITH_TIMEOUT(window->status->text(), notice, 30'000);
        qputenv("WAYLAND_DISPLAY", display);
        QCOMPARE(window->watch->sees_background_copies(), reconnects);
        QVERIFY(window->clipboard_on());
        if (reconnects) {
            focus_holder other;
            QTRY_VERIFY(!window->isActiveWindow());
            wl_copy again(QStringLiteral("знову"));
            QTRY_COMPARE_WITH_TIMEOUT(window->entry->text(), QStringLiteral("знову"), 30'000);
        } else {
            // Qt's clipboard tells the focused window.
            wl_copy again(QStringLiteral("знову"));
            QTRY_COMPARE_WITH_TIMEOUT(window->entry->text(), QStringLiteral("знову"), 30'000);
        }
    }

    void copied_cell_is_read_by_another_client() {
        open_window(clipboard_source::automatic);
        service.answer_with(noun_rows());
        type_and_look_up(QStringLiteral("книга"));
        // The confirmation stays until the test would clear it, so that a late one is still seen.
        window->findChild<copy_confirmation*>()->set_clear_schedule([](auto, auto) {});
        const QPoint cell = window->tree->visualRect(window->tree->model()->index(0, 1)).center();
        QTest::mouseDClick(window->tree->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
        QTRY_COMPARE_WITH_TIMEOUT(window->status->text(), QStringLiteral("コピーしました: однина（単数）"),
                                  30'000);
        QCOMPARE(wl_paste(), QStringLiteral("однина（単数）"));
    }

    void copied_cell_reaches_the_running_watch_and_a_table_does_not() {
        open_window(clipboard_source::automatic);
        service.answer_with(noun_rows());
        type_and_look_up(QStringLiteral("книга"));
        window->toggle_clipboard();
        window->entry->setText(QStringLiteral("набране"));
        std::vector<clipboard_offer::kind> read;
        QObject here;
        connect(
            &window->watch->reader(), &clipboard_reader::offered, &here,
            [&](const clipboard_offer& offer) { read.push_back(offer.what); }, Qt::QueuedConnection);
        const QPoint cell = window->tree->visualRect(window->tree->model()->index(2, 2)).center();
        QTest::mouseDClick(window->tree->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
        QTRY_COMPARE_WITH_TIMEOUT(window->entry->text(), QStringLiteral("книг"), 30'000);
        // The whole table is the window's own: the reader knows it by its mark and the field stays.
        window->entry->setText(QStringLiteral("набране"));
        read.clear();
        window->tree->copy_whole_table();
        QTRY_COMPARE_WITH_TIMEOUT(window->status->text(), QStringLiteral("表をコピーしました: 4 行 × 5 列"),
                                  5000);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::find(read.begin(), read.end(), clipboard_offer::kind::own_copy) != read.end(), 30'000);
        QCoreApplication::processEvents();
        QCOMPARE(window->entry->text(), QStringLiteral("набране"));
        QCOMPARE(service.calls, std::vector<std::string>{"книга"});
    }

    void copy_the_compositor_refuses_is_not_confirmed() {
        open_window(clipboard_source::automatic);
        service.answer_with(noun_rows());
        type_and_look_up(QStringLiteral("книга"));
        wl_copy before(QStringLiteral("чуже"));
        QTRY_COMPARE(wl_paste(), QStringLiteral("чуже"));
        // Without the focus, a selection request of this window is ignored by the compositor.
        focus_holder other;
        QTRY_VERIFY(!window->isActiveWindow());
        const QPoint cell = window->tree->visualRect(window->tree->model()->index(1, 1)).center();
        window->on_tree_double_click(cell);
        QCOMPARE(wl_paste(), QStringLiteral("чуже"));
        QVERIFY(window->status->text().isEmpty());
    }
};

int main(int argc, char* argv[]) {
    // A client of its own connection only, without Qt's.
    if (argc > 4 && qstrcmp(argv[1], FLOOD) == 0)
        return flood_the_selection(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc > 4 && qstrcmp(argv[1], MARKED_LATE) == 0)
        return offer_marked_after_many_types(std::atoi(argv[2]), argv[3], std::atoi(argv[4]));
    QApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], HOLD_FOCUS) == 0) {
        QWidget holder;
        holder.setWindowTitle(QStringLiteral("focus holder"));
        holder.show();
        return QApplication::exec();
    }
    wayland_clipboard_test test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_wayland_clipboard.moc"

// The clipboard watch and the cell copy on the real X clipboard, against a recording fake dictionary.
#include <QAction>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "tests/support/ui_test_support.h"
#include "tests/ui/x_owners.h"
#include "ui/clipboard/clipboard_offer.h"
#include "ui/clipboard/clipboard_reader.h"
#include "ui/clipboard/copy_confirmation.h"
#include "ui/clipboard/x11_reader.h"
#include "ui/grid/grid_menu.h"

using namespace uainflect;
using namespace uainflect::test;

namespace {

enum class clipboard_content { empty, image_only, blank_text, concealed_password };

QClipboard& clipboard() {
    return *QGuiApplication::clipboard();
}

/// Hands `text` to another X client, which then owns the clipboard.
void set_clipboard_from_outside(const QString& text) {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")});
    QVERIFY(xclip.waitForStarted());
    xclip.write(text.toUtf8());
    xclip.closeWriteChannel();
    // xclip leaves a child behind that serves the selection; the parent ends at once.
    QVERIFY(xclip.waitForFinished(5000));
    QTRY_COMPARE(clipboard().text(), text);
}

/// Another X client that owns the clipboard until the test ends: xclip in the foreground, so that the
/// process the test holds is the one that answers (and the one a SIGSTOP freezes).
class outside_owner {
  public:
    /// `target`: the one format xclip offers (besides TARGETS).
    explicit outside_owner(const QByteArray& text, const QString& target = QStringLiteral("UTF8_STRING")) {
        xclip_.start(QStringLiteral("xclip"),
                     {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i"),
                      QStringLiteral("-quiet"), QStringLiteral("-t"), target});
        if (!xclip_.waitForStarted()) return;
        xclip_.write(text);
        xclip_.closeWriteChannel();
    }
    ~outside_owner() {
        if (xclip_.state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(xclip_.processId()), SIGCONT);
        xclip_.kill();
        xclip_.waitForFinished();
    }
    outside_owner(const outside_owner&) = delete;
    outside_owner& operator=(const outside_owner&) = delete;
    /// True once xclip has taken the selection (it says so on its error output).
    bool owns() {
        xclip_.waitForReadyRead(20);
        seen_ += xclip_.readAllStandardError();
        return seen_.contains("Waiting for selection requests");
    }
    void stop() { ::kill(static_cast<pid_t>(xclip_.processId()), SIGSTOP); }

  private:
    QProcess xclip_;
    QByteArray seen_;
};

constexpr char OFFER_CONCEALED[] = "--offer-concealed";
constexpr char RACE[] = "--race";
constexpr char CHURN[] = "--churn";
constexpr char STALL_THEN_TAKE_BACK[] = "--stall-then-take-back";

/// The reader's readings as this thread receives them, after the watch's own queued call for each (a
/// spy would append on the reader's thread while this one reads it).
class readings {
  public:
    explicit readings(clipboard_reader& reader) {
        QObject::connect(
            &reader, &clipboard_reader::offered, &context_,
            [this](const clipboard_offer& offer) {
                ++count;
                if (offer.what == clipboard_offer::kind::unreadable) ++stalled;
            },
            Qt::QueuedConnection);
    }
    int count = 0;
    /// Readings of an owner that did not answer within X11_READ_BUDGET (or whose transfer failed).
    int stalled = 0;

  private:
    QObject context_;
};

/// How long the event loop may go without a turn while owners churn. Any one read of an owner that
/// never answers costs X11_READ_BUDGET (400 ms) where it blocks the loop; the bound stays just below
/// that, which is what tells a read on the loop from one off it, and leaves room for a loaded machine's
/// own stalls (quiet: 17-32 ms; with two compilers running: up to 142 ms).
constexpr qint64 MAX_STALL_MS = 390;
static_assert(MAX_STALL_MS < X11_READ_BUDGET.count());

/// Another X client that owns the clipboard with a text marked concealed, as a password manager does:
/// this very program in its offering mode.
class concealed_owner {
  public:
    explicit concealed_owner(const QString& text) {
        process_.start(QCoreApplication::applicationFilePath(), {QLatin1String(OFFER_CONCEALED), text});
        process_.waitForStarted();
    }
    ~concealed_owner() {
        process_.kill();
        process_.waitForFinished();
    }
    concealed_owner(const concealed_owner&) = delete;
    concealed_owner& operator=(const concealed_owner&) = delete;
    bool owns() {
        process_.waitForReadyRead(20);
        seen_ += process_.readAllStandardOutput();
        return seen_.contains("offered");
    }

  private:
    QProcess process_;
    QByteArray seen_;
};

/// The offering mode: a window (for a fresh X timestamp), then the marked text on the clipboard.
int offer_concealed(const QString& text) {
    QWidget window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(data);
    if (!QGuiApplication::clipboard()->ownsClipboard()) return 1;
    std::puts("offered");
    std::fflush(stdout);
    return QApplication::exec();
}

QString clipboard_seen_from_outside() {
    return clipboard_read_by(QStringLiteral("xclip"), {QStringLiteral("-selection"),
                                                       QStringLiteral("clipboard"), QStringLiteral("-o")});
}

}  // namespace

Q_DECLARE_METATYPE(clipboard_content)

class clipboard_test : public QObject {
    Q_OBJECT

  private:
    fake_service service;
    std::unique_ptr<main_window> window;
    std::unique_ptr<QSignalSpy> ticks;

    void show_window() {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Only now: X takes a new selection owner only with a timestamp later than the last owner's,
        // and showing the window is what brings this program a fresh one.
        clipboard().clear();
        QTRY_VERIFY(clipboard().mimeData() == nullptr || clipboard().mimeData()->formats().isEmpty());
    }
    void look_up(const std::vector<table_row>& rows) { show_table(*window, service, rows); }
    /// Waits until the watch has run `n` more ticks.
    void wait_ticks(int n) {
        const auto target = ticks->count() + n;
        QTRY_VERIFY_WITH_TIMEOUT(ticks->count() >= target, 3000 * n + 5000);
    }
    QPoint cell_centre(int row, int column) {
        return window->tree->visualRect(window->tree->model()->index(row, column)).center();
    }
    void double_click(QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseDClick(window->tree->viewport(), button, Qt::NoModifier, pos);
    }
    /// Switches the watch on and waits for the reading that this starts (readings arrive from the
    /// reader's thread).
    void switch_on_and_wait_for_reading() {
        QVERIFY(!window->clipboard_on());
        readings seen(window->watch->reader());
        window->toggle_clipboard();
        QTRY_VERIFY_WITH_TIMEOUT(seen.count >= 1, 30'000);  // a hang guard
    }
    /// Copies `text` from a client of its own until the running watch has put it into the field; `ms`
    /// gets how long the copy that was taken took. The reader gives up on an owner that has not answered
    /// within X11_READ_BUDGET and does not ask it again: on a loaded machine a starved xclip may be
    /// one, and then the copy of the next client is read.
    void copy_from_another_client_until_taken(const QString& text, qint64* ms = nullptr) {
        readings seen(window->watch->reader());
        for (int attempt = 0; attempt < 4; ++attempt) {
            const int stalled = seen.stalled;
            QElapsedTimer clock;
            clock.start();
            outside_owner owner(text.toUtf8());
            const auto taken = [&] { return window->entry->text() == text; };
            // Either ends the wait, which is a hang guard.
            QTRY_VERIFY2_WITH_TIMEOUT(taken() || seen.stalled > stalled, qPrintable(window->entry->text()),
                                      30'000);
            if (taken()) {
                if (ms != nullptr) *ms = clock.elapsed();
                return;
            }
            qInfo("the owner of \"%s\" did not answer in time; the next client copies it", qPrintable(text));
        }
        QFAIL("no copy was taken");
    }
    QColor toggle_colour() {
        const QImage image = window->btn_clipboard->grab().toImage();
        return image.pixelColor(4, image.height() / 2);
    }

  private slots:
    void init() {
        service = fake_service{};
        window = std::make_unique<main_window>(service.fetcher());
        ticks = std::make_unique<QSignalSpy>(window.get(), &main_window::clipboard_checked);
    }
    void cleanup() {
        ticks.reset();
        window.reset();
    }

    void toggle_switches_look_and_state() {
        show_window();
        QVERIFY(!window->clipboard_on());
        QCOMPARE(toggle_colour(), QColor(0xD3, 0xD3, 0xD3));
        QTest::mouseClick(window->btn_clipboard, Qt::LeftButton);
        QVERIFY(window->clipboard_on());
        QCOMPARE(window->btn_clipboard->text(), QStringLiteral("クリップボード：ON"));
        QCOMPARE(toggle_colour(), QColor(0x90, 0xEE, 0x90));
        QCOMPARE(window->btn_clipboard->font().pointSize(), 14);
        QCOMPARE(window->btn_clipboard->font().weight(), QFont::Normal);
        QTest::mouseClick(window->btn_clipboard, Qt::LeftButton);
        QVERIFY(!window->clipboard_on());
        QCOMPARE(window->btn_clipboard->text(), QStringLiteral("クリップボード：OFF"));
        QCOMPARE(toggle_colour(), QColor(0xD3, 0xD3, 0xD3));
    }

    void first_switch_on_takes_the_word_at_once() {
        show_window();
        window->entry->setText(QStringLiteral("старе"));
        set_clipboard_from_outside(QStringLiteral(" \u3000книга\n"));
        window->toggle_clipboard();
        QTRY_COMPARE(window->entry->text(), QStringLiteral("книга"));
        QCOMPARE(window->last_clipboard(), QStringLiteral("книга"));
        QVERIFY(service.calls.empty());
    }

    void clipboard_without_usable_text_changes_nothing_data() {
        QTest::addColumn<clipboard_content>("content");
        QTest::newRow("empty") << clipboard_content::empty;
        QTest::newRow("image only") << clipboard_content::image_only;
        QTest::newRow("whitespace only") << clipboard_content::blank_text;
        QTest::newRow("password marked concealed") << clipboard_content::concealed_password;
    }
    void clipboard_without_usable_text_changes_nothing() {
        QFETCH(clipboard_content, content);
        show_window();
        switch (content) {
            case clipboard_content::empty:
                break;
            case clipboard_content::image_only: {
                QImage image(8, 8, QImage::Format_RGB32);
                image.fill(Qt::red);
                clipboard().setImage(image);
                break;
            }
            case clipboard_content::blank_text:
                set_clipboard_from_outside(QStringLiteral(" \t\u3000\u00a0\n"));
                break;
            case clipboard_content::concealed_password: {
                auto* data = new QMimeData;
                data->setText(QStringLiteral("hunter2"));
                data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
                clipboard().setMimeData(data);
                break;
            }
        }
        window->entry->setText(QStringLiteral("набране"));
        QElapsedTimer clock;
        clock.start();
        window->toggle_clipboard();
        // The ticks go on, one a second, without touching the field.
        wait_ticks(2);
        QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(window->entry->text(), QStringLiteral("набране"));
        QVERIFY(window->last_clipboard().isEmpty());
        QVERIFY(service.calls.empty());
    }

    void one_text_is_taken_once_and_off_on_does_not_retake_it() {
        show_window();
        clipboard().setText(QStringLiteral("слово"));
        window->toggle_clipboard();
        QTRY_COMPARE(window->entry->text(), QStringLiteral("слово"));

        // What the user types stays while the clipboard does not change.
        window->entry->setText(QStringLiteral("моє"));
        wait_ticks(1);
        QCOMPARE(window->entry->text(), QStringLiteral("моє"));
        window->toggle_clipboard();
        window->toggle_clipboard();
        QCOMPARE(window->entry->text(), QStringLiteral("моє"));
        QCOMPARE(window->last_clipboard(), QStringLiteral("слово"));

        // A different text is taken at the next tick, here the one that switching on runs.
        clipboard().setText(QStringLiteral("інше"));
        window->toggle_clipboard();
        window->toggle_clipboard();
        QTRY_COMPARE(window->entry->text(), QStringLiteral("інше"));

        // And while the watch runs, a new copy arrives at once or at the next tick (a tick's reading may
        // still be on its way when the copy is made), not later; the wait is a hang guard.
        const auto ticks_before = ticks->count();
        set_clipboard_from_outside(QStringLiteral("третє"));
        QTRY_COMPARE_WITH_TIMEOUT(window->entry->text(), QStringLiteral("третє"), 30'000);
        QVERIFY2(ticks->count() - ticks_before <= 2,
                 qPrintable(QString::number(ticks->count() - ticks_before)));
        QVERIFY(service.calls.empty());
    }

    void text_of_several_lines_is_kept_whole() {
        show_window();
        set_clipboard_from_outside(QStringLiteral("\n  перший рядок\nдругий  рядок\t\n"));
        window->toggle_clipboard();
        QTRY_COMPARE(window->entry->text(), QStringLiteral("перший рядок\nдругий  рядок"));
        QCOMPARE(window->last_clipboard(), QStringLiteral("перший рядок\nдругий  рядок"));
    }

    void after_switching_off_no_tick_changes_the_field() {
        show_window();
        window->toggle_clipboard();
        window->toggle_clipboard();
        QCOMPARE(window->btn_clipboard->text(), QStringLiteral("クリップボード：OFF"));
        clipboard().setText(QStringLiteral("пізно"));
        // Switching off stops the one timer: no check runs any more.
        const auto at_off = ticks->count();
        QTest::qWait(1300);
        QCOMPARE(ticks->count(), at_off);
        QVERIFY(window->entry->text().isEmpty());
        QVERIFY(window->last_clipboard().isEmpty());
    }

    void quick_toggling_keeps_one_tick_a_second() {
        show_window();
        window->toggle_clipboard();
        // Four more off-and-on switches inside one second, each while a tick is pending.
        for (int i = 0; i < 4; ++i) {
            QTest::qWait(150);
            window->toggle_clipboard();
            window->toggle_clipboard();
        }
        QVERIFY(window->clipboard_on());
        const auto after_toggling = ticks->count();
        QElapsedTimer clock;
        clock.start();
        // One check a second: chains of one-shot timers would add a check a second per switch, five
        // here. A loaded machine may run a tick late, or drop one, but never runs two in one second.
        QTRY_VERIFY_WITH_TIMEOUT(ticks->count() - after_toggling >= 4, 30'000);
        const auto seen = ticks->count() - after_toggling;
        QVERIFY2(seen <= clock.elapsed() / 1000 + 2,
                 qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(seen).arg(clock.elapsed())));
    }

    void double_click_copies_the_cell_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("status");
        const QString copied = QStringLiteral("コピーしました: ");
        QTest::newRow("header with its gloss")
            << 0 << 1 << QStringLiteral("однина（単数）") << copied + QStringLiteral("однина（単数）");
        QTest::newRow("data cell with its gloss")
            << 1 << 0 << QStringLiteral("називний（主格）") << copied + QStringLiteral("називний（主格）");
        QTest::newRow("empty cell") << 0 << 4 << QString() << copied;
        // 36 code points, four of them outside the BMP: the status counts code points, not UTF-16 units.
        const QString long_cell = QStringLiteral("𝐀𝐁𝐂𝐃abcdefghijklmnopqrstuvwxyz");
        QTest::newRow("31 or more characters")
            << 2 << 1 << long_cell + QStringLiteral("012345") << copied + long_cell;
        QTest::newRow("markup stays text")
            << 2 << 2 << QStringLiteral("<b>x</b>&amp;") << copied + QStringLiteral("<b>x</b>&amp;");
    }
    void double_click_copies_the_cell() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, cell);
        QFETCH(QString, status);
        show_window();
        look_up({{"відмінок", "однина", "множина"},
                 {"називний", "книга", "книги"},
                 {"родовий", "𝐀𝐁𝐂𝐃abcdefghijklmnopqrstuvwxyz012345", "<b>x</b>&amp;"}});
        QCOMPARE(window->tree->topLevelItem(row)->text(column), cell);
        clipboard().setText(QStringLiteral("before"));

        QElapsedTimer clock;
        clock.start();
        double_click(cell_centre(row, column));
        QCOMPARE(clipboard().text(), cell);
        QCOMPARE(window->status->text(), status);
        QCOMPARE(window->status->textFormat(), Qt::PlainText);
        if (!cell.isEmpty()) QCOMPARE(clipboard_seen_from_outside(), cell);

        // Cleared by the real timer, not before its time (a coarse timer may fire up to 5 % early); the
        // wait is a hang guard.
        QTRY_VERIFY_WITH_TIMEOUT(window->status->text().isEmpty(), 30'000);
        QVERIFY2(clock.elapsed() >= 1150, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(service.calls.empty());
    }

    void two_copies_in_one_status_time_are_cleared_by_the_first_timer() {
        show_window();
        look_up(noun_rows());
        // The clearings fall due when the test says, in the order they were scheduled.
        auto* copier = window->findChild<copy_confirmation*>();
        QVERIFY(copier != nullptr);
        std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> due;
        copier->set_clear_schedule([&](std::chrono::milliseconds after, std::function<void()> clear) {
            due.emplace_back(after, std::move(clear));
        });
        double_click(cell_centre(1, 1));
        QCOMPARE(window->status->text(), QStringLiteral("コピーしました: книга"));
        QCOMPARE(due.size(), std::size_t{1});
        // The second copy comes while the first one's confirmation is shown; it schedules a clearing of
        // its own and leaves the first one's in place.
        double_click(cell_centre(2, 1));
        QCOMPARE(window->status->text(), QStringLiteral("コピーしました: книги"));
        QCOMPARE(due.size(), std::size_t{2});
        QCOMPARE(due[0].first, copy_confirmation::STATUS_CLEAR_AFTER);
        QCOMPARE(due[1].first, copy_confirmation::STATUS_CLEAR_AFTER);
        // The first copy's clearing falls due first and clears the second's confirmation.
        due[0].second();
        QVERIFY(window->status->text().isEmpty());
        due[1].second();
        QVERIFY(window->status->text().isEmpty());
    }

    void double_click_off_the_cells_does_nothing_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("header strip") << "header";
        QTest::newRow("below the last row") << "below";
        QTest::newRow("grid without rows") << "empty";
        QTest::newRow("right button on a cell") << "right";
    }
    void double_click_off_the_cells_does_nothing() {
        QFETCH(QString, where);
        show_window();
        if (where != QLatin1String("empty")) look_up(noun_rows());
        clipboard().setText(QStringLiteral("unchanged"));
        QTreeWidget* tree = window->tree;
        if (where == QLatin1String("header")) {
            QHeaderView* header = tree->header();
            QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                               QPoint(header->sectionPosition(1) + 20, header->height() / 2));
        } else if (where == QLatin1String("below")) {
            const QRect last = tree->visualItemRect(tree->topLevelItem(tree->topLevelItemCount() - 1));
            QVERIFY(last.bottom() + 20 < tree->viewport()->height());
            double_click(QPoint(last.center().x(), last.bottom() + 20));
        } else if (where == QLatin1String("empty")) {
            double_click(tree->viewport()->rect().center());
        } else {
            double_click(cell_centre(0, 1), Qt::RightButton);
        }
        QCOMPARE(clipboard().text(), QStringLiteral("unchanged"));
        QVERIFY(window->status->text().isEmpty());
        QCOMPARE(tree->topLevelItemCount(), where == QLatin1String("empty") ? 0 : 4);
    }

    void new_owner_is_seen_at_once_not_at_the_next_tick() {
        show_window();
        window->toggle_clipboard();
        // No tick runs while the copy is made and taken: what takes it is the report of the new owner.
        window->watch->set_tick_interval(std::chrono::hours{1});
        const auto ticks_before = ticks->count();
        qint64 ms = -1;
        copy_from_another_client_until_taken(QStringLiteral("одразу"), &ms);
        qInfo("new owner to field: %lld ms", ms);
        QCOMPARE(ticks->count(), ticks_before);
    }

    void text_in_each_text_format_is_taken_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF8_STRING") << "UTF8_STRING" << QStringLiteral("книга").toUtf8() << "книга";
        QTest::newRow("text/plain;charset=utf-8")
            << "text/plain;charset=utf-8" << QStringLiteral("книга").toUtf8() << "книга";
        QTest::newRow("STRING is Latin-1")
            << "STRING" << QByteArray("caf\xe9") << QStringLiteral("caf\u00e9");
        QTest::newRow("an image format is no text") << "image/png" << QByteArray("\x89PNG") << QString();
    }
    void text_in_each_text_format_is_taken() {
        QFETCH(QString, target);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        show_window();
        window->entry->setText(QStringLiteral("набране"));
        outside_owner owner(bytes, target);
        QTRY_VERIFY(owner.owns());
        switch_on_and_wait_for_reading();
        QCOMPARE(window->entry->text(), text.isEmpty() ? QStringLiteral("набране") : text);
    }

    void text_longer_than_the_field_is_not_taken_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("taken");
        const QByteArray full = QString(MAX_WORD_CHARS, QChar(0x0436)).toUtf8();  // ж, two bytes in UTF-8
        QTest::newRow("exactly what the field holds") << full << true;
        QTest::newRow("what the field holds with whitespace around") << " \n" + full + "\t " << true;
        QTest::newRow("one character more") << full + "ж" << false;
        QTest::newRow("one character more in one-byte characters")
            << QByteArray(MAX_WORD_CHARS + 1, 'a') << false;
        // 32,767 is what a line edit holds by itself.
        QTest::newRow("32,767 characters") << QString(32767, QChar(0x0436)).toUtf8() << false;
        QTest::newRow("beyond the byte limit of one read") << QByteArray(200000, 'a') << false;
        // xclip hands over texts beyond about a megabyte in pieces (an incremental transfer).
        QTest::newRow("sent in pieces") << QByteArray(3 * 1024 * 1024, 'b') << false;
    }
    void text_longer_than_the_field_is_not_taken() {
        QFETCH(QByteArray, text);
        QFETCH(bool, taken);
        show_window();
        window->entry->setText(QStringLiteral("набране"));
        outside_owner owner(text);
        QTRY_VERIFY(owner.owns());
        switch_on_and_wait_for_reading();
        const QString expected = QString::fromUtf8(text).trimmed();
        QCOMPARE(window->entry->text(), taken ? expected : QStringLiteral("набране"));
        QCOMPARE(window->last_clipboard(), taken ? expected : QString());
        // Later ticks do not read the same long content again (Qt's own report of the owner may
        // still bring one more read just after switching on).
        longest_stall_over(300);
        const qint64 stall = longest_stall_over(1300);
        QVERIFY2(stall < MAX_STALL_MS, qPrintable(QString::number(stall)));
    }

    void text_once_seen_concealed_is_never_taken_data() {
        QTest::addColumn<bool>("marked_elsewhere");
        QTest::addColumn<QString>("reoffered");
        QTest::addColumn<bool>("taken");
        QTest::newRow("same text without the mark") << false << QStringLiteral("пароль123") << false;
        QTest::newRow("same text with whitespace around")
            << false << QStringLiteral("\n пароль123\t") << false;
        QTest::newRow("another text") << false << QStringLiteral("пароль124") << true;
        // The mark among another client's targets, read by the watch's own X11 transfer.
        QTest::newRow("marked by another client, same text again")
            << true << QStringLiteral("пароль123") << false;
        QTest::newRow("marked by another client, another text")
            << true << QStringLiteral("пароль124") << true;
    }
    void text_once_seen_concealed_is_never_taken() {
        QFETCH(bool, marked_elsewhere);
        QFETCH(QString, reoffered);
        QFETCH(bool, taken);
        show_window();
        std::unique_ptr<concealed_owner> manager;
        if (marked_elsewhere) {
            manager = std::make_unique<concealed_owner>(QStringLiteral("пароль123"));
            QTRY_VERIFY(manager->owns());
        } else {
            auto* data = new QMimeData;
            data->setText(QStringLiteral("пароль123"));
            data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
            clipboard().setMimeData(data);
        }
        window->entry->setText(QStringLiteral("набране"));
        switch_on_and_wait_for_reading();
        QCOMPARE(window->entry->text(), QStringLiteral("набране"));
        // As a compositor's or Xwayland's copy would: the same text, from another owner, unmarked.
        // Switching off and on between does not forget it.
        window->toggle_clipboard();
        outside_owner owner(reoffered.toUtf8());
        QTRY_VERIFY(owner.owns());
        switch_on_and_wait_for_reading();
        QCOMPARE(window->entry->text(), taken ? reoffered.trimmed() : QStringLiteral("набране"));
    }

    void stalled_owner_does_not_block_the_window() {
        show_window();
        window->entry->setText(QStringLiteral("набране"));
        outside_owner owner("завислий");
        QTRY_VERIFY(owner.owns());
        owner.stop();
        readings seen(window->watch->reader());
        window->toggle_clipboard();
        QCOMPARE(window->entry->text(), QStringLiteral("набране"));
        const qint64 stall = longest_stall_over(2500);
        QVERIFY2(stall < MAX_STALL_MS, qPrintable(QString::number(stall)));
        // The read gives up on the owner once; the ticks go on (a loaded machine may run one late, so they
        // are waited for, not counted) and do not ask it again.
        QTRY_VERIFY_WITH_TIMEOUT(seen.stalled >= 1, 30'000);
        const auto ticks_after_the_read = ticks->count();
        QTRY_VERIFY_WITH_TIMEOUT(ticks->count() >= ticks_after_the_read + 3, 30'000);
        QCOMPARE(seen.stalled, 1);
        QCOMPARE(window->entry->text(), QStringLiteral("набране"));
        // A new owner is read as usual.
        copy_from_another_client_until_taken(QStringLiteral("наступний"));
    }

    void owner_that_stalled_is_asked_again_once_another_took_over() {
        show_window();
        window->entry->setText(QStringLiteral("набране"));
        readings seen(window->watch->reader());
        window->toggle_clipboard();
        owner_mode owner({QLatin1String(STALL_THEN_TAKE_BACK), QStringLiteral("знову")});
        // It answers nothing at first: the read gives up on it.
        QTRY_VERIFY_WITH_TIMEOUT(seen.stalled >= 1, 30'000);
        QCOMPARE(window->entry->text(), QStringLiteral("набране"));
        // A window that never answers takes the clipboard, and the first one takes it back before the
        // other is read, then answers. Each hand-over is asked for once the last one was given up on,
        // which a starved owner may be again on a loaded machine.
        const auto taken = [&] { return window->entry->text() == QStringLiteral("знову"); };
        for (int round = 0; round < 4 && !taken(); ++round) {
            const int stalled = seen.stalled;
            owner.tell("again\n");
            QTRY_VERIFY_WITH_TIMEOUT(taken() || seen.stalled > stalled, 30'000);
        }
        QCOMPARE(window->entry->text(), QStringLiteral("знову"));
    }

    void concealed_text_never_reaches_the_field_whatever_the_owners_do_data() {
        QTest::addColumn<QString>("moment");
        QTest::newRow("taken over while the targets are answered") << "during";
        QTest::newRow("taken over just after the targets") << "after";
    }
    void concealed_text_never_reaches_the_field_whatever_the_owners_do() {
        QFETCH(QString, moment);
        constexpr int ROUNDS = 60;
        show_window();
        window->entry->setText(QStringLiteral("набране"));
        QStringList leaked;
        // Ends before `leaked` goes: the window's watch may still fill the field during the cleanup.
        QObject scope;
        connect(window->entry, &QLineEdit::textChanged, &scope, [&](const QString& text) {
            if (text.contains(QLatin1String("SECRET"))) leaked << text;
        });
        readings seen(window->watch->reader());
        window->toggle_clipboard();
        owner_mode racer({QLatin1String(RACE), moment, QString::number(ROUNDS)});
        QTRY_VERIFY_WITH_TIMEOUT(racer.said().contains("done"), ROUNDS * 1500);
        const int stalled_before_last = seen.stalled;
        // After the last round the racer keeps a plain text, which the watch takes: it read all along.
        // A racer starved past X11_READ_BUDGET on a loaded machine is given up on instead, and not
        // asked again; the copy of the next client is then read.
        const auto final_taken = [&] { return window->entry->text() == QStringLiteral("final-plain"); };
        QTRY_VERIFY2_WITH_TIMEOUT(final_taken() || seen.stalled > stalled_before_last,
                                  qPrintable(window->entry->text()), 30'000);
        if (!final_taken()) {
            qInfo("%s: the racer did not answer the last read in time", qPrintable(moment));
            copy_from_another_client_until_taken(QStringLiteral("після"));
        }
        const QByteArray summary = racer.said().mid(racer.said().indexOf("done"));
        qInfo("%s: %s", qPrintable(moment), summary.trimmed().constData());
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char(' '))));
        // Every round the concealed owner handed its text to a read, and that read was never taken.
        const int secrets = summary.mid(summary.indexOf("secrets=") + 8).trimmed().toInt();
        QVERIFY2(secrets >= ROUNDS / 2, summary.constData());
    }

    void churning_owners_that_never_answer_cost_the_window_nothing_data() {
        QTest::addColumn<int>("owners");
        QTest::addColumn<int>("per_second");
        QTest::newRow("two owners, three times a second") << 2 << 3;
        QTest::newRow("three owners, five times a second") << 3 << 5;
    }
    void churning_owners_that_never_answer_cost_the_window_nothing() {
        QFETCH(int, owners);
        QFETCH(int, per_second);
        show_window();
        window->entry->setText(QStringLiteral("набране"));
        window->toggle_clipboard();
        owner_mode churn({QLatin1String(CHURN), QString::number(owners), QString::number(per_second),
                          QStringLiteral("5")});
        QTRY_VERIFY(churn.said().contains("churning"));
        const qint64 stall = longest_stall_over(4000);
        qInfo("%d owners, %d a second: longest stall %lld ms", owners, per_second, stall);
        QVERIFY2(stall < MAX_STALL_MS, qPrintable(QString::number(stall)));
        QTRY_VERIFY_WITH_TIMEOUT(churn.finished(), 30'000);
        QCOMPARE(window->entry->text(), QStringLiteral("набране"));
        // The last owner never answered either; the next one that does is read as usual.
        copy_from_another_client_until_taken(QStringLiteral("після"));
    }

    void warns_once_of_xwayland_when_switched_on() {
        qputenv("WAYLAND_DISPLAY", "wayland-test");
        show_window();
        window->toggle_clipboard();
        qunsetenv("WAYLAND_DISPLAY");
        QCOMPARE(window->status->text(),
                 QStringLiteral("注意: Xwayland 上ではパスワードのコピーを見分けられません"));
        window->status->clear();
        qputenv("WAYLAND_DISPLAY", "wayland-test");
        window->toggle_clipboard();
        window->toggle_clipboard();
        qunsetenv("WAYLAND_DISPLAY");
        QVERIFY(window->status->text().isEmpty());
    }

    void copied_cell_reaches_the_running_watch_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("field");
        QTest::newRow("double-click") << "double-click" << 1 << 1 << QStringLiteral("книга");
        QTest::newRow("Ctrl+C on the current cell") << "ctrl-c" << 2 << 2 << QStringLiteral("книг");
        QTest::newRow("the menu's cell entry") << "menu" << 1 << 0 << QStringLiteral("називний（主格）");
        // The copy empties the clipboard, which the watch ignores.
        QTest::newRow("an empty cell leaves the field alone")
            << "double-click" << 0 << 4 << QStringLiteral("набране");
    }
    void copied_cell_reaches_the_running_watch() {
        QFETCH(QString, how);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, field);
        show_window();
        look_up(noun_rows());
        switch_on_and_wait_for_reading();
        window->entry->setText(QStringLiteral("набране"));
        std::vector<clipboard_offer::kind> read;
        QObject here;
        connect(
            &window->watch->reader(), &clipboard_reader::offered, &here,
            [&](const clipboard_offer& offer) { read.push_back(offer.what); }, Qt::QueuedConnection);
        const QString cell = window->tree->topLevelItem(row)->text(column);
        if (how == QLatin1String("double-click")) {
            double_click(cell_centre(row, column));
        } else {
            window->tree->setFocus(Qt::OtherFocusReason);
            window->tree->setCurrentIndex(window->tree->model()->index(row, column));
            if (how == QLatin1String("ctrl-c"))
                QTest::keyClick(window->tree, Qt::Key_C, Qt::ControlModifier);
            else
                window->tree->findChild<grid_menu*>()->copy_selection->trigger();
        }
        QCOMPARE(clipboard().text(), cell);
        QCOMPARE(window->status->text(), QStringLiteral("コピーしました: ") + cell);
        // A plain text, read as any other: never the mark of the window's own table copies.
        QTRY_VERIFY_WITH_TIMEOUT(!read.empty(), 30'000);
        QCoreApplication::processEvents();
        QVERIFY(std::find(read.begin(), read.end(), clipboard_offer::kind::own_copy) == read.end());
        QTRY_COMPARE_WITH_TIMEOUT(window->entry->text(), field, 30'000);
        if (!cell.isEmpty()) QCOMPARE(window->last_clipboard(), cell);
        // The watch never starts a lookup.
        QVERIFY(service.calls.empty());
        // A copy made elsewhere afterwards is taken as ever.
        set_clipboard_from_outside(QStringLiteral("ззовні"));
        QTRY_COMPARE_WITH_TIMEOUT(window->entry->text(), QStringLiteral("ззовні"), 30'000);
    }
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], OFFER_CONCEALED) == 0)
        return offer_concealed(QString::fromLocal8Bit(argv[2]));
    if (argc > 3 && qstrcmp(argv[1], RACE) == 0)
        return race_for_the_clipboard(qstrcmp(argv[2], "during") == 0 ? race_moment::while_targets_answered
                                                                      : race_moment::just_after_targets,
                                      std::atoi(argv[3]));
    if (argc > 2 && qstrcmp(argv[1], STALL_THEN_TAKE_BACK) == 0) return stall_then_take_back(argv[2]);
    if (argc > 4 && qstrcmp(argv[1], CHURN) == 0)
        return churn_the_clipboard(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    clipboard_test test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_clipboard.moc"

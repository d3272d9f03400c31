// Helpers shared by the window tests: a recording fake of the dictionary, a closer for modal boxes,
// sample service tables and readers of the grid.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shaping/table_row.h"
#include "tests/support/patient_waits.h"
#include "ui/grid/inflection_grid.h"
#include "ui/window/main_window.h"

namespace uainflect::test {

using fetch_result = std::optional<std::vector<table_row>>;

/// Stands in for the dictionary: answers with whatever `answer` says and records every call.
struct fake_service {
    std::function<fetch_result(const std::string&)> answer = [](const std::string&) {
        return fetch_result{};
    };
    std::vector<std::string> calls;
    std::vector<bool> busy_during_call;

    fetch_function fetcher() {
        return [this](const std::string& word) {
            calls.push_back(word);
            const QCursor* cursor = QApplication::overrideCursor();
            busy_during_call.push_back(cursor != nullptr && cursor->shape() == Qt::WaitCursor);
            return answer(word);
        };
    }
    void answer_with(fetch_result result) {
        answer = [result](const std::string&) { return result; };
    }
    template <typename Error>
    void fail_with(Error error) {
        answer = [error](const std::string&) -> fetch_result { throw error; };
    }
};

/// What a modal message box showed.
struct shown_dialog {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    Qt::TextFormat label_format = Qt::AutoText;
    QMessageBox::StandardButtons buttons;
    bool busy_cursor = false;
};

/// While it lives, closes every modal message box with its OK button as soon as it shows, and
/// records what it showed. The polling runs inside the box's own event loop.
class dialog_closer {
  public:
    dialog_closer() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    std::vector<shown_dialog> seen;

  private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        shown_dialog dialog;
        dialog.icon = box->icon();
        dialog.title = box->windowTitle();
        dialog.text = box->text();
        dialog.format = box->textFormat();
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            dialog.label_format = label->textFormat();
        dialog.buttons = box->standardButtons();
        dialog.busy_cursor = QApplication::overrideCursor() != nullptr;
        seen.push_back(dialog);
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }
    QTimer timer_;
};

/// Service tables as the dictionary client reads them, and the grid rows they become.
inline std::vector<table_row> noun_rows() {
    return {{"відмінок", "однина", "множина"},
            {"називний", "книга", "книги"},
            {"родовий", "книги", "книг"},
            {"кличний", "книго", "книги"}};
}
inline std::vector<std::vector<QString>> noun_grid() {
    return {{"", "однина（単数）", "множина（複数）", "", ""},
            {"називний（主格）", "книга", "книги", "", ""},
            {"родовий（生格）", "книги", "книг", "", ""},
            {"кличний（呼格）", "книго", "книги", "", ""}};
}
inline std::vector<table_row> adjective_rows() {
    return {{"відмінок", "однина", "", "", "множина"},
            {"", "чол. р.", "жін. р.", "сер. р.", ""},
            {"називний", "новий", "нова", "нове", "нові"},
            {"родовий", "нового", "нової", "нового", "нових"}};
}
inline std::vector<std::vector<QString>> adjective_grid() {
    return {{"відмінок（格）", "однина（単数）", "", "", "множина（複数）"},
            {"", "чол. р.（男性）", "жін. р.（女性）", "сер. р.（中性）", ""},
            {"називний（主格）", "новий", "нова", "нове", "нові"},
            {"родовий（生格）", "нового", "нової", "нового", "нових"}};
}
inline std::vector<table_row> verb_rows() {
    return {{"Інфінітив", "читати"},         {"", "однина", "множина"},
            {"1 особа", "читаю", "читаємо"}, {"2 особа", "читаєш", "читаєте"},
            {"3 особа", "читає", "читають"}, {"МИНУЛИЙ ЧАС"},
            {"", "однина", "множина"}};
}
inline std::vector<std::vector<QString>> verb_grid() {
    return {
        {"Інфінітив（不定形）", "читати", "", "", ""},    {"", "однина（単数）", "множина（複数）", "", ""},
        {"1 особа（1人称）", "читаю", "читаємо", "", ""}, {"2 особа（2人称）", "читаєш", "читаєте", "", ""},
        {"3 особа（3人称）", "читає", "читають", "", ""}, {"МИНУЛИЙ ЧАС（過去）", "", "", "", ""}};
}

/// Rows written as their cells joined by " | ", so that a failed comparison shows the texts.
inline QStringList as_lines(const std::vector<std::vector<QString>>& rows) {
    QStringList lines;
    for (const auto& cells : rows)
        lines << QStringList(cells.begin(), cells.end()).join(QStringLiteral(" | "));
    return lines;
}

/// Every cell text of the grid, one line a row.
inline QStringList grid_lines(const QTreeWidget& tree) {
    std::vector<std::vector<QString>> rows;
    for (int r = 0; r < tree.topLevelItemCount(); ++r) {
        std::vector<QString> cells;
        for (int c = 0; c < tree.columnCount(); ++c) cells.push_back(tree.topLevelItem(r)->text(c));
        rows.push_back(cells);
    }
    return as_lines(rows);
}

/// This very program in one of its helper modes (another client of the window system), for as long as
/// the object lives.
class owner_mode {
  public:
    explicit owner_mode(const QStringList& arguments) {
        process_.start(QCoreApplication::applicationFilePath(), arguments);
        process_.waitForStarted();
    }
    ~owner_mode() {
        process_.kill();
        process_.waitForFinished();
    }
    owner_mode(const owner_mode&) = delete;
    owner_mode& operator=(const owner_mode&) = delete;
    /// Everything it has printed so far.
    const QByteArray& said() {
        seen_ += process_.readAllStandardOutput();
        return seen_;
    }
    bool finished() { return process_.state() == QProcess::NotRunning; }
    /// Writes `line` to its standard input.
    void tell(const QByteArray& line) {
        process_.write(line);
        process_.waitForBytesWritten(1000);
    }

  private:
    QProcess process_;
    QByteArray seen_;
};

/// What another client reads from the clipboard with `program` (xclip, wl-paste). The read runs while
/// this event loop turns, since the window system may ask this program for the content.
inline QString clipboard_read_by(const QString& program, const QStringList& arguments) {
    QProcess reader;
    reader.start(program, arguments);
    if (!reader.waitForStarted()) return QStringLiteral("<%1 did not start>").arg(program);
    QElapsedTimer waited;
    waited.start();
    while (reader.state() != QProcess::NotRunning && waited.elapsed() < test::HANG_GUARD_MS)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (reader.state() != QProcess::NotRunning) {
        reader.kill();
        reader.waitForFinished();
        return QStringLiteral("<%1 did not finish>").arg(program);
    }
    return QString::fromUtf8(reader.readAllStandardOutput());
}

/// Turns the event loop until `done` holds or `limit` has passed; whether it holds. Polls every 5 ms, so
/// a time taken after it is at most that late.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

/// The lookup command as Enter runs it, then the event loop until its outcome has been shown (a dialog
/// closed) and every lookup the input held meanwhile asked for has ended too; whether that came within
/// `limit`.
inline bool run_lookup(main_window& window, std::chrono::milliseconds limit = std::chrono::seconds{90}) {
    window.get_declension();
    return wait_until([&] { return !window.is_looking_up(); }, limit);
}

/// Watches a grid from its making on: `seen` turns true at the first paint of its viewport with a row in
/// it, the moment a table is on screen.
struct first_row_painted : QObject {
    explicit first_row_painted(QTreeWidget& tree) : tree_(tree) { tree.viewport()->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && tree_.topLevelItemCount() > 0) seen = true;
        return false;
    }
    QTreeWidget& tree_;
    bool seen = false;
};

/// Shows `rows` as the table of a lookup that opens no dialog: the fake answers with them, and the calls
/// it recorded are forgotten.
inline void show_table(main_window& window, fake_service& service, const std::vector<table_row>& rows) {
    service.answer_with(rows);
    window.entry->setText(QStringLiteral("слово"));
    dialog_closer closer;
    QVERIFY(run_lookup(window));
    QVERIFY(closer.seen.empty());
    service.calls.clear();
}

/// Shows the window and waits until it is the active one, then clears the clipboard: a fresh X timestamp
/// comes with the shown window, and the copies that follow take the selection with it.
inline void show_active(main_window& window) {
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QGuiApplication::clipboard()->clear();
}

/// Milliseconds the calling thread has spent ready to run but waiting for a processor (the kernel's
/// run_delay in schedstat); 0 where the kernel does not keep it.
inline double waited_for_a_processor_ms() {
    std::ifstream stat("/proc/thread-self/schedstat");
    unsigned long long on_cpu_ns = 0, waiting_ns = 0;
    if (!(stat >> on_cpu_ns >> waiting_ns)) return 0;
    return static_cast<double>(waiting_ns) / 1e6;
}

/// The longest gap between turns of the event loop while it runs for `ms` milliseconds, less the time
/// within that gap the thread was ready to run and waited for a processor. On a loaded machine the
/// scheduler's queue is not the program's doing; what remains is time the loop was busy or blocked (on
/// a lock, a pipe, a round trip to another client), which is what a stalled loop is made of.
inline qint64 longest_stall_over(int ms) {
    QElapsedTimer total, since_last;
    total.start();
    since_last.start();
    double waited_at_last = waited_for_a_processor_ms();
    const auto gap = [&] {
        const double waited = waited_for_a_processor_ms();
        const double own = static_cast<double>(since_last.restart()) - (waited - waited_at_last);
        waited_at_last = waited;
        return static_cast<qint64>(std::max(0.0, own));
    };
    qint64 longest = 0;
    QTimer beat;
    beat.setInterval(10);
    QObject::connect(&beat, &QTimer::timeout, [&] { longest = std::max(longest, gap()); });
    beat.start();
    while (total.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return std::max(longest, gap());
}

}  // namespace uainflect::test

// The window by keyboard: the focus order, the shortcut to the word field, the current cell moved by
// the arrow keys and copied by Ctrl+C exactly as a double-click copies, read back from the X clipboard.
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "tests/support/ui_test_support.h"

using namespace uainflect;
using namespace uainflect::test;

namespace {

// The clipboard belongs to the whole application and outlives each test's window, so a test that
// checks a copy first puts a known text into it.
QClipboard& clipboard() {
    return *QGuiApplication::clipboard();
}

// While this program owns the X selection, Qt answers clipboard().text() from its own data.
// Reading through xclip, a separate process, shows that other programs get the same text.
QString clipboard_seen_from_outside() {
    return clipboard_read_by(QStringLiteral("xclip"), {QStringLiteral("-selection"),
                                                       QStringLiteral("clipboard"), QStringLiteral("-o")});
}

}  // namespace

// Each test drives a new window through whichever widget has the focus, so the window has to be
// shown and active before any key is pressed.
class keyboard_test : public QObject {
    Q_OBJECT

  private:
    // Declared before the window, so that it is destroyed after it. Its list of calls is how the
    // tests tell whether a key started a lookup.
    fake_service service;
    std::unique_ptr<main_window> window;

    void show_window() { show_active(*window); }
    void look_up(const std::vector<table_row>& rows) { show_table(*window, service, rows); }
    /// A key as the user types it: to whatever has the focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // A missing focus widget is recorded as a failure and ends press only; the calling test
        // goes on with its next line.
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus != nullptr);
        QTest::keyClick(focus, key, modifiers);
    }
    QModelIndex cell(int row, int column) const { return window->tree->model()->index(row, column); }

  private slots:
    // Qt Test runs this before every test function and every data row, so neither calls nor focus
    // carry over from one row to the next.
    void init() {
        service = fake_service{};
        window = std::make_unique<main_window>(service.fetcher());
    }
    void cleanup() { window.reset(); }

    void tab_goes_round_field_button_toggle_grid() {
        show_window();
        look_up(noun_rows());
        window->entry->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), window->entry);
        // The round starts in the word field, so the fourth Tab must arrive there again. Backtab
        // then leads from the field to the grid, which closes the ring in the other direction too.
        const std::vector<QWidget*> order{window->btn_fetch, window->btn_clipboard, window->tree,
                                          window->entry};
        for (QWidget* next : order) {
            press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        press(Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), window->tree);
    }

    void ctrl_l_takes_the_focus_to_the_word_field_with_its_text_selected() {
        show_window();
        look_up(noun_rows());
        window->tree->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), window->tree);
        press(Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), window->entry);
        QCOMPARE(window->entry->selectedText(), QStringLiteral("слово"));
        // The list is still empty after look_up, so a lookup started by the shortcut would show
        // here.
        QVERIFY(service.calls.empty());
    }

    void enter_in_the_grid_looks_up() {
        show_window();
        look_up(noun_rows());
        window->tree->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), window->tree);
        // Made before the key press, so that it is already in place if the lookup opens a dialog.
        dialog_closer closer;
        press(Qt::Key_Return);
        QTRY_COMPARE(service.calls.size(), std::size_t{1});
    }

    void ctrl_c_copies_the_current_cell_data() {
        QTest::addColumn<QList<int>>("moves");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("copied");
        // The noun grid: {"", однина（単数）, множина（複数）, "", ""}, {називний（主格）, книга, книги, "",
        // ""}, ...
        QTest::newRow("first cell, empty") << QList<int>{} << 0 << 0 << QString();
        // From cell (0, 0), Right gives (0, 1) and Down gives (1, 1).
        QTest::newRow("right then down")
            << QList<int>{Qt::Key_Right, Qt::Key_Down} << 1 << 1 << QStringLiteral("книга");
        QTest::newRow("down to a glossed label")
            << QList<int>{Qt::Key_Down, Qt::Key_Down} << 2 << 0 << QStringLiteral("родовий（生格）");
        // Down gives (1, 0), four Rights reach column 4, the fifth changes nothing and Left ends
        // in column 3. If the fifth wrapped round, the final Left would end elsewhere.
        QTest::newRow("right past the end stays in the last column")
            << QList<int>{Qt::Key_Down,  Qt::Key_Right, Qt::Key_Right, Qt::Key_Right,
                          Qt::Key_Right, Qt::Key_Right, Qt::Key_Left}
            << 1 << 3 << QString();
        QTest::newRow("left back to the label")
            << QList<int>{Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Left} << 1 << 0
            << QStringLiteral("називний（主格）");
    }
    void ctrl_c_copies_the_current_cell() {
        QFETCH(QList<int>, moves);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, copied);
        show_window();
        look_up(noun_rows());
        // Three Tabs: the fetch button, the clipboard button, the grid.
        window->entry->setFocus(Qt::OtherFocusReason);
        // Into the grid as the user gets there: by Tab, which makes the first cell current.
        for (int i = 0; i < 3; ++i) press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window->tree);
        QCOMPARE(window->tree->currentIndex(), cell(0, 0));
        for (const int key : moves) press(static_cast<Qt::Key>(key));
        QCOMPARE(window->tree->currentIndex(), cell(row, column));
        // A moved current cell is the one selected cell; the first one only carries the focus frame.
        if (!moves.isEmpty()) {
            QVERIFY(window->tree->selectionModel()->isSelected(cell(row, column)));
            QCOMPARE(window->tree->selectionModel()->selectedIndexes().size(), 1);
        }

        // A marker that tells an empty copy from none: on an empty cell Ctrl+C must replace it
        // with empty text, while a key that did nothing would leave "before" standing.
        clipboard().setText(QStringLiteral("before"));
        press(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard().text(), copied);
        QCOMPARE(window->status->text(), QStringLiteral("コピーしました: ") + copied);
        if (!copied.isEmpty()) QCOMPARE(clipboard_seen_from_outside(), copied);
        QVERIFY(service.calls.empty());
    }

    void double_click_on_an_empty_cell_under_a_neighbours_text_copies_nothing_else() {
        show_window();
        look_up(verb_rows());
        // МИНУЛИЙ ЧАС（過去） stands alone in its row and is drawn over the empty cells beside it.
        const QModelIndex label = cell(5, 0);
        QCOMPARE(label.data().toString(), QStringLiteral("МИНУЛИЙ ЧАС（過去）"));
        const std::optional<inflection_grid::cell_drawing> drawing = window->tree->drawing_of(label);
        QVERIFY(drawing.has_value());
        const QRect beside = window->tree->visualRect(cell(5, 1));
        // The case depends on this overlap: without it the click below would only meet an ordinary
        // empty cell.
        QVERIFY(drawing->rect.intersects(beside));
        clipboard().setText(QStringLiteral("before"));
        // Five pixels inside the empty cell's left edge, where the label's text runs over it. The
        // cell clicked decides what is copied, not the text seen there.
        QTest::mouseDClick(window->tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                           QPoint(beside.left() + 5, beside.center().y()));
        QCOMPARE(clipboard().text(), QString());
        QTest::mouseDClick(window->tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                           window->tree->visualRect(label).center());
        QCOMPARE(clipboard().text(), QStringLiteral("МИНУЛИЙ ЧАС（過去）"));
        QCOMPARE(clipboard_seen_from_outside(), QStringLiteral("МИНУЛИЙ ЧАС（過去）"));
    }
};

// Creates the QApplication that the widgets and the clipboard need, then runs the private slots as
// tests.
QTEST_MAIN(keyboard_test)
#include "test_keyboard.moc"

// Ranges of cells selected by keys and the mouse, copied as a table and read back from the real X
// clipboard as text and as HTML by another client, with the clipboard watch on; the grid's context
// menu by mouse and keyboard.
#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <memory>

#include "tests/support/ui_test_support.h"
#include "ui/clipboard/clipboard_reader.h"
#include "ui/grid/grid_menu.h"

using namespace uainflect;
using namespace uainflect::test;

namespace {

// Asks a separate xclip process for one target of the CLIPBOARD selection, so the answer comes
// through the X server and not from Qt's own copy of the data. The tests pass UTF8_STRING for the
// text, text/html for the table and TARGETS for the list of formats on offer.
QString read_from_outside(const QString& target) {
    return clipboard_read_by(QStringLiteral("xclip"),
                             {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"),
                              QStringLiteral("-t"), target});
}

// The noun table with a row whose cells hold markup characters, as the window shows it.
std::vector<table_row> rows_with_markup() {
    std::vector<table_row> rows = noun_rows();
    // Only two cells are filled, so the other three columns of this row must come out empty. With
    // it the grid has 5 rows: the label row, three cases and this one.
    rows.push_back({"<b>x</b>", "a & \"b\" 'c'"});
    return rows;
}

using steps = QList<QPair<int, int>>;  // key, modifiers

}  // namespace

// Qt Test runs init before and cleanup after each test, and once for each data row, so no
// selection or window state passes from one case to the next. A slot ending in _data fills the
// table that the slot of the same name fetches from.
class table_copy_test : public QObject {
    Q_OBJECT

  private:
    // Declared before the window and so destroyed after it: the window is built with a fetcher
    // taken from this object.
    fake_service service;
    std::unique_ptr<main_window> window;

    void show_window() { show_active(*window); }
    // Fills the grid without a recorded lookup: tests that call this still expect service.calls to
    // be empty at their end.
    void look_up(const std::vector<table_row>& rows) { show_table(*window, service, rows); }
    // Row 0 is the label row and column 0 holds the case names, so with the noun table cell(1, 1)
    // is "книга" and cell(2, 2) is "книг".
    QModelIndex cell(int row, int column) const { return window->tree->model()->index(row, column); }
    // visualRect answers in viewport coordinates, so mouse events at this point must go to the
    // tree's viewport and not to the tree itself.
    QPoint centre(int row, int column) const { return window->tree->visualRect(cell(row, column)).center(); }
    void into_grid() {
        window->tree->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), window->tree);
        // Gives the key sequences a fixed start: from here Down reaches (1, 0), and Right after it
        // (1, 1). In a grid without rows the index is invalid, and no cell becomes current.
        window->tree->setCurrentIndex(cell(0, 0));
    }
    /// Switches the watch on with the word field holding a typed word, and waits for its first reading.
    void watch_with_typed_word() {
        int readings = 0;
        // Context object of the connection below. It is declared after the counter and so
        // destroyed first, which ends the connection before the captured reference could dangle.
        QObject here;
        // Connected before the watch is switched on, so that the first reading cannot be missed.
        // The queued connection runs the lambda in this thread's event loop, which the wait below
        // keeps turning.
        connect(
            &window->watch->reader(), &clipboard_reader::offered, &here, [&] { ++readings; },
            Qt::QueuedConnection);
        window->toggle_clipboard();
        QTRY_VERIFY_WITH_TIMEOUT(readings >= 1, 30'000);
        // Set only after the first reading, because a reading of what the clipboard held
        // beforehand could otherwise replace the word.
        window->entry->setText(QStringLiteral("набране"));
    }
    /// Runs `copy`, then waits until the watch's reader has read the new selection; what it read.
    clipboard_offer::kind copy_and_wait_for_reading(const std::function<void()>& copy) {
        // Stays empty until a reading arrives, which tells "nothing read yet" apart from every
        // kind of offer. If several readings arrive, the last one counts.
        std::optional<clipboard_offer::kind> read;
        QObject here;
        connect(
            &window->watch->reader(), &clipboard_reader::offered, &here,
            [&](const clipboard_offer& offer) { read = offer.what; }, Qt::QueuedConnection);
        // Runs only now that the listener is connected. A copy made before calling this helper
        // could be read before anyone listened, which is why callers pass it as a function.
        copy();
        // After 10 s without a reading the result is "unreadable". The callers expect own_copy or
        // text, so a timeout fails their comparison.
        if (!QTest::qWaitFor([&] { return read.has_value(); }, 10000))
            return clipboard_offer::kind::unreadable;
        // The watch considered it in its own slot, which ran before ours.
        QCoreApplication::processEvents();
        return *read;
    }
    grid_menu& menu() { return *window->tree->findChild<grid_menu*>(); }

  private slots:
    void init() {
        // Replaced before the new window is made, since the window takes its fetcher from it. The
        // previous window is already gone by then, destroyed in cleanup.
        service = fake_service{};
        window = std::make_unique<main_window>(service.fetcher());
    }
    void cleanup() { window.reset(); }

    void selected_range_is_copied_as_a_table_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<steps>("keys");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("status");
        // Builds one expected HTML row: {"a", "b"} becomes <tr><td>a</td><td>b</td></tr>. It
        // escapes nothing, so cells with markup must be passed in already escaped, as in the
        // Ctrl+A case.
        const auto td = [](const QStringList& cells) {
            return QStringLiteral("<tr><td>") + cells.join(QStringLiteral("</td><td>")) +
                   QStringLiteral("</td></tr>");
        };
        // From (0, 0), Down moves to (1, 0), which becomes the anchor. Shift+Right twice and
        // Shift+Down stretch the range to (2, 2): rows 1 to 2 and columns 0 to 2, hence 2 rows by
        // 3 columns.
        QTest::newRow("Shift+arrows from the label row down")
            << "keys"
            << steps{{Qt::Key_Down, 0},
                     {Qt::Key_Right, Qt::ShiftModifier},
                     {Qt::Key_Right, Qt::ShiftModifier},
                     {Qt::Key_Down, Qt::ShiftModifier}}
            << QStringLiteral("називний（主格）\tкнига\tкниги\nродовий（生格）\tкниги\tкниг")
            << td({"називний（主格）", "книга", "книги"}) + td({"родовий（生格）", "книги", "книг"})
            << QStringLiteral("表をコピーしました: 2 行 × 3 列");
        // The anchor is (2, 2), the bottom right corner, and the range grows back to (1, 1). The
        // copy must still run from top left to bottom right, whichever way the selection was made.
        QTest::newRow("Shift+arrows up and left keep the rectangle")
            << "keys"
            << steps{{Qt::Key_Down, 0},
                     {Qt::Key_Down, 0},
                     {Qt::Key_Right, 0},
                     {Qt::Key_Right, 0},
                     {Qt::Key_Up, Qt::ShiftModifier},
                     {Qt::Key_Left, Qt::ShiftModifier}}
            << QStringLiteral("книга\tкниги\nкниги\tкниг") << td({"книга", "книги"}) + td({"книги", "книг"})
            << QStringLiteral("表をコピーしました: 2 行 × 2 列");
        // Empty cells stay, so that the columns line up where the text is pasted; markup is text.
        QTest::newRow("Ctrl+A: the whole table, empty cells and markup")
            << "keys" << steps{{Qt::Key_A, Qt::ControlModifier}}
            << QStringLiteral(
                   "\tоднина（単数）\tмножина（複数）\t\t\nназивний（主格）\tкнига\tкниги\t\t\n"
                   "родовий（生格）\tкниги\tкниг\t\t\nкличний（呼格）\tкниго\tкниги\t\t\n<b>x</b>\ta & \"b\" "
                   "'c'\t\t\t")
            << td({"", "однина（単数）", "множина（複数）", "", ""}) +
                   td({"називний（主格）", "книга", "книги", "", ""}) +
                   td({"родовий（生格）", "книги", "книг", "", ""}) +
                   td({"кличний（呼格）", "книго", "книги", "", ""}) +
                   td({"&lt;b&gt;x&lt;/b&gt;", "a &amp; &quot;b&quot; &#39;c&#39;", "", "", ""})
            << QStringLiteral("表をコピーしました: 5 行 × 5 列");
        // The corners are (1, 1) and (3, 3). Column 3 is empty in these rows, so each line ends in
        // a tab and each HTML row in an empty cell.
        QTest::newRow("click, then Shift+click")
            << "shift-click" << steps{} << QStringLiteral("книга\tкниги\t\nкниги\tкниг\t\nкниго\tкниги\t")
            << td({"книга", "книги", ""}) + td({"книги", "книг", ""}) + td({"книго", "книги", ""})
            << QStringLiteral("表をコピーしました: 3 行 × 3 列");
        QTest::newRow("a drag with the mouse")
            << "drag" << steps{} << QStringLiteral("книга\tкниги\t\nкниги\tкниг\t\nкниго\tкниги\t")
            << td({"книга", "книги", ""}) + td({"книги", "книг", ""}) + td({"книго", "книги", ""})
            << QStringLiteral("表をコピーしました: 3 行 × 3 列");
    }
    void selected_range_is_copied_as_a_table() {
        QFETCH(QString, how);
        QFETCH(steps, keys);
        QFETCH(QString, plain);
        QFETCH(QString, html);
        QFETCH(QString, status);
        show_window();
        look_up(rows_with_markup());
        into_grid();
        QWidget* viewport = window->tree->viewport();
        if (how == QLatin1String("shift-click")) {
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, centre(1, 1));
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, centre(3, 3));
        } else if (how == QLatin1String("drag")) {
            QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, centre(1, 1));
            // A move names no button of its own but lists the left one as held, which is what
            // makes the view treat it as a drag. The event lives on the stack, so it is sent and
            // not posted.
            QMouseEvent move(QEvent::MouseMove, centre(3, 3), viewport->mapToGlobal(centre(3, 3)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, centre(3, 3));
        }
        // The mouse cases have an empty key list and pass through here unchanged.
        for (const auto& [key, modifiers] : keys)
            QTest::keyClick(window->tree, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
        watch_with_typed_word();

        const clipboard_offer::kind read =
            copy_and_wait_for_reading([&] { QTest::keyClick(window->tree, Qt::Key_C, Qt::ControlModifier); });
        QCOMPARE(window->status->text(), status);
        QCOMPARE(read_from_outside(QStringLiteral("UTF8_STRING")), plain);
        const QString shown_html = read_from_outside(QStringLiteral("text/html"));
        // Looks for the table inside the answer instead of comparing the whole, because other
        // markup stands before it, such as the charset tag that the large-table test checks.
        QVERIFY2(shown_html.contains(QStringLiteral("<table>") + html + QStringLiteral("</table>")),
                 qPrintable(shown_html));
        // The watch saw the copy, knew it as the window's own, and left the typed word alone.
        QCOMPARE(read, clipboard_offer::kind::own_copy);
        QCOMPARE(window->entry->text(), QStringLiteral("набране"));
        QVERIFY(service.calls.empty());
    }

    void one_selected_cell_copies_exactly_its_text_data() {
        QTest::addColumn<steps>("keys");
        QTest::addColumn<QString>("copied");
        QTest::newRow("moved to by arrows")
            << steps{{Qt::Key_Down, 0}, {Qt::Key_Right, 0}} << QStringLiteral("книга");
        QTest::newRow("a range shrunk back to one cell")
            << steps{{Qt::Key_Down, 0}, {Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Left, Qt::ShiftModifier}}
            << QStringLiteral("називний（主格）");
        // Ctrl+A leaves the current cell at (0, 0), so a plain Down drops the full selection and
        // selects just (1, 0).
        QTest::newRow("Ctrl+A, then a plain arrow")
            << steps{{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_Down, 0}}
            << QStringLiteral("називний（主格）");
    }
    void one_selected_cell_copies_exactly_its_text() {
        QFETCH(steps, keys);
        QFETCH(QString, copied);
        show_window();
        look_up(noun_rows());
        into_grid();
        for (const auto& [key, modifiers] : keys)
            QTest::keyClick(window->tree, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
        // Checks the starting condition before the copy: two selected cells would be copied as a
        // table and take the other path.
        QCOMPARE(window->tree->selectionModel()->selectedIndexes().size(), 1);
        watch_with_typed_word();
        const clipboard_offer::kind read =
            copy_and_wait_for_reading([&] { QTest::keyClick(window->tree, Qt::Key_C, Qt::ControlModifier); });
        QCOMPARE(window->status->text(), QStringLiteral("コピーしました: ") + copied);
        QCOMPARE(read_from_outside(QStringLiteral("UTF8_STRING")), copied);
        // A cell is no table: no HTML, and no mark of the window's own tables. The running watch takes
        // it into the word field, as the next word to look up.
        const QString targets = read_from_outside(QStringLiteral("TARGETS"));
        QVERIFY2(!targets.contains(QLatin1String("text/html")), qPrintable(targets));
        QVERIFY2(!targets.contains(QLatin1String(OWN_COPY_MARK)), qPrintable(targets));
        QCOMPARE(read, clipboard_offer::kind::text);
        QCOMPARE(window->entry->text(), copied);
        // Taking the cell into the word field must not start a lookup by itself.
        QVERIFY(service.calls.empty());
    }

    void a_long_cell_is_copied_whole_in_a_table() {
        show_window();
        const std::string long_cell(300, 'a');
        look_up({{"x", long_cell}});
        QVERIFY(window->tree->topLevelItem(0)->text(1).size() < 300);
        into_grid();
        QTest::keyClick(window->tree, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window->tree, Qt::Key_C, Qt::ControlModifier);
        // The shaping puts a header row above it.
        const QStringList lines = read_from_outside(QStringLiteral("UTF8_STRING")).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), window->tree->topLevelItemCount());
        // Five columns need four tabs: one after "x" and three after the long cell, for the empty
        // columns.
        QCOMPARE(lines.back(),
                 QStringLiteral("x\t") + QString::fromStdString(long_cell) + QStringLiteral("\t\t\t"));
    }

    void a_large_table_is_built_apart_and_copied_whole() {
        show_window();
        // Beyond what is built at once: 400 rows of three cells of some 100 characters, markup among them.
        std::vector<table_row> rows;
        for (int r = 0; r < 400; ++r)
            rows.push_back({"рядок " + std::to_string(r),
                            std::string(100, 'a') + " <" + std::to_string(r) + ">",
                            "b & " + std::string(100, 'c')});
        look_up(rows);
        // Taken from the grid and not assumed to be 400, since the shaping can add rows of its
        // own.
        const int count = window->tree->topLevelItemCount();
        QVERIFY(count >= 400);
        into_grid();
        // The selection is still the single cell (0, 0); this key copies the whole table
        // regardless of it.
        QTest::keyClick(window->tree, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        // Read straight after the key, with no wait: the interim message must already stand while
        // the table is being built.
        QCOMPARE(window->status->text(), QStringLiteral("表をコピーしています…"));
        QTRY_COMPARE_WITH_TIMEOUT(window->status->text(),
                                  QStringLiteral("表をコピーしました: %1 行 × 5 列").arg(count), 60000);
        QStringList expected;
        // The bounds are inclusive, hence the "- 1" on both the row count and the column count.
        for (const QStringList& row : window->tree->cells(0, 0, count - 1, GRID_COLUMNS - 1))
            expected << row.join('\t');
        QCOMPARE(read_from_outside(QStringLiteral("UTF8_STRING")), expected.join('\n'));
        const QString html = read_from_outside(QStringLiteral("text/html"));
        QVERIFY(html.startsWith(QStringLiteral("<meta charset=\"utf-8\"><table><tr>")));
        QCOMPARE(html.count(QStringLiteral("<tr>")), count);
        QVERIFY(html.contains(QStringLiteral("<td>b &amp; ccc")));
        // The last row, r = 399, shows both that the end of the table arrived and that its angle
        // brackets were escaped.
        QVERIFY(html.contains(QStringLiteral(" &lt;399&gt;</td>")));
        QVERIFY(!html.contains(QStringLiteral("<399>")));
    }

    void context_menu_opens_by_mouse_and_keyboard_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Shift+F10") << "shift-f10";
        QTest::newRow("Menu key") << "menu-key";
        QTest::newRow("right button") << "right";
    }
    void context_menu_opens_by_mouse_and_keyboard() {
        QFETCH(QString, how);
        show_window();
        look_up(noun_rows());
        into_grid();
        // Down and Right make (1, 1) current, the same cell that the right-button case points at.
        QTest::keyClick(window->tree, Qt::Key_Down);
        QTest::keyClick(window->tree, Qt::Key_Right);
        if (how == QLatin1String("shift-f10")) {
            QTest::keyClick(window->tree, Qt::Key_F10, Qt::ShiftModifier);
        } else if (how == QLatin1String("menu-key")) {
            QTest::keyClick(window->tree, Qt::Key_Menu);
        } else {
            const QPoint at = centre(1, 1);
            // Sends the context-menu event itself, with the position in viewport coordinates and
            // on the screen, instead of relying on the platform to make one from a button press.
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, window->tree->viewport()->mapToGlobal(at));
            QApplication::sendEvent(window->tree->viewport(), &event);
        }
        QMenu& shown = menu().menu();
        QTRY_VERIFY(shown.isVisible());
        QTRY_COMPARE(QApplication::activePopupWidget(), &shown);
        // Named, and each entry with its key.
        QAccessibleInterface* named = QAccessible::queryAccessibleInterface(&shown);
        QVERIFY(named != nullptr);
        QCOMPARE(named->text(QAccessible::Name), QStringLiteral("変化表のメニュー"));
        QStringList entries;
        for (QAction* action : shown.actions())
            entries << action->text() + QLatin1Char(' ') +
                           action->shortcut().toString(QKeySequence::PortableText);
        QCOMPARE(entries, (QStringList{QStringLiteral("セルをコピー Ctrl+C"),
                                       QStringLiteral("表全体をコピー Ctrl+Shift+C"),
                                       QStringLiteral("すべて選択 Ctrl+A")}));
        for (QAction* action : shown.actions()) QVERIFY(action->isShortcutVisibleInContextMenu());
        QStringList accessible;
        for (int i = 0; i < named->childCount(); ++i) accessible << named->child(i)->text(QAccessible::Name);
        for (const QString& text :
             {QStringLiteral("セルをコピー"), QStringLiteral("表全体をコピー"), QStringLiteral("すべて選択")})
            QVERIFY2(accessible.contains(text), qPrintable(accessible.join(QLatin1Char('|'))));

        // The whole table from the menu by keys.
        while (shown.activeAction() != menu().copy_table) {
            QTest::keyClick(&shown, Qt::Key_Down);
            // Ends the test if Down leaves no entry active, so the loop does not keep pressing
            // keys in a menu that does not respond.
            QVERIFY(shown.activeAction() != nullptr);
        }
        QTest::keyClick(&shown, Qt::Key_Return);
        QTRY_VERIFY(!shown.isVisible());
        QCOMPARE(window->status->text(), QStringLiteral("表をコピーしました: 4 行 × 5 列"));
        QVERIFY(read_from_outside(QStringLiteral("UTF8_STRING"))
                    .startsWith(QStringLiteral("\tоднина（単数）\t")));
    }

    void menu_names_a_range_and_copies_it() {
        show_window();
        look_up(noun_rows());
        into_grid();
        QTest::keyClick(window->tree, Qt::Key_Down);
        QTest::keyClick(window->tree, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(window->tree, Qt::Key_F10, Qt::ShiftModifier);
        QMenu& shown = menu().menu();
        QTRY_VERIFY(shown.isVisible());
        // The entry's text follows the selection: two cells make it a range, whereas with one cell
        // the test above finds "セルをコピー".
        QCOMPARE(menu().copy_selection->text(), QStringLiteral("選択範囲をコピー"));
        menu().copy_selection->trigger();
        // Triggering an action from code does not close the popup, so it is closed by hand.
        shown.close();
        QCOMPARE(window->status->text(), QStringLiteral("表をコピーしました: 1 行 × 2 列"));
        QCOMPARE(read_from_outside(QStringLiteral("UTF8_STRING")), QStringLiteral("називний（主格）\tкнига"));
        // Select all from the menu.
        menu().select_all->trigger();
        QCOMPARE(window->tree->selectionModel()->selectedIndexes().size(), 4 * 5);
    }

    void menu_of_an_empty_grid_offers_nothing_to_copy() {
        show_window();
        into_grid();
        QTest::keyClick(window->tree, Qt::Key_F10, Qt::ShiftModifier);
        QMenu& shown = menu().menu();
        QTRY_VERIFY(shown.isVisible());
        QVERIFY(!menu().copy_selection->isEnabled());
        QVERIFY(!menu().copy_table->isEnabled());
        QVERIFY(!menu().select_all->isEnabled());
        shown.close();
        // The wait matters for what follows: an open popup takes the key presses that the grid is
        // meant to receive.
        QTRY_VERIFY(!shown.isVisible());
        // Closed, its keys are live again for the next table.
        look_up(noun_rows());
        into_grid();
        QTest::keyClick(window->tree, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(window->status->text(), QStringLiteral("表をコピーしました: 4 行 × 5 列"));
    }

    void ctrl_click_starts_a_new_rectangle() {
        show_window();
        look_up(noun_rows());
        into_grid();
        QWidget* viewport = window->tree->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, centre(1, 1));
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, centre(2, 2));
        // The cell (3, 0) lies outside the rectangle from (1, 1) to (2, 2). Adding it to the
        // selection would give five cells that form no rectangle, so exactly one is expected.
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, centre(3, 0));
        const QModelIndexList selected = window->tree->selectionModel()->selectedIndexes();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.front(), cell(3, 0));
    }
};

// Supplies main with a QApplication. The moc output is included after it because a class with
// Q_OBJECT defined in a .cpp file needs its generated code in the same translation unit.
QTEST_MAIN(table_copy_test)
#include "test_table_copy.moc"

// The grid's text size: its steps, the keys and the wheel that step it, and that at every step from
// the smallest to the largest each text of the dictionary's tables is drawn whole at the window's start
// size, rows grown with the text and the table scrolled sideways where it no longer fits.
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <memory>

#include "tests/support/fake_grids.h"
#include "tests/support/ui_test_support.h"
#include "ui/grid/grid_zoom.h"

using namespace uainflect;
using namespace uainflect::test;

Q_DECLARE_METATYPE(uainflect::test::grid)

class grid_zoom_test : public QObject {
    Q_OBJECT

  private:
    static void fill(inflection_grid& tree, const grid& table) {
        for (const auto& cells : table) {
            display_row row;
            for (const QString& cell : cells) row.push_back(cell.toStdString());
            tree.append_row(row);
        }
    }
    /// Every text of `table` drawn whole, in lines of its size or at most a quarter smaller, within
    /// its row and over no filled neighbour.
    static void check_whole(const inflection_grid& tree, const grid& table, qreal points) {
        for (int r = 0; r < static_cast<int>(table.size()); ++r) {
            for (int c = 0; c < GRID_COLUMNS; ++c) {
                const QModelIndex index = tree.model()->index(r, c);
                const std::optional<inflection_grid::cell_drawing> drawing = tree.drawing_of(index);
                const QString& text = table[r][c];
                QCOMPARE(drawing.has_value(), !text.isEmpty());
                if (!drawing) continue;
                const QString where =
                    QStringLiteral("%1 pt, row %2, column %3: %4").arg(points).arg(r).arg(c).arg(text);
                QVERIFY2(drawing->whole, qPrintable(where));
                QVERIFY2(drawing->font.pointSizeF() >= floor_points_for(points), qPrintable(where));
                QVERIFY2(drawing->font.pointSizeF() <= points, qPrintable(where));
                const QFontMetricsF metrics(drawing->font, tree.viewport());
                QVERIFY2(drawing->lines.size() * metrics.height() <= drawing->rect.height(),
                         qPrintable(where));
                for (const QString& line : drawing->lines)
                    QVERIFY2(metrics.horizontalAdvance(line) <= drawing->rect.width(), qPrintable(where));
                for (int other = 0; other < GRID_COLUMNS; ++other) {
                    if (other == c || table[r][other].isEmpty()) continue;
                    QVERIFY2(!drawing->rect.intersects(tree.visualRect(tree.model()->index(r, other))),
                             qPrintable(where));
                }
            }
        }
    }

  private slots:
    void steps_data() {
        QTest::addColumn<QList<int>>("moves");  // +1, -1, or 0 for the reset
        QTest::addColumn<qreal>("points");
        QTest::addColumn<QString>("status");
        QTest::newRow("start") << QList<int>{} << qreal(16) << QStringLiteral("表示倍率: 100%（16 pt）");
        QTest::newRow("one up") << QList<int>{1} << qreal(18) << QStringLiteral("表示倍率: 113%（18 pt）");
        QTest::newRow("two up") << QList<int>{1, 1} << qreal(20) << QStringLiteral("表示倍率: 125%（20 pt）");
        QTest::newRow("past the top stays at 32")
            << QList<int>{9} << qreal(32) << QStringLiteral("表示倍率: 200%（32 pt）");
        QTest::newRow("past the floor stays at 12")
            << QList<int>{-1, -1, -1} << qreal(12) << QStringLiteral("表示倍率: 75%（12 pt）");
        QTest::newRow("reset from above")
            << QList<int>{1, 1, 1, 0} << qreal(16) << QStringLiteral("表示倍率: 100%（16 pt）");
        QTest::newRow("reset from below then up")
            << QList<int>{-1, 0, 1} << qreal(18) << QStringLiteral("表示倍率: 113%（18 pt）");
    }
    void steps() {
        QFETCH(QList<int>, moves);
        QFETCH(qreal, points);
        QFETCH(QString, status);
        grid_zoom zoom;
        for (const int move : moves) move == 0 ? zoom.reset() : zoom.step_by(move);
        QCOMPARE(zoom.points(), points);
        QCOMPARE(zoom.status_text(), status);
    }

    void every_step_shows_every_text_whole_data() {
        QTest::addColumn<grid>("table");
        QTest::addColumn<bool>("wider_at_the_top");
        // The adjective's five filled columns no longer fit 900 px at 32 pt; the others' three do.
        QTest::newRow("noun") << noun_grid_of_the_fake() << false;
        QTest::newRow("adjective") << adjective_grid_of_the_fake() << true;
        QTest::newRow("verb") << verb_grid_of_the_fake() << false;
    }
    void every_step_shows_every_text_whole() {
        QFETCH(grid, table);
        QFETCH(bool, wider_at_the_top);
        main_window window(fake_service{}.fetcher());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QSize window_size = window.size();
        const QSize bar = window.top->size();
        inflection_grid& tree = *window.tree;
        fill(tree, table);
        QCoreApplication::processEvents();
        const int start_row = tree.visualRect(tree.model()->index(0, 0)).height();
        // The keys work from the word field too: the text size is the window's.
        window.entry->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.entry));

        int last_row = 0;
        for (const qreal points : ZOOM_POINTS) {
            if (points < CELL_POINTS) continue;
            if (points > CELL_POINTS) QTest::keyClick(window.entry, Qt::Key_Plus, Qt::ControlModifier);
            QCoreApplication::processEvents();
            QCOMPARE(tree.zoom().points(), points);
            if (points > CELL_POINTS) QCOMPARE(window.status->text(), tree.zoom().status_text());
            check_whole(tree, table, points);
            if (QTest::currentTestFailed()) return;
            const int row = tree.visualRect(tree.model()->index(0, 0)).height();
            QVERIFY(row >= QFontMetricsF(tree.drawing_of(tree.model()->index(0, 1))->font).height());
            QVERIFY(row >= last_row);
            last_row = row;
            // Wider than the view only where it must be, and then it scrolls sideways to its end.
            const int columns = tree.header()->length();
            QVERIFY(columns >= tree.viewport()->width());
            QTRY_COMPARE(tree.horizontalScrollBar()->maximum(), columns - tree.viewport()->width());
        }
        QCOMPARE(tree.zoom().points(), qreal(32));
        QVERIFY(last_row > start_row);
        QCOMPARE(tree.header()->length() > tree.viewport()->width(), wider_at_the_top);
        // The window and its top bar keep their size; the font of the word field is its own.
        QCOMPARE(window.size(), window_size);
        QCOMPARE(window.top->size(), bar);

        QTest::keyClick(window.entry, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(tree.zoom().points(), CELL_POINTS);
        QCOMPARE(tree.visualRect(tree.model()->index(0, 0)).height(), start_row);
        QCOMPARE(tree.header()->length(), tree.viewport()->width());
        QTRY_COMPARE(tree.horizontalScrollBar()->maximum(), 0);
        QTest::keyClick(window.entry, Qt::Key_Minus, Qt::ControlModifier);
        QTest::keyClick(window.entry, Qt::Key_Minus, Qt::ControlModifier);
        QTest::keyClick(window.entry, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(tree.zoom().points(), qreal(12));
        check_whole(tree, table, 12);
    }

    void ctrl_and_the_wheel_step_the_size() {
        main_window window(fake_service{}.fetcher());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        inflection_grid& tree = *window.tree;
        fill(tree, noun_grid_of_the_fake());
        QWidget* viewport = tree.viewport();
        const QPoint at = viewport->rect().center();
        const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
            QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                              modifiers, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &event);
        };
        wheel(120, Qt::ControlModifier);
        QCOMPARE(tree.zoom().points(), qreal(18));
        // A touchpad's small deltas add up to one notch.
        wheel(60, Qt::ControlModifier);
        QCOMPARE(tree.zoom().points(), qreal(18));
        wheel(60, Qt::ControlModifier);
        QCOMPARE(tree.zoom().points(), qreal(20));
        wheel(-240, Qt::ControlModifier);
        QCOMPARE(tree.zoom().points(), qreal(16));
        // Without Ctrl the wheel scrolls, as before.
        wheel(-120, Qt::NoModifier);
        QCOMPARE(tree.zoom().points(), qreal(16));
        QCOMPARE(window.status->text(), QStringLiteral("表示倍率: 100%（16 pt）"));
    }
};

QTEST_MAIN(grid_zoom_test)
#include "test_grid_zoom.moc"

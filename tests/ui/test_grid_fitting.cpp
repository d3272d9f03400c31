// The grid's fitting: how the columns share the width, and that every cell of the tables the dictionary
// serves shows its whole text in the real window at its start size and wider.
#include <QFontMetricsF>
#include <QHeaderView>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "tests/support/fake_grids.h"
#include "tests/support/ui_test_support.h"
#include "ui/grid/grid_fitting.h"

using namespace uainflect;
using namespace uainflect::test;

// QTest columns hold their values as QVariant, which needs these types declared as metatypes. The
// macro has to stand outside any namespace, hence the full names.
Q_DECLARE_METATYPE(uainflect::column_widths)
Q_DECLARE_METATYPE(uainflect::test::grid)

namespace {

// Tables as the dictionary serves them beyond the fake's three: a personal pronoun, and a verb with the
// longest labels its full table has.
grid pronoun_grid() {
    // Each row has five cells, one for each grid column, with empty strings where there is no
    // form. The test expects no drawing for those and lets a neighbour's text spread over them.
    return {{"", "однина（単数）", "", "", ""},
            {"називний（主格）", "я", "", "", ""},
            {"родовий（生格）", "мене́", "", "", ""},
            {"давальний（与格）", "мені́", "", "", ""},
            {"знахідний（対格）", "мене́", "", "", ""},
            {"орудний（造格）", "мно́ю", "", "", ""},
            {"місцевий（前置格）", "на/у мені́", "", "", ""}};
}

// The long labels of the first column mostly have a form right beside them, so they can't spread
// sideways and must fit their own column. The heading of the present tense stands alone in its row
// and may run over the empty cells.
grid long_verb_grid() {
    return {{"Інфінітив（不定形）", "чита́ти", "", "", ""},
            {"ТЕПЕРІШНІЙ ЧАС（現在）", "", "", "", ""},
            {"", "однина（単数）", "множина（複数）", "", ""},
            {"1 особа（1人称）", "чита́ю", "чита́ємо", "", ""},
            {"Наказовий спосіб（命令形）", "чита́й", "чита́ймо", "чита́йте", ""},
            {"Активний дієприкметник（能動形動詞）", "чита́ючий", "", "", ""},
            {"Пасивний дієприкметник（被動形動詞）", "чи́таний", "", "", ""},
            {"Безособова форма（被動形動詞無人称（中性）形）", "чи́тано", "", "", ""},
            {"Дієприслівник（副動詞）", "чита́ючи", "чита́вши", "", ""}};
}

// Lets share_width check that the columns add up to the room exactly, with no pixel lost or gained
// by rounding.
int total(const column_widths& widths) {
    int sum = 0;
    for (const int w : widths) sum += w;
    return sum;
}

}  // namespace

// Checks the fitting at two levels: share_width as plain arithmetic on needs and room, then the
// drawn cells and the header of a real window. Each window test builds its own window and appends
// rows straight to the tree, without running a lookup, so no state passes between tests.
class grid_fitting_test : public QObject {
    Q_OBJECT

  private slots:
    void share_width_data() {
        QTest::addColumn<column_widths>("needs");
        QTest::addColumn<int>("room");
        QTest::addColumn<column_widths>("widths");
        QTest::newRow("no needs: equal columns")
            << column_widths{} << 900 << column_widths{180, 180, 180, 180, 180};
        // 902 = 5 * 180 + 2, and the two spare pixels go to the first two columns.
        QTest::newRow("rounding goes to the left")
            << column_widths{} << 902 << column_widths{181, 181, 180, 180, 180};
        // The equal share would be 180, too little for 212. That column gets its need, and the
        // other 688 px make 172 for each of the four, still above their needs of 120.
        QTest::newRow("a wide label takes from the empty columns")
            << column_widths{212, 120, 120, 0, 0} << 900 << column_widths{212, 172, 172, 172, 172};
        // 400 and 300 are both above the share of 180 and take 700. The 200 left over is split in
        // three as 67, 67 and 66, which covers the need of 40.
        QTest::newRow("needs above the share are met exactly")
            << column_widths{400, 300, 40, 0, 0} << 900 << column_widths{400, 300, 67, 67, 66};
        // The needs add up to 880. The three narrow columns keep 100 + 40 + 40 = 180, and the
        // remaining 420 gives the two wide ones 210 each.
        QTest::newRow("too little room: the widest share what the narrow leave")
            << column_widths{400, 300, 100, 40, 40} << 600 << column_widths{210, 210, 100, 40, 40};
        // Three empty columns at 40 take 120, which leaves 480 for the two others, 240 each.
        QTest::newRow("empty columns keep the least width")
            << column_widths{500, 500, 0, 0, 0} << 600 << column_widths{240, 240, 40, 40, 40};
        // Five least widths need 200, more than the 150 there is, so the needs are ignored and
        // each column gets 30.
        QTest::newRow("narrower than the least widths: equal columns")
            << column_widths{500, 0, 0, 0, 0} << 150 << column_widths{30, 30, 30, 30, 30};
    }
    void share_width() {
        QFETCH(column_widths, needs);
        QFETCH(int, room);
        QFETCH(column_widths, widths);
        // The qualified name is required: inside the class, share_width alone means this test
        // slot. The last argument is the least width of a column, which the expected rows count
        // on.
        const column_widths shared = uainflect::share_width(needs, room, 40);
        QCOMPARE(shared, widths);
        QCOMPARE(total(shared), room);
    }

    void widening_goes_first_to_the_columns_that_do_not_fit() {
        const column_widths needs{400, 300, 100, 40, 40};
        const column_widths narrow = uainflect::share_width(needs, 600, 40);
        const column_widths wider = uainflect::share_width(needs, 700, 40);
        // By the same sharing, the two wide columns have 210 each at 600 and (700 - 180) / 2 = 260
        // each at 700. Both are still short of their needs, so they take all of the extra 100.
        QCOMPARE(wider[0] - narrow[0] + wider[1] - narrow[1], 100);
        // Once all fit, every column takes a share of more.
        const column_widths fitting = uainflect::share_width(needs, 1000, 40);
        const column_widths widest = uainflect::share_width(needs, 1500, 40);
        // Only >= is asked here, since a column whose need is above the share stays at that need:
        // 400 and 300 hold at both widths, while the last column grows from 100 to 266.
        for (int c = 0; c < GRID_COLUMNS; ++c) QVERIFY(widest[c] >= fitting[c]);
        QVERIFY(widest[4] > fitting[4]);
    }

    void every_text_shows_whole_data() {
        QTest::addColumn<grid>("table");
        QTest::addColumn<qreal>("widening");
        const std::vector<std::pair<const char*, grid>> tables{{"noun", noun_grid_of_the_fake()},
                                                               {"adjective", adjective_grid_of_the_fake()},
                                                               {"verb", verb_grid_of_the_fake()},
                                                               {"pronoun", pronoun_grid()},
                                                               {"full verb", long_verb_grid()}};
        for (const auto& [name, table] : tables) {
            QTest::addRow("%s at the start size", name) << table << 1.0;
            QTest::addRow("%s 1.5 times as wide", name) << table << 1.5;
            QTest::addRow("%s twice as wide", name) << table << 2.0;
        }
        // Far more rows than are measured at once: the widest texts come last, in the slices measured
        // between the events.
        grid long_table;
        // These rows have short texts, so widths worked out from them alone would be too narrow
        // for the verb labels that follow. The fitting has to take in the late rows as well.
        for (int r = 0; r < 300; ++r)
            long_table.push_back({QStringLiteral("форма %1").arg(r), "a", "", "", ""});
        for (const auto& row : long_verb_grid()) long_table.push_back(row);
        QTest::addRow("full verb below 300 rows") << long_table << 1.0;
    }
    void every_text_shows_whole() {
        QFETCH(grid, table);
        QFETCH(qreal, widening);
        main_window window(fake_service{}.fetcher());
        const QSize start = window.size();
        // Resized before it is shown, so the window is first laid out at the tested width. The
        // height stays as it was.
        window.resize(static_cast<int>(start.width() * widening), start.height());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        inflection_grid& tree = *window.tree;
        for (const auto& cells : table) {
            display_row row;
            for (const QString& cell : cells) row.push_back(cell.toStdString());
            tree.append_row(row);
        }
        QCoreApplication::processEvents();
        // Rows are measured in slices between events, so the event loop must run until the fitting
        // is done; checks made earlier would see widths that may still change.
        QTRY_VERIFY(!tree.is_fitting());
        QWidget* viewport = tree.viewport();
        // Wide enough for the rows without scrolling sideways.
        int columns = 0;
        for (int c = 0; c < GRID_COLUMNS; ++c) columns += tree.columnWidth(c);
        // A smaller sum would leave a gap at the right, a larger one would make the view scroll.
        QCOMPARE(columns, viewport->width());

        for (int r = 0; r < static_cast<int>(table.size()); ++r) {
            for (int c = 0; c < GRID_COLUMNS; ++c) {
                const QModelIndex index = tree.model()->index(r, c);
                const std::optional<inflection_grid::cell_drawing> drawing = tree.drawing_of(index);
                const QString& text = table[r][c];
                // Holds both ways: a cell with text must have a drawing, and an empty cell must
                // have none.
                QCOMPARE(drawing.has_value(), !text.isEmpty());
                if (!drawing) continue;
                const QString where = QStringLiteral("row %1, column %2: %3").arg(r).arg(c).arg(text);
                QVERIFY2(drawing->whole, qPrintable(where));
                QVERIFY2(drawing->font.pointSizeF() >= FLOOR_POINTS, qPrintable(where));
                // A text may be broken into lines at its spaces, and joining the lines doesn't
                // bring those back. Comparing without spaces still catches a letter that was
                // dropped, repeated or replaced by an ellipsis.
                QCOMPARE(QString(drawing->lines.join(QString())).remove(' '), QString(text).remove(' '));
                // Measured with the drawing's own font, which may differ from cell to cell, and
                // for the viewport it is painted on, so the resolution matches.
                const QFontMetricsF metrics(drawing->font, viewport);
                QVERIFY2(drawing->lines.size() * metrics.height() <= drawing->rect.height(),
                         qPrintable(where));
                for (const QString& line : drawing->lines)
                    QVERIFY2(metrics.horizontalAdvance(line) <= drawing->rect.width(),
                             qPrintable(where + QStringLiteral(": %1 px in %2")
                                                    .arg(metrics.horizontalAdvance(line))
                                                    .arg(drawing->rect.width())));
                // Over its own cell and empty ones only, and inside the view.
                QVERIFY2(drawing->rect.left() >= 0 && drawing->rect.right() < viewport->width(),
                         qPrintable(where));
                for (int other = 0; other < GRID_COLUMNS; ++other) {
                    // Only other cells with text matter. A heading alone in its row has none to
                    // avoid, while a label must stay clear of the form beside it.
                    if (other == c || table[r][other].isEmpty()) continue;
                    QVERIFY2(!drawing->rect.intersects(tree.visualRect(tree.model()->index(r, other))),
                             qPrintable(where));
                }
            }
        }
    }

    void columns_start_at_180_px_and_rows_at_36() {
        main_window window(fake_service{}.fetcher());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Five columns of 180 fill a viewport of 900 px, so this also pins the window's start
        // width.
        for (int c = 0; c < GRID_COLUMNS; ++c) QCOMPARE(window.tree->columnWidth(c), 180);
        window.tree->append_row({"називний（主格）", "вода́"});
        QCOMPARE(window.tree->visualRect(window.tree->model()->index(0, 0)).height(), 36);
        // Cleared, the grid goes back to equal columns.
        window.tree->clear();
        for (int c = 0; c < GRID_COLUMNS; ++c) QCOMPARE(window.tree->columnWidth(c), 180);
    }

    void a_dragged_divider_keeps_its_place_until_the_next_table() {
        main_window window(fake_service{}.fetcher());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        inflection_grid& tree = *window.tree;
        tree.append_row({"називний（主格）", "вода́", "во́ди"});
        QHeaderView* strip = tree.header();
        const int before = tree.columnWidth(0);
        // The left edge of section 1 is the divider between the first two columns, and half the
        // header's height keeps the pointer well inside the strip.
        const QPoint divider(strip->sectionViewportPosition(1), strip->height() / 2);
        // The mouse events go to the header's viewport, because a header view is a scroll area and
        // takes its mouse input there.
        QTest::mousePress(strip->viewport(), Qt::LeftButton, Qt::NoModifier, divider);
        QTest::mouseMove(strip->viewport(), divider + QPoint(60, 0));
        QTest::mouseRelease(strip->viewport(), Qt::LeftButton, Qt::NoModifier, divider + QPoint(60, 0));
        QCOMPARE(tree.columnWidth(0), before + 60);
        // Neither a new row nor a wider window undoes it; the next table is fitted afresh.
        tree.append_row({"родовий（生格）", "води́", "вод"});
        window.resize(window.width() + 200, window.height());
        // A resize may reach the tree only through the event loop, so this waits until the
        // viewport spans the tree before the column is checked again.
        QTRY_COMPARE(tree.viewport()->width(), window.tree->width());
        QCOMPARE(tree.columnWidth(0), before + 60);
        tree.clear();
        // Equal columns may differ by one pixel when the width doesn't divide by five, as 902
        // gives 181 and 180.
        for (int c = 1; c < GRID_COLUMNS; ++c)
            QVERIFY(std::abs(tree.columnWidth(c) - tree.columnWidth(0)) <= 1);
        // The header's length is the sum of its sections, so the dragged width is gone and the
        // columns fill the view again.
        QCOMPARE(strip->length(), tree.viewport()->width());
    }
};

QTEST_MAIN(grid_fitting_test)
#include "test_grid_fitting.moc"

// Readable for a learner: the toggle's contrast under light and dark palettes and styles, the stress
// mark drawn in cells, the status line and tooltips, and a top bar that stays whole in a narrow window.
#include <QHash>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QToolTip>
#include <cmath>
#include <memory>

#include "tests/support/ui_test_support.h"
#include "ui/grid/form_mark.h"
#include "ui/grid/readable_ink.h"

using namespace uainflect;
using namespace uainflect::test;

namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor& colour) {
    // Undoes the sRGB gamma: redF() and its like give 0 to 1, and the part up to 0.03928 is
    // linear, the rest a power curve. 0x90 is 0.565 and becomes about 0.279.
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white 1.
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// The order of the arguments does not matter: the lighter one is always divided by the darker.
// Equal colours give 1, and black against white gives 1.05 / 0.05 = 21.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A palette as dark desktop schemes give it: light text on dark surfaces.
QPalette dark_palette() {
    // setColor without a colour group fills the active, inactive and disabled groups alike, so an
    // inactive window gets the same Highlight as an active one.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::ToolTipBase, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ToolTipText, Qt::white);
    return dark;
}

/// The colour most pixels of `image` have: a cell's background, whatever its edges and focus frame.
QColor most_common(const QImage& image) {
    // Counts each exact pixel value, then takes the largest count. Antialiased edges scatter over
    // many values with few pixels each, so they do not outvote a flat fill. On a tie the entry the
    // hash happens to visit first wins.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    QRgb best = 0;
    // Below any real count, so the first entry is always taken; an image without pixels leaves
    // best at 0, which comes back as black.
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    // fromRgb drops the alpha and returns an opaque colour, which compares equal to a palette
    // colour of the same red, green and blue.
    return QColor::fromRgb(best);
}

/// The box around the pixels of `image` that differ from its corner pixel (the background).
QRect ink_of(const QImage& image) {
    // Relies on the top left pixel being background. With a frame there, the whole inside would
    // count as ink, so a caller has to cut frames off first.
    const QRgb background = image.pixel(0, 0);
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) ink |= QRect(x, y, 1, 1);
    // The box starts null and grows by one pixel at a time; a picture of one colour returns it
    // still null, which isEmpty() reports.
    return ink;
}

}  // namespace

// Qt Test runs a slot named with _data before its namesake and then runs the namesake once per
// row. The tests judge rendered pixels: they grab a widget into an image and measure it there.
// Style and palette belong to the whole application, so the tests that set a palette put the
// standard one back at their end.
class readability_test : public QObject {
    Q_OBJECT

  private:
    /// Checks that `with` (drawn with the stress mark) differs from `without` by a mark above the letters
    /// and within their width: not omitted, not clipped away, not set beside the letter.
    static void check_stress_mark(QImage without, QImage with, const char* where, int frame = 0) {
        // A tooltip's frame is no ink.
        without = without.copy(without.rect().adjusted(frame, frame, -frame, -frame));
        // Both pictures lose the same border, so a pixel keeps the same coordinates in each.
        with = with.copy(with.rect().adjusted(frame, frame, -frame, -frame));
        // The loop over the differences reads both pictures at the same x and y, so they must be
        // of one size. A failed check here returns from this helper only, but the test still
        // counts as failed.
        QCOMPARE(with.size(), without.size());
        // Equal pictures mean that the mark was not drawn at all; they would also leave the box of
        // differences below without any columns.
        QVERIFY2(with != without, where);
        const QRect plain = ink_of(without);
        const QRect marked = ink_of(with);
        QVERIFY2(!plain.isEmpty(), where);
        // A mark set beside its letter would widen the line by its own width; two pixels are
        // allowed for antialiasing.
        QVERIFY2(std::abs(marked.width() - plain.width()) <= 2, where);
        // Where the two differ: the mark, over letters of the plain text and higher than their top.
        QRect mark;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y)) mark |= QRect(x, y, 1, 1);
        // The height of the picture stands for "no letter found". Only the columns under the mark
        // are searched, so taller characters elsewhere, such as the Japanese words before the form
        // on the status line, do not raise the top that the mark is measured against.
        int letters_top = without.height();
        const QRgb background = without.pixel(0, 0);
        for (int y = 0; y < without.height(); ++y)
            for (int x = mark.left(); x <= mark.right(); ++x)
                if (without.pixel(x, y) != background) letters_top = std::min(letters_top, y);
        // Fails when no letter lies in the mark's columns, that is, when the mark stands over
        // empty background.
        QVERIFY2(letters_top < without.height(), where);
        // y grows downwards, so a smaller top is higher up.
        QVERIFY2(mark.top() < letters_top, where);
    }

  private slots:
    // Three styles, two palettes and two states make 12 rows. An empty style name stands for the
    // one the application started with.
    void toggle_text_contrast_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("on");
        for (const QString& style : {QString(), QStringLiteral("Fusion"), QStringLiteral("Windows")})
            for (const bool dark : {false, true})
                for (const bool on : {false, true})
                    QTest::addRow("%s, %s palette, %s", style.isEmpty() ? "default style" : qPrintable(style),
                                  dark ? "dark" : "light", on ? "ON" : "OFF")
                        << style << dark << on;
    }
    void toggle_text_contrast() {
        QFETCH(QString, style);
        QFETCH(bool, dark);
        QFETCH(bool, on);
        // A static local is set once, on the first row, before setStyle below replaces the style.
        // Later rows need that stored name, because style() then reports whatever the previous row
        // set.
        static const QString default_style = QApplication::style()->name();
        // The style goes first because the light rows take their palette from standardPalette() of
        // the style now in force. QApplication takes ownership of the created style.
        QApplication::setStyle(QStyleFactory::create(style.isEmpty() ? default_style : style));
        QApplication::setPalette(dark ? dark_palette() : QApplication::style()->standardPalette());
        fake_service service;
        main_window window(service.fetcher());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (on) window.toggle_clipboard();
        QCOMPARE(window.btn_clipboard->isChecked(), on);
        const QImage image = window.btn_clipboard->grab().toImage();
        // Four pixels in from the left at half height lies inside the frame and before the text;
        // the comparison below confirms that the fill was hit.
        const QColor background = image.pixelColor(4, image.height() / 2);
        // These fills are the same under both palettes, so the text cannot simply follow the
        // palette: the dark palette's white would reach only about 1.5:1 on the grey and 1.4:1 on
        // the green.
        QCOMPARE(background, on ? QColor(0x90, 0xEE, 0x90) : QColor(0xD3, 0xD3, 0xD3));
        // The text's colour is the one inside the frame that stands out most from the background.
        double best = 1;
        // The three outermost pixels are left out, since a dark frame would otherwise pass for
        // readable text. Antialiased pixels lie between text and background, so the maximum comes
        // from the core of a stroke.
        for (int y = 3; y < image.height() - 3; ++y)
            for (int x = 3; x < image.width() - 3; ++x)
                best = std::max(best, contrast(image.pixelColor(x, y), background));
        qInfo("contrast %.2f:1", best);
        // 4.5:1 is WCAG's AA minimum for text of normal size.
        QVERIFY2(best >= 4.5, qPrintable(QString::number(best)));
        // The rest of the window takes the palette's colours.
        QCOMPARE(window.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
        // Guards against the toggle's own colours spreading: the grid must still use the
        // application's text colour.
        QCOMPARE(window.tree->palette().color(QPalette::Text), QApplication::palette().color(QPalette::Text));
        // Later tests that set no palette of their own would otherwise draw with the dark one.
        QApplication::setPalette(QApplication::style()->standardPalette());
    }

    void selected_cells_are_readable_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("active");
        for (const QString& style : {QString(), QStringLiteral("Fusion"), QStringLiteral("Windows")})
            for (const bool dark : {false, true})
                for (const bool active : {true, false})
                    QTest::addRow("%s, %s palette, %s window",
                                  style.isEmpty() ? "default style" : qPrintable(style),
                                  dark ? "dark" : "light", active ? "active" : "inactive")
                        << style << dark << active;
    }
    void selected_cells_are_readable() {
        QFETCH(QString, style);
        QFETCH(bool, dark);
        QFETCH(bool, active);
        static const QString default_style = QApplication::style()->name();
        QApplication::setStyle(QStyleFactory::create(style.isEmpty() ? default_style : style));
        QApplication::setPalette(dark ? dark_palette() : QApplication::style()->standardPalette());
        main_window window(fake_service{}.fetcher());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        inflection_grid& tree = *window.tree;
        // A section label alone in its row, drawn over the empty cells beside it, and a plain cell.
        tree.append_row({"МИНУЛИЙ ЧАС（過去）"});
        tree.append_row({"чол. р.（男性）", "чита́в"});
        QCoreApplication::processEvents();
        // Joins the rectangles of the first and last columns, so the picture takes in the whole
        // row and a label that runs over its neighbours is not cut at its own column.
        const auto row_image = [&](int row) {
            const QRect first = tree.visualRect(tree.model()->index(row, 0));
            const QRect last = tree.visualRect(tree.model()->index(row, GRID_COLUMNS - 1));
            return tree.viewport()->grab(first | last).toImage();
        };
        // Must be taken before selectAll(), as the reference for the label's width.
        const QImage label_unselected = row_image(0);
        tree.selectAll();
        if (active) {
            window.activateWindow();
            // Activation is asynchronous, and a selection may be drawn in other colours until the
            // window has become active.
            QVERIFY(QTest::qWaitForWindowActive(&window));
        }
        QCoreApplication::processEvents();
        const QRect cell = tree.visualRect(tree.model()->index(1, 1));
        const QImage image = tree.viewport()->grab(cell).toImage();
        // Measured from the picture and not read from the palette, since a style may paint a
        // selection in a shade of its own.
        const QColor background = most_common(image);
        double best = 1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                best = std::max(best, contrast(image.pixelColor(x, y), background));
        qInfo("selected cell: contrast %.2f:1 on %s", best, qPrintable(background.name()));
        QVERIFY2(best >= 4.5, qPrintable(QString::number(best)));
        // The label keeps its whole width across the selected empty cells.
        const QImage label_selected = row_image(0);
        // Distance between the outermost pixels that reach 3:1 against the row's main colour, so
        // faint borders and shading do not count. Without any such pixel the result is negative: a
        // row 200 wide gives -1 - 200 = -201, which the check on plain_width rejects.
        const auto ink_width = [](const QImage& row) {
            const QColor ground = most_common(row);
            int left = row.width(), right = -1;
            for (int y = 0; y < row.height(); ++y)
                for (int x = 0; x < row.width(); ++x)
                    if (contrast(row.pixelColor(x, y), ground) >= 3) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            return right - left;
        };
        const int plain_width = ink_width(label_unselected);
        // Proves that the label really spills out of its column; a label that fitted would make
        // the comparison below meaningless.
        QVERIFY(plain_width > tree.columnWidth(0));
        QVERIFY2(std::abs(ink_width(label_selected) - plain_width) <= 2,
                 qPrintable(QStringLiteral("%1 against %2").arg(ink_width(label_selected)).arg(plain_width)));
        QApplication::setPalette(QApplication::style()->standardPalette());
    }

    void marked_cells_are_readable_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("selected");
        for (const QString& style : {QString(), QStringLiteral("Fusion"), QStringLiteral("Windows")})
            for (const bool dark : {false, true})
                for (const bool selected : {false, true})
                    QTest::addRow("%s, %s palette, %s", style.isEmpty() ? "default style" : qPrintable(style),
                                  dark ? "dark" : "light", selected ? "selected" : "not selected")
                        << style << dark << selected;
    }
    void marked_cells_are_readable() {
        QFETCH(QString, style);
        QFETCH(bool, dark);
        QFETCH(bool, selected);
        static const QString default_style = QApplication::style()->name();
        QApplication::setStyle(QStyleFactory::create(style.isEmpty() ? default_style : style));
        QApplication::setPalette(dark ? dark_palette() : QApplication::style()->standardPalette());
        main_window window(fake_service{}.fetcher());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        inflection_grid& tree = *window.tree;
        tree.append_row({"давальний（与格）", "воді́", "во́дам"});
        // Places are row, then column, both from 0: this marks воді́ and leaves во́дам in column 2
        // as the unmarked neighbour.
        tree.set_marked_cells({{0, 1}}, QStringLiteral("探している形: воді"));
        if (selected) tree.selectAll();
        const QColor mark = form_mark_background(tree.palette(), QPalette::Active);
        const QColor base = tree.palette().color(QPalette::Active, QPalette::Base);
        const QColor highlight = tree.palette().color(QPalette::Active, QPalette::Highlight);
        // The checks below tell the cell's states apart by colour alone, so the three must differ.
        QVERIFY(mark != base && mark != highlight);
        // At the start size and two steps larger.
        for (int zoom = 0; zoom < 2; ++zoom) {
            QCoreApplication::processEvents();
            // Asks for the cell's rectangle on every call, because zooming changes it.
            const auto grab = [&](int column) {
                return tree.viewport()->grab(tree.visualRect(tree.model()->index(0, column))).toImage();
            };
            const QImage image = grab(1);
            const QColor ground = most_common(image);
            double best = 1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    best = std::max(best, contrast(image.pixelColor(x, y), ground));
            qInfo("marked cell: contrast %.2f:1 on %s", best, qPrintable(ground.name()));
            QVERIFY2(best >= 4.5, qPrintable(QString::number(best)));
            if (selected) {
                // The selection fills it, and the mark stays as a frame inside the cell's edges.
                QVERIFY(ground != mark);
                // One pixel in from the left edge; the next two lines do the same for the right
                // and top. In a cell 100 wide the columns are 0 to 99, so width - 2 is 98.
                QCOMPARE(image.pixelColor(1, image.height() / 2), mark);
                QCOMPARE(image.pixelColor(image.width() - 2, image.height() / 2), mark);
                QCOMPARE(image.pixelColor(image.width() / 2, 1), mark);
            } else {
                QCOMPARE(ground, mark);
            }
            // The cell beside it is not marked.
            QVERIFY(most_common(grab(2)) != mark);
            // The line above would notice a fill, this one a frame drawn around the neighbour,
            // which covers too few pixels to be the most common colour.
            QVERIFY(grab(2).pixelColor(1, grab(2).height() / 2) != mark);
            tree.zoom_by(2);
        }
        QApplication::setPalette(QApplication::style()->standardPalette());
    }

    void readable_ink_reaches_the_contrast_data() {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("preferred");
        QTest::addColumn<QColor>("ink");
        // White on this blue gives about 3.7:1 and black about 5.7:1.
        QTest::newRow("Fusion's light highlight: white falls short, black is taken")
            << QColor(0x30, 0x8c, 0xc6) << QColor(Qt::white) << QColor(Qt::black);
        // White reaches about 12:1 here, so the preferred colour is kept.
        QTest::newRow("a dark highlight keeps its white")
            << QColor(0x2a, 0x2a, 0x80) << QColor(Qt::white) << QColor(Qt::white);
        QTest::newRow("a pale highlight keeps its black")
            << QColor(0xcc, 0xe8, 0xff) << QColor(Qt::black) << QColor(Qt::black);
        // The preferred grey is barely 1.2:1 from the background. White would give about 4.54:1
        // and black about 4.62:1, so a small error in the luminance could flip the choice.
        QTest::newRow("mid grey, the worst case: black by a little")
            << QColor(0x76, 0x76, 0x76) << QColor(0x80, 0x80, 0x80) << QColor(Qt::black);
        QTest::newRow("yellow on yellow")
            << QColor(Qt::yellow) << QColor(0xff, 0xff, 0x80) << QColor(Qt::black);
    }
    void readable_ink_reaches_the_contrast() {
        QFETCH(QColor, background);
        QFETCH(QColor, preferred);
        QFETCH(QColor, ink);
        QCOMPARE(readable_ink(background, preferred), ink);
        QVERIFY(contrast_ratio(readable_ink(background, preferred), background) >= READABLE_CONTRAST);
        // Checks the program's ratio against this file's separate calculation, with room only for
        // floating-point rounding.
        QVERIFY(std::abs(contrast_ratio(background, ink) - contrast(background, ink)) < 1e-9);
    }

    void stress_mark_shows_in_a_cell_data() {
        QTest::addColumn<bool>("marked");
        QTest::newRow("plain cell") << false;
        QTest::newRow("cell marked as the form looked for") << true;
    }
    void stress_mark_shows_in_a_cell() {
        QFETCH(bool, marked);
        main_window window(fake_service{}.fetcher());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        std::vector<QImage> images;
        // The plain form comes first, so images[0] is the picture without the mark and images[1]
        // the one with it, as check_stress_mark expects.
        for (const std::string& form : {std::string("вода"), std::string("вода́")}) {
            // Emptied each time so that the new form is again in row 0, where the mark and the
            // picture look for it.
            window.tree->clear();
            window.tree->append_row({"називний（主格）", form});
            if (marked) window.tree->set_marked_cells({{0, 1}}, QStringLiteral("探している形: вода"));
            QCoreApplication::processEvents();
            const QRect cell = window.tree->visualRect(window.tree->model()->index(0, 1));
            images.push_back(window.tree->viewport()->grab(cell).toImage());
        }
        check_stress_mark(images[0], images[1], "cell");
    }

    void stress_mark_shows_in_the_status_line() {
        main_window window(fake_service{}.fetcher());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        std::vector<QImage> images;
        for (const QString& form : {QStringLiteral("вода"), QStringLiteral("вода\u0301")}) {
            // The same words precede both forms, so the stress mark is the only difference in the
            // text.
            window.status->setText(QStringLiteral("コピーしました: ") + form);
            images.push_back(window.status->grab().toImage());
        }
        check_stress_mark(images[0], images[1], "status line");
    }

    void stress_mark_shows_in_a_tooltip() {
        main_window window(fake_service{}.fetcher());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        std::vector<QImage> images;
        for (const std::string& form : {std::string("вода"), std::string("вода́")}) {
            QToolTip::hideText();
            // A tooltip hides with a delay. If the first one were still up, the wait for
            // visibility below would succeed at once on the old tip.
            QTRY_VERIFY(!QToolTip::isVisible());
            window.tree->clear();
            window.tree->append_row({"називний（主格）", form});
            QCoreApplication::processEvents();
            // The help event the view gets when the pointer rests on the cell.
            const QPoint at = window.tree->visualRect(window.tree->model()->index(0, 1)).center();
            QHelpEvent help(QEvent::ToolTip, at, window.tree->viewport()->mapToGlobal(at));
            // sendEvent delivers the event directly, so the test need not move the pointer or wait
            // out the hover delay.
            QApplication::sendEvent(window.tree->viewport(), &help);
            QTRY_VERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text().contains(QString::fromStdString(form)), true);
            QWidget* tip = nullptr;
            // QToolTip gives no access to its widget, so it is found among the top-level windows
            // by the name of Qt's internal class.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->inherits("QTipLabel") && top->isVisible()) tip = top;
            QVERIFY(tip != nullptr);
            images.push_back(tip->grab().toImage());
        }
        // Two pixels are cut from each side; otherwise the corner pixel that ink_of takes for
        // background would belong to the tip's frame.
        check_stress_mark(images[0], images[1], "tooltip", 2);
        QToolTip::hideText();
    }

    // The window's fixed texts skip the fonts' shaping; whatever a control shows must still look
    // exactly as a fully shaped text would, the user's own texts with their stress marks included.
    void texts_look_as_shaped_data() {
        // An empty text leaves the control with the one the window gave it.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::newRow("word label") << "label" << QString();
        QTest::newRow("fetch button") << "fetch" << QString();
        QTest::newRow("fetch button as stop") << "fetch" << QStringLiteral("中止");
        QTest::newRow("clipboard toggle OFF") << "toggle" << QString();
        QTest::newRow("clipboard toggle ON") << "toggle" << QStringLiteral("クリップボード：ON");
        // AV is a usual kerning pair and ffi a usual ligature, so text drawn without shaping would
        // show a difference here.
        QTest::newRow("word field, stressed word") << "field" << QStringLiteral("вода\u0301 AV ffi");
        QTest::newRow("status line, stressed word")
            << "status" << QStringLiteral("コピーしました: вода\u0301");
    }
    void texts_look_as_shaped() {
        QFETCH(QString, control);
        QFETCH(QString, text);
        main_window window(fake_service{}.fetcher());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // An unknown name yields a null pointer, which the check below catches.
        const QHash<QString, QWidget*> controls{{"label", window.top->findChild<QLabel*>()},
                                                {"fetch", window.btn_fetch},
                                                {"toggle", window.btn_clipboard},
                                                {"field", window.entry},
                                                {"status", window.status}};
        QWidget* widget = controls.value(control);
        QVERIFY(widget != nullptr);
        // Labels, buttons and line edits all show their "text" property.
        if (!text.isEmpty()) QVERIFY(widget->setProperty("text", text));
        window.entry->clearFocus();  // no blinking caret between the two pictures
        const QImage own = widget->grab().toImage();
        // A copy of the control's own font with only the style strategy reset, so family and size
        // stay equal and any difference comes from the strategy.
        QFont shaped = widget->font();
        shaped.setStyleStrategy(QFont::PreferDefault);
        widget->setFont(shaped);
        const QImage with_shaping = widget->grab().toImage();
        QVERIFY(!own.isNull());
        QCOMPARE(own.size(), with_shaping.size());
        // No tolerance: one differing pixel fails.
        QVERIFY2(own == with_shaping, qPrintable(control));
    }

    void top_bar_stays_whole_data() {
        QTest::addColumn<int>("width");
        // A width of 0 means that the window is not resized.
        QTest::newRow("start size") << 0;
        QTest::newRow("tiled at 640 px") << 640;
    }
    void top_bar_stays_whole() {
        QFETCH(int, width);
        main_window window(fake_service{}.fetcher());
        if (width > 0) window.resize(width, window.height());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The wait also shows that 640 is possible at all: a larger minimum width of the window
        // would keep it from being reached.
        if (width > 0) QTRY_COMPARE(window.width(), width);
        QTRY_VERIFY(window.top->geometry().bottom() < window.tree->geometry().top());
        const QList<QWidget*> controls{window.top->findChild<QLabel*>(), window.entry, window.btn_fetch,
                                       window.btn_clipboard};
        for (QWidget* control : controls) {
            QVERIFY(control != nullptr);
            const QRect place = control->geometry();
            QVERIFY2(window.top->rect().contains(place), control->metaObject()->className());
            // The size hint is what a control asks for to show its content, so a squeezed control
            // fails here even if it still lies inside the bar.
            QVERIFY2(place.width() >= control->sizeHint().width(), control->metaObject()->className());
            QVERIFY2(place.height() >= control->sizeHint().height(), control->metaObject()->className());
            for (QWidget* other : controls)
                if (other != control) QVERIFY(!place.intersects(other->geometry()));
        }
        // The texts inside them.
        for (QPushButton* button : {window.btn_fetch, window.btn_clipboard})
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) < button->width(),
                     qPrintable(button->text()));
        auto* label = window.top->findChild<QLabel*>();
        // Equal width is enough for the label, while the buttons above need their text strictly
        // narrower than themselves.
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        QVERIFY(window.entry->width() >= window.entry->sizeHint().width());
    }
};

// Creates a QApplication, which the widgets, styles and palettes here need, and runs the slots in
// the order they are declared.
QTEST_MAIN(readability_test)
#include "test_readability.moc"

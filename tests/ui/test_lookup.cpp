// The main window's look and the lookup command, against a recording fake of the dictionary.
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <memory>

#include "client/dictionary_client.h"
#include "tests/support/ui_test_support.h"

using namespace uainflect;
using namespace uainflect::test;

// Needed so that this type can be a column of a data-driven test: addColumn and QFETCH carry
// values through Qt's meta-type system.
Q_DECLARE_METATYPE(QMessageBox::Icon)

namespace {

// What the fake dictionary does in a data row. The value none has two uses: in dialogs it marks
// input that must not reach the service, while in the second-lookup test it falls into the default
// branch and stands for a normal new table.
enum class answer_kind { none, no_table, no_rows, fetch_failure, other_failure };
// Data rows name the widget by value instead of by pointer, because Qt Test runs the data
// functions before init has built the window.
enum class focus_target { word_field, fetch_button, clipboard_toggle, grid };

}  // namespace

// The macro specialises a Qt template, so it has to stand at global scope, after the unnamed
// namespace is closed.
Q_DECLARE_METATYPE(answer_kind)
Q_DECLARE_METATYPE(focus_target)

class lookup_test : public QObject {
    Q_OBJECT

  private:
    // Declared before the window, and so destroyed after it: the window is built on a fetcher
    // taken from this object.
    fake_service service;
    // Built anew by init and released by cleanup, so it is null outside a running test, the data
    // functions included.
    std::unique_ptr<main_window> window;

    // A failed QVERIFY here leaves only this helper. The failure is recorded, but the calling test
    // goes on to its next line.
    void show_window() {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // Puts the word in the field as given, runs one lookup and returns the dialogs seen meanwhile.
    // The closer has to exist before the lookup starts, since a modal dialog would otherwise wait
    // for a user; an empty result means that no dialog was seen.
    std::vector<shown_dialog> look_up(const QString& word) {
        window->entry->setText(word);
        dialog_closer closer;
        run_lookup(*window);
        return closer.seen;
    }
    QPixmap grab_toggle() { return window->btn_clipboard->grab(); }

  private slots:
    void init() {
        // Qt Test calls init before each test function and again before each data row, so calls
        // and answers recorded by one row don't leak into the next. The service is replaced first
        // because the window takes its fetcher from it.
        service = fake_service{};
        window = std::make_unique<main_window>(service.fetcher());
    }
    // Runs after failed tests too. Without it the old window would still be alive when the next
    // init overwrites the service it was built on.
    void cleanup() { window.reset(); }

    void window_starts_empty_with_its_texts_and_fonts() {
        show_window();
        QCOMPARE(window->windowTitle(), QStringLiteral("ウクライナ語変化表"));
        const auto labels = window->top->findChildren<QLabel*>();
        // The size check comes before front(): on a mismatch QCOMPARE returns from the test, so
        // the list is not read when empty.
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.front()->text(), QStringLiteral("単語:"));
        QCOMPARE(window->btn_fetch->text(), QStringLiteral("取得"));
        QCOMPARE(window->btn_clipboard->text(), QStringLiteral("クリップボード：OFF"));
        QVERIFY(window->entry->text().isEmpty());
        QCOMPARE(window->tree->topLevelItemCount(), 0);
        QVERIFY(window->status->text().isEmpty());
        QCOMPARE(window->status->textFormat(), Qt::PlainText);
        // Tests only the horizontal flag, as the alignment value may also hold a vertical one.
        QVERIFY(window->status->alignment() & Qt::AlignLeft);

        // Arial by name where it is installed, else the first of its metric twins that is.
        const QStringList installed = QFontDatabase::families();
        const QString arial = installed.contains(QStringLiteral("Arial")) ? QStringLiteral("Arial")
                              : installed.contains(QStringLiteral("Liberation Sans"))
                                  ? QStringLiteral("Liberation Sans")
                                  : QStringLiteral("Arimo");
        // The casts give the braced list a single element type; without them the loop could not
        // deduce it from three different pointer types.
        for (QWidget* w : {static_cast<QWidget*>(labels.front()), static_cast<QWidget*>(window->entry),
                           static_cast<QWidget*>(window->btn_fetch)}) {
            // This is the family the font asks for. What the system really matched is checked
            // separately below, through QFontInfo.
            QCOMPARE(w->font().family(), arial);
            QCOMPARE(w->font().pointSize(), 18);
            QCOMPARE(w->font().weight(), QFont::Bold);
        }
        QCOMPARE(window->btn_clipboard->font().pointSize(), 14);
        QCOMPARE(window->btn_clipboard->font().weight(), QFont::Normal);
        // Arial itself or its metric twin, never some unrelated family.
        const QString resolved = QFontInfo(window->entry->font()).family();
        QVERIFY2(resolved == QStringLiteral("Arial") || resolved == QStringLiteral("Liberation Sans"),
                 qPrintable(resolved));

        // The toggle's background is lightgray, D3D3D3, away from its border and text.
        const QImage toggle = grab_toggle().toImage();
        QCOMPARE(toggle.pixelColor(4, toggle.height() / 2), QColor(0xD3, 0xD3, 0xD3));
    }

    void word_field_is_twenty_average_characters_wide() {
        show_window();
        const int text_width = 20 * window->entry->fontMetrics().averageCharWidth();
        // The 30 px of slack leave room for the frame and margins around the text. With an average
        // character of 13 px, for example, widths from 260 to 290 pass.
        QVERIFY2(window->entry->width() >= text_width && window->entry->width() <= text_width + 30,
                 qPrintable(QString::number(window->entry->width())));
    }

    void full_word_field_refuses_characters_and_still_takes_editing_keys_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("expected");
        // The field starts exactly at its limit and holds only the letter a, so a typed b shows at
        // once whether it was refused or taken.
        const QString full(MAX_WORD_CHARS, QLatin1Char('a'));
        QTest::newRow("a letter") << QKeySequence(QStringLiteral("b")) << full;
        QTest::newRow("a capital") << QKeySequence(QStringLiteral("Shift+B")) << full;
        QTest::newRow("a space") << QKeySequence(Qt::Key_Space) << full;
        // Backspace frees one place and the letter fills it: the result is as long as before, with
        // b in place of the last a.
        QTest::newRow("Backspace, then a letter")
            << QKeySequence(QStringLiteral("Backspace, b")) << full.chopped(1) + QLatin1Char('b');
        QTest::newRow("select all, then a letter")
            << QKeySequence(QStringLiteral("Ctrl+A, b")) << QStringLiteral("b");
        // The expected text is the single letter, so the shortcut must also select the whole word,
        // not merely move the focus.
        QTest::newRow("back to the field (Ctrl+L), then a letter")
            << QKeySequence(QStringLiteral("Ctrl+L, b")) << QStringLiteral("b");
        // Selects everything only because the test first puts the cursor at the end of the text.
        QTest::newRow("Shift+Home, then a letter")
            << QKeySequence(QStringLiteral("Shift+Home, b")) << QStringLiteral("b");
    }
    void full_word_field_refuses_characters_and_still_takes_editing_keys() {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, expected);
        window->entry->setText(QString(MAX_WORD_CHARS, QLatin1Char('a')));
        show_window();
        window->activateWindow();
        // Key presses and shortcuts depend on the active window and the focus, and both may arrive
        // late from the window system, hence the retrying checks.
        QTRY_VERIFY(window->isActiveWindow());
        window->entry->setFocus();
        // Moves the cursor to the end without selecting. A selection left over here would let the
        // first letter replace it, and the refusal rows would fail.
        window->entry->end(false);
        QTRY_VERIFY(window->entry->hasFocus());
        // Sends the chords one at a time: a sequence such as Ctrl+L, b has a count of 2, so the
        // shortcut goes first and the letter follows.
        for (int i = 0; i < keys.count(); ++i) QTest::keySequence(window->entry, QKeySequence(keys[i]));
        QCOMPARE(window->entry->text(), expected);
    }

    void grid_has_five_stretching_columns_of_180_px_and_an_empty_header() {
        show_window();
        QTreeWidget* tree = window->tree;
        QCOMPARE(tree->columnCount(), 5);
        QVERIFY(!tree->rootIsDecorated());
        QCOMPARE(tree->frameShape(), QFrame::NoFrame);
        QVERIFY(!tree->header()->isHidden());
        for (int c = 0; c < 5; ++c) {
            QVERIFY(tree->headerItem()->text(c).isEmpty());
            QCOMPARE(tree->header()->sectionSize(c), 180);
        }
        // The strip is as high as the toolkit's own header makes it for the same empty titles.
        QTreeWidget stock;
        // A header's height follows from its font, so the comparison holds only if both trees use
        // the same one.
        stock.setFont(tree->font());
        stock.setColumnCount(5);
        stock.setHeaderLabels(QStringList(5, QString()));
        QCOMPARE(tree->header()->sizeHint().height(), stock.header()->sizeHint().height());
        QVERIFY(tree->header()->height() > 0);
        // The window opened at the size its contents ask for: fourteen rows fit below the header.
        QCOMPARE(window->size(), window->sizeHint());
        // Fourteen rows of 36 px make 504 px, the header not counted because the viewport lies
        // below it.
        QVERIFY(tree->viewport()->height() >= 14 * 36);

        // The scroll bar at the window's right edge, the status line under the grid, 8 px above the bottom.
        QCOMPARE(window->sb->geometry().right(), window->width() - 1);
        QVERIFY(window->status->geometry().top() >= tree->geometry().bottom() + 10);
        // With a window 600 px high the last row of the status line is 591, which leaves rows 592
        // to 599, the 8 px, free below it.
        QCOMPARE(window->status->geometry().bottom(), window->height() - 8 - 1);
        QCOMPARE(window->status->geometry().left(), 10);

        // The extra 100 px of height must all go to the grid, so the viewport is then expected to
        // have at least 604 px.
        window->resize(window->width() + 500, window->height() + 100);
        QTRY_VERIFY(tree->header()->sectionSize(0) > 180);
        QVERIFY(tree->viewport()->height() >= 14 * 36 + 100);
        // A width that five does not divide leaves pixels over: 1402 px gives three columns of 280
        // and two of 281, hence the tolerance of one.
        for (int c = 1; c < 5; ++c)
            QVERIFY(qAbs(tree->header()->sectionSize(c) - tree->header()->sectionSize(0)) <= 1);
        // The columns together fill the viewport exactly, with neither a gap at the right nor a
        // part that needs sideways scrolling.
        QCOMPARE(tree->header()->length(), tree->viewport()->width());
    }

    void rows_are_36_px_high_and_centred() {
        service.answer_with(verb_rows());
        show_window();
        QVERIFY(look_up(QStringLiteral("читати")).empty());
        for (int r = 0; r < window->tree->topLevelItemCount(); ++r) {
            QTreeWidgetItem* item = window->tree->topLevelItem(r);
            QCOMPARE(window->tree->visualItemRect(item).height(), 36);
            for (int c = 0; c < 5; ++c) QCOMPARE(item->textAlignment(c), int(Qt::AlignCenter));
            QVERIFY(!(item->flags() & Qt::ItemIsEditable));
        }
    }

    void dialogs_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<answer_kind>("answer");
        QTest::addColumn<QString>("description");
        // How many calls the service must have received: 0 where the input is refused beforehand,
        // 1 where the dialog reports on an answer.
        QTest::addColumn<int>("requests");
        QTest::addColumn<QMessageBox::Icon>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");

        const QString warn_title = QStringLiteral("入力エラー"),
                      warn = QStringLiteral("単語を入力してください。");
        QTest::newRow("empty word") << "" << answer_kind::none << "" << 0 << QMessageBox::Warning
                                    << warn_title << warn;
        // U+3000 is not an ASCII space, so this row holds only if trimming goes by Unicode white
        // space.
        QTest::newRow("ideographic spaces only") << QStringLiteral("\u3000\u3000") << answer_kind::none << ""
                                                 << 0 << QMessageBox::Warning << warn_title << warn;
        QTest::newRow("space and tab")
            << " \t" << answer_kind::none << "" << 0 << QMessageBox::Warning << warn_title << warn;
        // No table and a table without rows are different answers: an empty optional here, an
        // optional holding an empty vector in the next row. Each has its own message.
        QTest::newRow("no inflection table")
            << QStringLiteral("кіт") << answer_kind::no_table << "" << 1 << QMessageBox::Information
            << QStringLiteral("検索結果") << QStringLiteral("変化表が見つかりませんでした。");
        QTest::newRow("table without rows")
            << QStringLiteral("кіт") << answer_kind::no_rows << "" << 1 << QMessageBox::Information
            << QStringLiteral("検索結果") << QStringLiteral("変化表の行が取得できませんでした。");
        // Holds tags and an ampersand on purpose; a dialog that read its text as rich text would
        // show something else.
        const QString status_error = QStringLiteral(
            "503 Server Error: <b>Service</b> Unavailable for url: https://127.0.0.1/dictua/?a=1&b=2");
        QTest::newRow("http error with markup shown as text")
            << QStringLiteral("кіт") << answer_kind::fetch_failure << status_error << 1
            << QMessageBox::Critical << QStringLiteral("エラー")
            << QStringLiteral("取得に失敗しました: ") + status_error;
        // With nothing to append, the message is the bare prefix, including its trailing space.
        QTest::newRow("failure without description")
            << QStringLiteral("кіт") << answer_kind::fetch_failure << "" << 1 << QMessageBox::Critical
            << QStringLiteral("エラー") << QStringLiteral("取得に失敗しました: ");
        // An exception that is not a fetch_error must end in the same dialog and prefix instead of
        // escaping from the lookup.
        QTest::newRow("failure of another kind")
            << QStringLiteral("кіт") << answer_kind::other_failure << "vector::_M_range_check" << 1
            << QMessageBox::Critical << QStringLiteral("エラー")
            << QStringLiteral("取得に失敗しました: vector::_M_range_check");
    }
    void dialogs() {
        QFETCH(QString, word);
        QFETCH(answer_kind, answer);
        QFETCH(QString, description);
        QFETCH(int, requests);
        QFETCH(QMessageBox::Icon, icon);
        QFETCH(QString, title);
        QFETCH(QString, text);

        switch (answer) {
            // Blank input shares the no-table answer. Should the word reach the service after all,
            // the count of calls below would show it.
            case answer_kind::none:
            case answer_kind::no_table:
                service.answer_with(std::nullopt);
                break;
            case answer_kind::no_rows:
                service.answer_with(std::vector<table_row>{});
                break;
            case answer_kind::fetch_failure:
                service.fail_with(fetch_error(failure_kind::network, description.toStdString()));
                break;
            case answer_kind::other_failure:
                service.fail_with(std::out_of_range(description.toStdString()));
                break;
        }
        show_window();
        const auto dialogs = look_up(word);

        QCOMPARE(int(service.calls.size()), requests);
        QCOMPARE(dialogs.size(), std::size_t{1});
        const shown_dialog& d = dialogs.front();
        QCOMPARE(d.icon, icon);
        QCOMPARE(d.title, title);
        QCOMPARE(d.text, text);
        QCOMPARE(d.format, Qt::PlainText);
        // The format is checked on the box and on the label inside it, as the label is what draws
        // the text.
        QCOMPARE(d.label_format, Qt::PlainText);
        QCOMPARE(d.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // The busy cursor covers the wait for the service, not the dialog, and is gone afterwards.
        QVERIFY(!d.busy_cursor);
        // One entry is recorded per call, so for refused input the loop has nothing to check.
        for (bool busy : service.busy_during_call) QVERIFY(busy);
        // Override cursors form a stack in Qt; null means that each one set was also restored, on
        // the failure paths as well.
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(window->entry->text(), word);
        QVERIFY(window->status->text().isEmpty());
    }

    void word_is_trimmed_and_the_field_keeps_what_was_typed() {
        service.answer_with(noun_rows());
        show_window();
        // Mixes an ideographic space, a plain space, a tab and a no-break space around the word.
        // The service must get the bare word while the field keeps all of them.
        const QString typed = QStringLiteral("\u3000 книга\t\u00a0");
        QVERIFY(look_up(typed).empty());
        QCOMPARE(service.calls, std::vector<std::string>{"книга"});
        QCOMPARE(window->entry->text(), typed);
        QCOMPARE(service.busy_during_call, std::vector<bool>{true});
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void enter_runs_exactly_one_lookup_data() {
        QTest::addColumn<focus_target>("target");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        const std::pair<const char*, focus_target> targets[] = {
            {"word field", focus_target::word_field},
            {"fetch button", focus_target::fetch_button},
            {"clipboard toggle", focus_target::clipboard_toggle},
            {"grid", focus_target::grid}};
        for (const auto& [name, target] : targets) {
            // Return and the keypad's Enter are different key codes in Qt, and the latter comes
            // with a keypad modifier, so each of the four widgets gets two rows.
            QTest::addRow("Return in %s", name) << target << int(Qt::Key_Return) << int(Qt::NoModifier);
            QTest::addRow("keypad Enter in %s", name)
                << target << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        }
    }
    void enter_runs_exactly_one_lookup() {
        QFETCH(focus_target, target);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        service.answer_with(noun_rows());
        show_window();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        window->entry->setText(QStringLiteral("книга"));
        QWidget* focus = nullptr;
        switch (target) {
            case focus_target::word_field:
                focus = window->entry;
                break;
            case focus_target::fetch_button:
                focus = window->btn_fetch;
                break;
            case focus_target::clipboard_toggle:
                focus = window->btn_clipboard;
                break;
            case focus_target::grid:
                focus = window->tree;
                break;
        }
        focus->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(focus->hasFocus());

        dialog_closer closer;
        QTest::keyClick(focus, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // The key press may return while the lookup is still running, so the results are read only
        // once the window reports that it has finished.
        QVERIFY(wait_until([&] { return !window->is_looking_up(); }, std::chrono::seconds{10}));
        // Guards against double handling: on a focused button, Enter could both press the button
        // and start the window's own lookup, which would leave two calls here.
        QCOMPARE(service.calls, std::vector<std::string>{"книга"});
        QVERIFY(closer.seen.empty());
        QCOMPARE(grid_lines(*window->tree), as_lines(noun_grid()));
        // Matters most when the toggle has the focus: Enter there must start the lookup and not
        // switch the clipboard on.
        QVERIFY(!window->clipboard_on());
        QCOMPARE(window->btn_clipboard->text(), QStringLiteral("クリップボード：OFF"));
    }

    void enter_with_an_empty_word_shows_one_warning() {
        show_window();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        window->entry->setFocus(Qt::OtherFocusReason);
        dialog_closer closer;
        QTest::keyClick(window->entry, Qt::Key_Return);
        // There is no wait before this check, so the warning has to open and close within the key
        // press itself.
        QCOMPARE(closer.seen.size(), std::size_t{1});
        QCOMPARE(closer.seen.front().title, QStringLiteral("入力エラー"));
        QVERIFY(service.calls.empty());
    }

    void fetch_button_runs_one_lookup() {
        service.answer_with(verb_rows());
        show_window();
        window->entry->setText(QStringLiteral("читати"));
        dialog_closer closer;
        QTest::mouseClick(window->btn_fetch, Qt::LeftButton);
        QVERIFY(wait_until([&] { return !window->is_looking_up(); }, std::chrono::seconds{10}));
        QCOMPARE(service.calls, std::vector<std::string>{"читати"});
        QCOMPARE(grid_lines(*window->tree), as_lines(verb_grid()));
        QVERIFY(closer.seen.empty());
    }

    void second_lookup_keeps_empties_or_replaces_the_grid_data() {
        QTest::addColumn<answer_kind>("second");
        QTest::addColumn<QStringList>("grid");
        QTest::addColumn<int>("dialogs");
        QTest::newRow("no table keeps the grid") << answer_kind::no_table << as_lines(noun_grid()) << 1;
        QTest::newRow("failure keeps the grid") << answer_kind::fetch_failure << as_lines(noun_grid()) << 1;
        QTest::newRow("empty table empties the grid") << answer_kind::no_rows << QStringList{} << 1;
        // Here none selects the default branch of the switch, which answers with the adjective
        // table.
        QTest::newRow("new table replaces the grid") << answer_kind::none << as_lines(adjective_grid()) << 0;
    }
    void second_lookup_keeps_empties_or_replaces_the_grid() {
        QFETCH(answer_kind, second);
        QFETCH(QStringList, grid);
        QFETCH(int, dialogs);
        service.answer_with(noun_rows());
        show_window();
        // Fills the grid first; without known contents, a kept grid could not be told from one
        // that was emptied.
        QVERIFY(look_up(QStringLiteral("книга")).empty());
        QCOMPARE(grid_lines(*window->tree), as_lines(noun_grid()));

        switch (second) {
            case answer_kind::no_table:
                service.answer_with(std::nullopt);
                break;
            case answer_kind::fetch_failure:
                service.fail_with(fetch_error(failure_kind::network, "Could not connect to server"));
                break;
            case answer_kind::no_rows:
                service.answer_with(std::vector<table_row>{});
                break;
            default:
                service.answer_with(adjective_rows());
                break;
        }
        QCOMPARE(int(look_up(QStringLiteral("новий")).size()), dialogs);
        QCOMPARE(grid_lines(*window->tree), grid);
        // Both words must have reached the service, so a kept grid can't be explained by a second
        // lookup that did not run.
        QCOMPARE(service.calls.size(), std::size_t{2});
    }

    void tooltip_shows_the_whole_cell_as_plain_text() {
        service.answer_with(std::vector<table_row>{{"відмінок", "однина", "множина"},
                                                   {"Активний дієприкметник", "<b>чита́ючий</b> &amp;", ""}});
        show_window();
        QVERIFY(look_up(QStringLiteral("читати")).empty());
        // Item 0 is the table's heading row, which the grid shows like the others; the row with
        // markup is item 1.
        QTreeWidgetItem* row = window->tree->topLevelItem(1);
        for (int column : {0, 1}) {
            QTextDocument shown;
            // Renders the tooltip as rich text and reads it back. The result equals the cell only
            // if its special characters were escaped: otherwise the bold tags would vanish and the
            // entity would shrink to a lone ampersand.
            shown.setHtml(row->toolTip(column));
            QCOMPARE(shown.toPlainText(), row->text(column));
        }
        QCOMPARE(row->text(1), QStringLiteral("<b>чита́ючий</b> &amp;"));
        QVERIFY(row->toolTip(2).isEmpty());
    }

    void long_table_is_reached_with_the_scroll_bar() {
        std::vector<table_row> rows{{"відмінок", "однина", "множина"}};
        // With the heading row this makes 21 items, or 756 px at 36 px each, more than the
        // fourteen rows the window opens with.
        for (int i = 1; i <= 20; ++i) rows.push_back({"форма " + std::to_string(i), "a", "b"});
        service.answer_with(rows);
        show_window();
        QVERIFY(look_up(QStringLiteral("довга")).empty());
        QTreeWidget* tree = window->tree;
        QCOMPARE(tree->topLevelItemCount(), 21);
        QScrollBar* sb = window->sb;
        // Scroll ranges are updated with the layout, which may come after the lookup ends, so the
        // first check retries.
        QTRY_VERIFY(sb->maximum() > 0);
        QCOMPARE(sb->maximum(), tree->verticalScrollBar()->maximum());
        QCOMPARE(sb->value(), 0);
        QTreeWidgetItem* last = tree->topLevelItem(20);
        // Shows that the last row really starts out of sight; otherwise the later check that it
        // came into view would prove nothing.
        QVERIFY(!tree->viewport()->rect().contains(tree->visualItemRect(last)));

        // The outer bar moves the grid...
        sb->setValue(sb->maximum());
        QCOMPARE(tree->verticalScrollBar()->value(), sb->maximum());
        QTRY_VERIFY(tree->viewport()->rect().contains(tree->visualItemRect(last)));
        QCOMPARE(last->text(0), QStringLiteral("форма 20"));
        // ...and scrolling the grid by other means moves the bar.
        tree->scrollToTop();
        QCOMPARE(sb->value(), 0);
        tree->scrollToItem(last);
        QCOMPARE(sb->value(), sb->maximum());
        // An equal page step makes the outer bar's handle and its page jumps match the visible
        // part of the grid.
        QCOMPARE(sb->pageStep(), tree->verticalScrollBar()->pageStep());

        // Emptying the grid brings the bar back to an empty range.
        service.answer_with(std::vector<table_row>{});
        // The one dialog is the notice about a table without rows, which still empties the grid.
        QCOMPARE(look_up(QStringLiteral("порожня")).size(), std::size_t{1});
        QTRY_COMPARE(sb->maximum(), 0);
    }
};

// Creates the QApplication and runs the private slots as tests. The moc include after it is needed
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(lookup_test)
#include "test_lookup.moc"

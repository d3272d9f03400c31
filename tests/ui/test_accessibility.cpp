// What assistive technologies are told about the real window, read through Qt's accessibility
// interfaces: names, roles, the toggle's state, the grid's column names and the status line's news.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "tests/support/ui_test_support.h"

using namespace uainflect;
using namespace uainflect::test;

namespace {

QAccessibleInterface* interface_of(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

}  // namespace

class accessibility_test : public QObject {
    Q_OBJECT

  private:
    fake_service service;
    std::unique_ptr<main_window> window;

  private slots:
    void init() {
        service = fake_service{};
        window = std::make_unique<main_window>(service.fetcher());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        service.answer_with(noun_rows());
        window->entry->setText(QStringLiteral("книга"));
        dialog_closer closer;
        run_lookup(*window);
        QVERIFY(closer.seen.empty());
    }
    void cleanup() { window.reset(); }

    void the_window_is_a_window() {
        QAccessibleInterface* top = interface_of(window.get());
        QVERIFY(top != nullptr);
        QCOMPARE(top->role(), QAccessible::Window);
        QCOMPARE(top->text(QAccessible::Name), QStringLiteral("ウクライナ語変化表"));
        // Its parts stay reachable below it.
        QVERIFY(top->indexOfChild(interface_of(window->top)) >= 0);
    }

    void the_word_field_is_named_by_its_label() {
        QAccessibleInterface* field = interface_of(window->entry);
        QCOMPARE(field->role(), QAccessible::EditableText);
        QCOMPARE(field->text(QAccessible::Name), QStringLiteral("単語:"));
    }

    void the_toggle_tells_its_state() {
        QAccessibleInterface* toggle = interface_of(window->btn_clipboard);
        QVERIFY(toggle->state().checkable);
        QVERIFY(!toggle->state().checked);
        QCOMPARE(toggle->text(QAccessible::Name), QStringLiteral("クリップボード：OFF"));
        QTest::mouseClick(window->btn_clipboard, Qt::LeftButton);
        QVERIFY(window->clipboard_on());
        QVERIFY(toggle->state().checked);
        QCOMPARE(toggle->text(QAccessible::Name), QStringLiteral("クリップボード：ON"));
        QTest::mouseClick(window->btn_clipboard, Qt::LeftButton);
        QVERIFY(!window->clipboard_on());
        QVERIFY(!toggle->state().checked);
    }

    void the_grid_and_its_columns_have_names() {
        QAccessibleInterface* grid = interface_of(window->tree);
        QCOMPARE(grid->text(QAccessible::Name), QStringLiteral("変化表"));
        QAccessibleTableInterface* table = grid->tableInterface();
        QVERIFY(table != nullptr);
        QCOMPARE(table->columnCount(), GRID_COLUMNS);
        QTRY_COMPARE(table->rowCount(), 4);
        // Named by the header row over them, as the eye reads them; by their place where it says nothing.
        const QStringList names{QStringLiteral("1列目"), QStringLiteral("однина（単数）"),
                                QStringLiteral("множина（複数）"), QStringLiteral("4列目"),
                                QStringLiteral("5列目")};
        for (int c = 0; c < GRID_COLUMNS; ++c) {
            const QString& name = names[c];
            QAccessibleInterface* cell = table->cellAt(1, c);
            QVERIFY(cell != nullptr);
            const QList<QAccessibleInterface*> headers = cell->tableCellInterface()->columnHeaderCells();
            QCOMPARE(headers.size(), 1);
            // Qt makes a header cell anew for each call and leaves it to the caller, who hands it to the
            // cache to be deleted.
            QCOMPARE(headers[0]->text(QAccessible::Name), name);
            QCOMPARE(headers[0]->text(QAccessible::Description), QStringLiteral("%1列目").arg(c + 1));
            QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(headers[0]));
            // The strip the eye sees stays empty.
            QCOMPARE(window->tree->headerItem()->text(c), QString());
        }
        QCOMPARE(table->cellAt(1, 1)->text(QAccessible::Name), QStringLiteral("книга"));
    }

    // A screen reader presents an object without the focus only as a notification that becomes showing:
    // every status message and a table's arrival are given to the window's notification, named by the
    // text. Its showing is seen over the real bus: atspi_speech.py.
    void status_messages_and_arrivals_name_the_notification() {
        QAccessibleInterface* news = interface_of(window->news);
        QCOMPARE(news->role(), QAccessible::Notification);
        QCOMPARE(news->text(QAccessible::Name), QStringLiteral("книга の変化表（名詞）"));
        window->on_tree_double_click(window->tree->visualRect(window->tree->model()->index(1, 1)).center());
        QCOMPARE(news->text(QAccessible::Name), QStringLiteral("コピーしました: книга"));
        window->tree->zoom_by(1);
        QCOMPARE(news->text(QAccessible::Name), window->tree->zoom().status_text());
        // An emptied line says nothing.
        window->status->clear();
        QCOMPARE(news->text(QAccessible::Name), window->tree->zoom().status_text());
        service.answer_with(adjective_rows());
        window->entry->setText(QStringLiteral(" новий "));
        dialog_closer closer;
        QVERIFY(run_lookup(*window));
        QCOMPARE(news->text(QAccessible::Name), QStringLiteral("новий の変化表（形容詞）"));
        // A lookup that ends in a dialog is said by the dialog.
        service.answer_with(std::nullopt);
        window->entry->setText(QStringLiteral("ккк"));
        QVERIFY(run_lookup(*window));
        QCOMPARE(closer.seen.size(), std::size_t{1});
        QCOMPARE(news->text(QAccessible::Name), QStringLiteral("новий の変化表（形容詞）"));
    }

    // Whether the change is announced shows only over a real bus: see atspi_tree.py.
    void the_status_line_is_a_status_bar_named_by_its_text() {
        QAccessibleInterface* status = interface_of(window->status);
        QCOMPARE(status->role(), QAccessible::StatusBar);
        const QString copied = QStringLiteral("コピーしました: книга");
        window->on_tree_double_click(window->tree->visualRect(window->tree->model()->index(1, 1)).center());
        QCOMPARE(window->status->text(), copied);
        QCOMPARE(status->text(QAccessible::Name), copied);
    }
};

QTEST_MAIN(accessibility_test)
#include "test_accessibility.moc"

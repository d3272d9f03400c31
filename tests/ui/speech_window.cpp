// The real window with a fake dictionary, for what a screen reader hears: the AT-SPI speech test drives
// it, and docs/testing.md runs it under Orca by hand. книга (or noun), новий (adj) and читати (verb) have
// tables; any other word has none. It prints "ready" once shown; each line on its standard input is a
// command: "lookup WORD" looks WORD up as Return does (a dialog stays open for the reader), "copy" copies
// the cell of the second row and column as a double-click does, "table" copies the whole table, "zoom"
// steps the text size up, "cell R C" puts the focus on that cell of the grid, "key right"/"key down"
// move it as the arrow keys do, "close" closes the open dialog, and "lookups N" looks up the three
// tables in turn N times.
#include <unistd.h>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTest>
#include <cstdio>
#include <string>

#include "tests/support/ui_test_support.h"

using namespace uainflect;

namespace {

test::fetch_result table_of(const std::string& word) {
    if (word == "книга" || word == "noun") return test::noun_rows();
    if (word == "новий" || word == "adj") return test::adjective_rows();
    if (word == "читати" || word == "verb") return test::verb_rows();
    return std::nullopt;
}

void look_up(main_window& window, const QString& word) {
    window.entry->setText(word);
    window.get_declension();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    test::fake_service service;
    service.answer = table_of;
    main_window window(service.fetcher());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) return 1;
    window.entry->setFocus(Qt::OtherFocusReason);
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const QStringList words = QString::fromStdString(pending.substr(0, end)).split(QLatin1Char(' '));
            const QString& command = words.front();
            if (command == QLatin1String("lookup") && words.size() == 2) {
                look_up(window, words[1]);
            } else if (command == QLatin1String("copy")) {
                window.on_tree_double_click(
                    window.tree->visualRect(window.tree->model()->index(1, 1)).center());
            } else if (command == QLatin1String("table")) {
                window.tree->copy_whole_table();
            } else if (command == QLatin1String("zoom")) {
                window.tree->zoom_by(1);
            } else if (command == QLatin1String("cell") && words.size() == 3) {
                window.tree->setFocus(Qt::OtherFocusReason);
                window.tree->setCurrentIndex(window.tree->model()->index(words[1].toInt(), words[2].toInt()));
            } else if (command == QLatin1String("key") && words.size() == 2) {
                QTest::keyClick(window.tree,
                                words[1] == QLatin1String("down") ? Qt::Key_Down : Qt::Key_Right);
            } else if (command == QLatin1String("close")) {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
            } else if (command == QLatin1String("lookups") && words.size() == 2) {
                const QStringList tables{QStringLiteral("книга"), QStringLiteral("новий"),
                                         QStringLiteral("читати")};
                for (int i = 0; i < words[1].toInt(); ++i) {
                    window.entry->setText(tables[i % tables.size()]);
                    test::run_lookup(window);
                }
            }
        }
    });
    std::puts("ready");
    std::fflush(stdout);
    return QApplication::exec();
}

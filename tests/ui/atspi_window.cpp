// The real window for the AT-SPI test, with the noun table of a fake dictionary shown. It prints
// "ready" once shown; each "copy" line on its standard input copies the cell of the second row and
// column as a double-click does, "recopy" clears the status line first so that the same copy changes it
// again, "toggle" switches the clipboard watch, "select" selects the rectangle of rows 1-2 and
// columns 0-1 with the keys, as the user does, and "suggest" looks up a form that has no table of its
// own, so that the window offers its dictionary form; "choose" chooses it, and its table is shown with
// the form marked.
#include <unistd.h>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTest>
#include <cstdio>
#include <cstring>

#include "tests/support/ui_test_support.h"
#include "ui/suggestions/form_finder.h"
#include "ui/suggestions/suggestion_bar.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    uainflect::test::fake_service service;
    service.answer = [](const std::string& word) {
        if (word == "книжка")
            return uainflect::test::fetch_result{
                std::vector<uainflect::table_row>{{"відмінок", "однина", "множина"},
                                                  {"називний", "книжка", "книжки"},
                                                  {"родовий", "книжки", "книжок"}}};
        return word == "книга" ? uainflect::test::fetch_result{uainflect::test::noun_rows()}
                               : uainflect::test::fetch_result{};
    };
    uainflect::main_window window(service.fetcher(), nullptr, uainflect::clipboard_source::automatic,
                                  uainflect::debian_ukrainian_morphology());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    // Loaded ahead, as after an earlier word not found, so that "suggest" is answered at once.
    window.finder->start_loading();
    if (!uainflect::test::wait_until([&] { return window.finder->is_loaded(); }, std::chrono::minutes{4}))
        return 1;
    window.entry->setText(QStringLiteral("книга"));
    uainflect::test::run_lookup(window);
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char line[64];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0) {
            QApplication::quit();
            return;
        }
        line[n] = '\0';
        const bool recopy = std::strncmp(line, "recopy", 6) == 0;
        if (recopy) window.status->clear();
        if (recopy || std::strncmp(line, "copy", 4) == 0)
            window.on_tree_double_click(window.tree->visualRect(window.tree->model()->index(1, 1)).center());
        else if (std::strncmp(line, "toggle", 6) == 0)
            window.btn_clipboard->click();
        else if (std::strncmp(line, "select", 6) == 0) {
            window.tree->setFocus(Qt::OtherFocusReason);
            window.tree->setCurrentIndex(window.tree->model()->index(1, 0));
            QTest::keyClick(window.tree, Qt::Key_Right, Qt::ShiftModifier);
            QTest::keyClick(window.tree, Qt::Key_Down, Qt::ShiftModifier);
        } else if (std::strncmp(line, "suggest", 7) == 0) {
            window.entry->setText(QStringLiteral("книжки"));
            uainflect::test::dialog_closer closer;
            uainflect::test::run_lookup(window);
        } else if (std::strncmp(line, "choose", 6) == 0) {
            window.suggestions->button(0)->click();
        }
    });
    std::puts("ready");
    std::fflush(stdout);
    return QApplication::exec();
}

// A plain Qt Widgets window with the program's top bar, texts and fonts and an empty five-column list
// below them: the floor the program's start-up and resident memory are measured against
// (tools/measure-startup.sh). It does nothing the program's window does beyond showing them: no lookup
// engine, no network module, no clipboard watch, no dictionary.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/fonts/fonts.h"

int main(int argc, char** argv) {
    using namespace uainflect;
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("ウクライナ語変化表"));
    const QFont bar_font = arial(18, QFont::Bold);
    auto* word = new QLabel(QStringLiteral("単語:"));
    word->setFont(unshaped(bar_font));
    auto* entry = new QLineEdit;
    entry->setFont(bar_font);
    auto* fetch = new QPushButton(QStringLiteral("取得"));
    fetch->setFont(unshaped(bar_font));
    auto* clipboard = new QPushButton(QStringLiteral("クリップボード：OFF"));
    clipboard->setFont(unshaped(arial(14, QFont::Normal)));
    auto* bar = new QHBoxLayout;
    bar->addWidget(word);
    bar->addWidget(entry, 5);
    bar->addWidget(fetch, 5);
    bar->addWidget(clipboard, 10);
    auto* grid = new QTreeWidget;
    grid->setColumnCount(5);
    grid->setHeaderLabels(QStringList(5, QString()));
    grid->setRootIsDecorated(false);
    auto* middle = new QHBoxLayout;
    middle->addWidget(grid, 1);
    middle->addWidget(new QScrollBar(Qt::Vertical));
    auto* status = new QLabel;
    status->setFont(with_arial_families(status->font()));
    auto* outer = new QVBoxLayout(&window);
    outer->addLayout(bar);
    outer->addLayout(middle, 1);
    outer->addWidget(status);
    window.resize(5 * 180 + 40, 620);
    window.show();
    return app.exec();
}

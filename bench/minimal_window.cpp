// The least a Qt Widgets program does to map a window: the yardstick of tools/measure-startup.sh, with the
// program's window title so that the script finds it the same way.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("ウクライナ語変化表"));
    window.resize(960, 600);
    window.show();
    return app.exec();
}

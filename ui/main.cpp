// The program: the main window wired to the online dictionary, and the UI event loop.
#include <QApplication>
#include <QDirIterator>
#include <QIcon>
#include <QTimer>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ui/fonts/font_warmup.h"
#include "ui/fonts/fonts.h"
#include "ui/lookup/online/loaded_dictionary.h"
#include "ui/window/main_window.h"

namespace {

QtMessageHandler toolkit_handler = nullptr;

/// While the toolkit starts, a fatal message (no display, no platform plugin) ends the program with
/// that message and a failure status instead of an abort and a core dump.
void start_up_handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (toolkit_handler != nullptr) toolkit_handler(type, context, message);
        return;
    }
    std::fputs(qPrintable(message), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

}  // namespace

int main(int argc, char* argv[]) {
    uainflect::font_warmup fonts;
    toolkit_handler = qInstallMessageHandler(start_up_handler);
    QApplication app(argc, argv);
    qInstallMessageHandler(toolkit_handler);

    // Wayland finds the window's icon and name through the desktop entry of this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(UAINFLECT_APP_ID));

    fonts.finish();
    // Dialogs and the widgets that keep the default font share the window's family: one family of
    // fonts to load for the first frame instead of two.
    QApplication::setFont(uainflect::with_arial_families(QApplication::font()));
    uainflect::main_window window(std::make_unique<uainflect::loaded_dictionary>(), nullptr,
                                  uainflect::clipboard_source::automatic,
                                  uainflect::debian_ukrainian_morphology());
    window.show();
    // X11 takes the window's icon from the window itself (_NET_WM_ICON): every size built in. Decoding
    // them all is not what the first frame needs, so it comes once the event loop runs.
    QTimer::singleShot(0, &window, [] {
        QIcon icon;
        for (QDirIterator it(QStringLiteral(":/icons")); it.hasNext();) icon.addFile(it.next());
        QApplication::setWindowIcon(icon);
    });
    return app.exec();
}

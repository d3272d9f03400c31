#include "ui/clipboard/clipboard_reader.h"

#include <QGuiApplication>

#include "ui/clipboard/toolkit_reader.h"
#include "ui/clipboard/wayland_reader.h"
#include "ui/clipboard/x11_reader.h"

namespace uainflect {

std::unique_ptr<clipboard_reader> make_clipboard_reader(clipboard_source source) {
    // The readers of the watch's own hand their readings across threads.
    qRegisterMetaType<uainflect::clipboard_offer>();
    if (source == clipboard_source::automatic) {
        const QString platform = QGuiApplication::platformName();
        // Qt asks another X client for each format and waits up to 5 s per request, on the UI thread;
        // the watch's own reader bounds the whole read and runs beside it.
        if (platform == QLatin1String("xcb")) {
            if (std::unique_ptr<x11_reader> reader = x11_reader::open()) return reader;
        } else if (platform.startsWith(QLatin1String("wayland"))) {
            if (std::unique_ptr<wayland_reader> reader = wayland_reader::open()) return reader;
        }
    }
    return std::make_unique<toolkit_reader>();
}

}  // namespace uainflect

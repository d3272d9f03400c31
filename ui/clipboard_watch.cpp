#include "ui/clipboard_watch.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "shaping/whitespace.h"

namespace uainflect {

namespace {

constexpr int CLIPBOARD_TICK_MS = 1000;

}  // namespace

clipboard_watch::clipboard_watch(QObject* parent) : QObject(parent) {
    tick_.setInterval(CLIPBOARD_TICK_MS);
    connect(&tick_, &QTimer::timeout, this, &clipboard_watch::check_clipboard);
}

void clipboard_watch::set_on(bool on) {
    on_ = on;
    // Restarting on every switch-on keeps the ticks one second apart from the check that it runs.
    if (on_)
        tick_.start();
    else
        tick_.stop();
}

void clipboard_watch::hold() {
    held_ = true;
}

void clipboard_watch::release() {
    held_ = false;
    if (!check_due_) return;
    check_due_ = false;
    check_clipboard();
}

void clipboard_watch::check_clipboard() {
    if (!on_) return;
    if (held_) {
        check_due_ = true;
        return;
    }
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data != nullptr && data->hasText() && !is_concealed_clipboard(*data)) {
        const QString text = QString::fromStdString(trim_spaces(data->text().toStdString()));
        if (!text.isEmpty() && text != last_clipboard_) {
            last_clipboard_ = text;
            emit text_taken(text);
        }
    }
    emit checked();
}

bool is_concealed_clipboard(const QMimeData& data) {
    for (const QString& format : data.formats()) {
        // KDE's and KeePassXC's marker on X11 and Wayland.
        if (format == QLatin1String("x-kde-passwordManagerHint")) {
            if (data.data(format) == QByteArrayLiteral("secret")) return true;
            continue;
        }
        // The macOS pasteboard type and the Windows clipboard format, as Qt names foreign formats.
        if (format.contains(QLatin1String("org.nspasteboard.ConcealedType")) ||
            format.contains(QLatin1String("ExcludeClipboardContentFromMonitorProcessing")))
            return true;
    }
    return false;
}

}  // namespace uainflect

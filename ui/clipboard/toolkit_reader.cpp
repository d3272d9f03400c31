#include "ui/clipboard/toolkit_reader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

namespace uainflect {

toolkit_reader::toolkit_reader() {
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        changed_ = true;
        read_if_due();
    });
}

void toolkit_reader::set_reading(bool on) {
    reading_ = on;
    read_if_due();
}

void toolkit_reader::read_if_due() {
    if (!reading_ || !changed_ || queued_) return;
    // Qt may report a change while it is itself inside a clipboard call: read once it has returned.
    queued_ = true;
    QTimer::singleShot(0, this, [this] {
        queued_ = false;
        if (!reading_ || !changed_) return;
        changed_ = false;
        emit offered(offer_from_mime_data(QGuiApplication::clipboard()->mimeData()));
    });
}

}  // namespace uainflect

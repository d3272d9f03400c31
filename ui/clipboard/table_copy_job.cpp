#include "ui/clipboard/table_copy_job.h"

#include <string>
#include <utility>
#include <vector>

namespace uainflect {

namespace {

std::size_t utf8_size(const QString& text) {
    std::size_t bytes = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // A surrogate is half of a four-byte sequence.
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : c.isSurrogate() ? 2 : 3;
    }
    return bytes;
}

}  // namespace

table_copy_job::table_copy_job(QObject* parent) : QObject(parent) {}

table_copy_job::~table_copy_job() {
    // Joined while the object its result is posted to still exists; a result still queued goes with it.
    stop();
}

void table_copy_job::stop() {
    if (!thread_.joinable()) return;
    // The builder looks at the request between rows, so this waits for one row at most.
    thread_.request_stop();
    thread_.join();
}

void table_copy_job::cancel() {
    ++latest_;
    building_ = false;
    if (thread_.joinable()) thread_.request_stop();
}

void table_copy_job::build(QList<QStringList> cells) {
    stop();
    const unsigned id = ++latest_;
    building_ = true;
    thread_ = std::jthread([this, id, cells = std::move(cells)](std::stop_token stop) {
        std::size_t bytes = 0;
        for (const QStringList& row : cells)
            for (const QString& cell : row) bytes += utf8_size(cell);
        const int rows = static_cast<int>(cells.size());
        const int columns = cells.isEmpty() ? 0 : static_cast<int>(cells.front().size());
        table_copy_builder builder;
        // Reserved at once, so that the forms never grow by copying themselves.
        builder.reserve(bytes, static_cast<std::size_t>(rows), static_cast<std::size_t>(columns));
        std::vector<std::string> row_text;
        for (const QStringList& row : cells) {
            if (stop.stop_requested()) return;
            row_text.clear();
            for (const QString& cell : row) row_text.push_back(cell.toStdString());
            builder.add_row(row_text);
        }
        auto forms = std::make_shared<table_copy>(std::move(builder).finish());
        QMetaObject::invokeMethod(
            this,
            [this, id, forms = std::move(forms), rows, columns]() mutable {
                if (id != latest_) return;
                building_ = false;
                emit built(std::move(forms), rows, columns);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace uainflect

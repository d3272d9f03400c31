#include "ui/clipboard/copy_confirmation.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <utility>

#include "shaping/table_copy.h"
#include "text/utf8.h"
#include "ui/clipboard/clipboard_offer.h"
#include "ui/clipboard/clipboard_reader.h"

namespace uainflect {

namespace {

constexpr int STATUS_SHOWN_CHARS = 30;
// How long a copy may take to show up as the compositor's selection before it counts as refused.
constexpr int COPY_SEEN_WITHIN_MS = 1000;
// The MIME type by which the window knows its own copy among the selections it sees.
const QString COPY_MARKER = QStringLiteral("application/x-ua-inflect-copy;serial=%1");

}  // namespace

copy_confirmation::copy_confirmation(QLabel& status, clipboard_reader& reader, QObject* parent)
    : QObject(parent), status_(status), reader_(reader) {
    schedule_clear_ = [this](std::chrono::milliseconds after, std::function<void()> clear) {
        QTimer::singleShot(after, this, std::move(clear));
    };
    connect(&reader_, &clipboard_reader::selection_types, this, &copy_confirmation::on_selection_types);
}

void copy_confirmation::copy(const QString& text) {
    const std::string whole = text.toStdString();
    const std::string_view shown = text::first_code_points(whole, STATUS_SHOWN_CHARS);
    const QString message = QStringLiteral("コピーしました: ") +
                            QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
    auto* data = new QMimeData;
    data->setText(text);
    put(data, message);
}

void copy_confirmation::copy_table(const QList<QStringList>& cells) {
    cell_rectangle rectangle;
    rectangle.reserve(static_cast<std::size_t>(cells.size()));
    for (const QStringList& row : cells) {
        std::vector<std::string>& out = rectangle.emplace_back();
        for (const QString& cell : row) out.push_back(cell.toStdString());
    }
    const table_copy forms = make_table_copy(rectangle);
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(forms.plain));
    data->setHtml(QString::fromStdString(forms.html));
    const qsizetype columns = cells.isEmpty() ? 0 : cells.front().size();
    put(data, QStringLiteral("表をコピーしました: %1 行 × %2 列").arg(cells.size()).arg(columns));
}

void copy_confirmation::put(QMimeData* data, const QString& message) {
    // The clipboard watch knows the window's own copy by this mark and leaves the word field alone.
    data->setData(QLatin1String(OWN_COPY_MARK), QByteArray());
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // A compositor may ignore a selection request without a word (a stale input serial); a reader that
    // sees every selection sees what really became the selection, and the copy is confirmed when it
    // shows up there (possibly while the events below are processed).
    const bool confirm_when_seen = reader_.sees_selection_types();
    if (confirm_when_seen) {
        const int serial = ++copy_serial_;
        pending_copy_ = pending_copy{COPY_MARKER.arg(serial), message, serial};
        data->setData(pending_copy_->marker, QByteArray());
        QTimer::singleShot(COPY_SEEN_WITHIN_MS, this, [this, serial] {
            if (pending_copy_ && pending_copy_->serial == serial) pending_copy_.reset();
        });
    }
    clipboard->setMimeData(data);
    // Lets the window system take the new content before anything else happens.
    QCoreApplication::processEvents();

    // On X11 Qt owns the selection only when the server gave it the ownership; on Wayland it drops
    // its source when the compositor cancels it.
    if (!clipboard->ownsClipboard()) {
        pending_copy_.reset();
        return;
    }
    if (!confirm_when_seen) show_copied(message);
}

void copy_confirmation::on_selection_types(const QStringList& types) {
    if (!pending_copy_ || !types.contains(pending_copy_->marker)) return;
    const QString message = std::move(pending_copy_->message);
    pending_copy_.reset();
    show_copied(message);
}

void copy_confirmation::show_copied(const QString& message) {
    status_.setText(message);
    // One clearing per copy, never cancelled by a later copy.
    schedule_clear_(STATUS_CLEAR_AFTER, [this] { status_.clear(); });
}

}  // namespace uainflect

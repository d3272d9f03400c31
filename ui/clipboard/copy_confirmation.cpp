#include "ui/clipboard/copy_confirmation.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <memory>
#include <utility>

#include "shaping/table_copy.h"
#include "text/utf8.h"
#include "ui/clipboard/clipboard_offer.h"
#include "ui/clipboard/clipboard_reader.h"
#include "ui/clipboard/table_copy_job.h"
#include "ui/window/status_line.h"

namespace uainflect {

namespace {

constexpr int STATUS_SHOWN_CHARS = 30;
// How long a copy may take to show up as the compositor's selection before it counts as refused.
constexpr int COPY_SEEN_WITHIN_MS = 1000;
// The MIME type by which the window knows its own copy among the selections it sees.
const QString COPY_MARKER = QStringLiteral("application/x-ua-inflect-copy;serial=%1");
// Up to this many UTF-16 units of cell text a table's forms are built at once; a larger one (only a
// hostile page's) on the copy's own thread, so that the window goes on answering meanwhile.
constexpr qsizetype BUILT_AT_ONCE = 64 * 1024;
const QString TABLE_COPIED = QStringLiteral("表をコピーしました: %1 行 × %2 列");
const QString TABLE_BEING_COPIED = QStringLiteral("表をコピーしています…");
const QString PLAIN_TYPE = QStringLiteral("text/plain");
const QString HTML_TYPE = QStringLiteral("text/html");

/// A table's two forms as they were built, in UTF-8, once each: the clipboard converts a form only when
/// a program asks for it, and lets the conversion go once it is sent.
class table_mime_data : public QMimeData {
  public:
    explicit table_mime_data(std::shared_ptr<const table_copy> forms) : forms_(std::move(forms)) {}

    QStringList formats() const override { return QStringList{PLAIN_TYPE, HTML_TYPE} + QMimeData::formats(); }
    bool hasFormat(const QString& type) const override {
        return type == PLAIN_TYPE || type == HTML_TYPE || QMimeData::hasFormat(type);
    }

  protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override {
        if (type == PLAIN_TYPE) return QString::fromStdString(forms_->plain);
        if (type == HTML_TYPE) return QString::fromStdString(forms_->html);
        return QMimeData::retrieveData(type, preferred);
    }

  private:
    std::shared_ptr<const table_copy> forms_;
};

qsizetype text_size(const QList<QStringList>& cells) {
    qsizetype units = 0;
    for (const QStringList& row : cells)
        for (const QString& cell : row) units += cell.size();
    return units;
}

}  // namespace

copy_confirmation::copy_confirmation(status_line& status, clipboard_reader& reader, QObject* parent)
    : QObject(parent), status_(status), reader_(reader), job_(new table_copy_job(this)) {
    schedule_clear_ = [this](std::chrono::milliseconds after, std::function<void()> clear) {
        QTimer::singleShot(after, this, std::move(clear));
    };
    connect(&reader_, &clipboard_reader::selection_types, this, &copy_confirmation::on_selection_types);
    connect(job_, &table_copy_job::built, this,
            [this](std::shared_ptr<table_copy> forms, int rows, int columns) {
                put_table(std::move(forms), TABLE_COPIED.arg(rows).arg(columns));
            });
}

void copy_confirmation::copy(const QString& text) {
    const std::string whole = text.toStdString();
    const std::string_view shown = text::first_code_points(whole, STATUS_SHOWN_CHARS);
    const QString message = QStringLiteral("コピーしました: ") +
                            QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
    // A table still being built is overtaken by this copy.
    job_->cancel();
    auto* data = new QMimeData;
    data->setText(text);
    put(data, message);
}

void copy_confirmation::copy_table(const QList<QStringList>& cells) {
    if (text_size(cells) > BUILT_AT_ONCE) {
        status_.setText(TABLE_BEING_COPIED);
        job_->build(cells);
        return;
    }
    job_->cancel();
    table_copy_builder builder;
    std::vector<std::string> row_text;
    for (const QStringList& row : cells) {
        row_text.clear();
        for (const QString& cell : row) row_text.push_back(cell.toStdString());
        builder.add_row(row_text);
    }
    const qsizetype columns = cells.isEmpty() ? 0 : cells.front().size();
    put_table(std::make_shared<table_copy>(std::move(builder).finish()),
              TABLE_COPIED.arg(cells.size()).arg(columns));
}

void copy_confirmation::put_table(std::shared_ptr<table_copy> forms, const QString& message) {
    auto* data = new table_mime_data(std::move(forms));
    // The clipboard watch knows a table of the window's own by this mark and leaves the word field
    // alone: a table is copied to be pasted elsewhere.
    data->setData(QLatin1String(OWN_COPY_MARK), QByteArray());
    put(data, message);
}

void copy_confirmation::put(QMimeData* data, const QString& message) {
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

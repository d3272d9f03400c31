// The cell copy: a text put on the clipboard, and its confirmation in the status line once the window
// system holds it.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QMimeData;

namespace uainflect {

class clipboard_reader;
struct table_copy;
class table_copy_job;
class status_line;

/// Copies texts to the clipboard and confirms each copy that took in `status` ("コピーしました: …",
/// cleared after a while). Where the reader sees every new selection, a copy is confirmed when it shows
/// up there; elsewhere when Qt holds the ownership after the window system had its say.
class copy_confirmation : public QObject {
    Q_OBJECT

  public:
    copy_confirmation(status_line& status, clipboard_reader& reader, QObject* parent = nullptr);

    /// Puts `text` on the clipboard as plain text and confirms it when it took: the copy of one cell,
    /// which the running clipboard watch takes into the word field as any other copied text.
    void copy(const QString& text);
    /// Puts `cells` (rows of equally many cells) on the clipboard as a table, tab-separated text and
    /// HTML, and confirms it with its size: 「表をコピーしました: 3 行 × 5 列」. A large table's forms
    /// are built on a thread of their own and put on the clipboard when they are done, the status line
    /// saying meanwhile that the copy is under way; a later copy replaces it.
    /// A table copy carries OWN_COPY_MARK, so that the clipboard watch leaves it out of the word field.
    void copy_table(const QList<QStringList>& cells);

    /// Runs `clear` once, `after` from now: how the status line's clearing is scheduled, on a QTimer of
    /// this object's unless a test drives it by a clock of its own.
    using clear_schedule = std::function<void(std::chrono::milliseconds after, std::function<void()> clear)>;
    void set_clear_schedule(clear_schedule schedule) { schedule_clear_ = std::move(schedule); }
    /// How long a confirmation stays in the status line.
    static constexpr std::chrono::milliseconds STATUS_CLEAR_AFTER{1200};

  private:
    void put(QMimeData* data, const QString& message);
    /// Puts a table's built forms on the clipboard with the window's own-copy mark.
    void put_table(std::shared_ptr<table_copy> forms, const QString& message);
    void on_selection_types(const QStringList& types);
    void show_copied(const QString& message);

    status_line& status_;
    clipboard_reader& reader_;
    table_copy_job* job_ = nullptr;
    // A copy whose confirmation waits for the window system to announce it as the selection.
    struct pending_copy {
        QString marker;
        QString message;
        int serial = 0;
    };
    std::optional<pending_copy> pending_copy_;
    int copy_serial_ = 0;
    clear_schedule schedule_clear_;
};

}  // namespace uainflect

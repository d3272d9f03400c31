// The clipboard watch: while on, new text on the system clipboard is offered to the word field.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QMimeData;

namespace uainflect {

/// Reads the clipboard once a second while it is on, and hands on each new, non-blank text once.
/// One timer, owned here, drives the ticks: switching on and off any number of times never runs more
/// than one tick a second.
class clipboard_watch : public QObject {
    Q_OBJECT

  public:
    explicit clipboard_watch(QObject* parent = nullptr);

    bool is_on() const { return on_; }
    /// Starts or stops the ticks. Switching on does not check by itself: the caller runs the first
    /// check when it wants it (after the toggle shows its new look).
    void set_on(bool on);

    /// One check: a text that is not blank, not concealed and differs from the last one taken is
    /// trimmed, remembered and handed on through text_taken(). Does nothing while the watch is off.
    void check_clipboard();

    /// The last text, trimmed, that the watch handed on; empty until the first. Never reset.
    const QString& last_clipboard() const { return last_clipboard_; }

    /// While held (a lookup runs), a check that falls due waits; release() runs one then.
    void hold();
    void release();

  signals:
    /// A new clipboard text for the word field.
    void text_taken(const QString& text);
    /// Emitted after every check that ran.
    void checked();

  private:
    QTimer tick_;
    bool on_ = false;
    bool held_ = false;
    bool check_due_ = false;
    QString last_clipboard_;
};

/// True when the clipboard's owner marks its content as concealed (a password manager's copy).
bool is_concealed_clipboard(const QMimeData& data);

}  // namespace uainflect

// The clipboard watch: while on, new text on the system clipboard is offered to the word field.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

#include "ui/clipboard/clipboard_offer.h"
#include "ui/clipboard/clipboard_reader.h"

namespace uainflect {

/// Takes the readings of a clipboard_reader and hands on each new, non-blank text once. The reader reads
/// whenever the clipboard may have changed, away from the UI thread where it can; the watch keeps only
/// the newest reading and considers it at once, or, while a lookup holds it, when the lookup ends.
/// One timer, owned here, drives the ticks: switching on and off any number of times never runs more
/// than one tick a second. A tick and the checks at once on a new reading or on activation all consider
/// the newest reading not yet considered.
class clipboard_watch : public QObject {
    Q_OBJECT

  public:
    explicit clipboard_watch(clipboard_source source = clipboard_source::automatic,
                             QObject* parent = nullptr);
    ~clipboard_watch() override;

    bool is_on() const { return on_; }
    /// Starts or stops the ticks and the reader. Switching on does not check by itself: the caller runs
    /// the first check when it wants it (after the toggle shows its new look).
    void set_on(bool on);

    /// One check: a text that is not blank, not concealed, not one seen concealed before, not longer
    /// than the word field holds and different from the last one taken is trimmed, remembered and
    /// handed on through text_taken(). Does nothing while the watch is off.
    void check_clipboard();

    /// The last text, trimmed, that the watch handed on; empty until the first. Never reset.
    const QString& last_clipboard() const { return last_clipboard_; }

    /// The time from one tick to the next: a second. Tests lengthen it to tell the checks at once on a
    /// new reading from the ticks.
    void set_tick_interval(std::chrono::milliseconds interval) { tick_.setInterval(interval); }

    /// While held (a lookup runs), a check that falls due waits; release() runs one then.
    void hold();
    void release();

    /// True while copies made while another window has the focus are seen.
    bool sees_background_copies() const;
    /// The reader (the cell copy asks it whether a copy took).
    clipboard_reader& reader() const { return *reader_; }

  signals:
    /// A new clipboard text for the word field.
    void text_taken(const QString& text);
    /// Emitted after every tick that ran: the timer's and the one the caller runs on switching on,
    /// not the checks at once on a new reading or on activation.
    void checked();
    /// A line for the status bar: the reader lost its connection and what it does now.
    void notice(const QString& text);

  private:
    /// A check outside the ticks: the same rules, no checked() signal, the ticks keep their pace.
    /// Whether it ran now (not while off, nor while a lookup holds it).
    bool check_at_once();
    void on_offer(const clipboard_offer& offer);
    void on_reader_health();
    void consider(const clipboard_offer& offer);

    QTimer tick_;
    bool on_ = false;
    bool held_ = false;
    bool check_due_ = false;
    QString last_clipboard_;
    // Digests of texts seen marked concealed: a compositor or Xwayland may re-offer them unmarked.
    QSet<QByteArray> concealed_;
    std::unique_ptr<clipboard_reader> reader_;
    std::optional<clipboard_offer> offer_;
};

}  // namespace uainflect

// The clipboard watch: while on, new text on the system clipboard is offered to the word field.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>

#include "ui/clipboard_offer.h"

namespace uainflect {

class background_selection;

/// Where the watch reads the clipboard.
enum class clipboard_source {
    automatic,     ///< A data-control connection of its own where the compositor offers one, else Qt's.
    toolkit_only,  ///< Qt's clipboard only (what a focused window sees).
};

/// Reads the clipboard once a second while it is on, and hands on each new, non-blank text once.
/// One timer, owned here, drives the ticks: switching on and off any number of times never runs more
/// than one tick a second. Besides the ticks, a check runs at once when Qt reports that the clipboard
/// changed and when the application becomes active; a check reads the clipboard only when it may have
/// changed since the last read.
class clipboard_watch : public QObject {
    Q_OBJECT

  public:
    explicit clipboard_watch(clipboard_source source = clipboard_source::automatic,
                             QObject* parent = nullptr);
    ~clipboard_watch() override;

    bool is_on() const { return on_; }
    /// Starts or stops the ticks. Switching on does not check by itself: the caller runs the first
    /// check when it wants it (after the toggle shows its new look).
    void set_on(bool on);

    /// One check: a text that is not blank, not concealed, not one seen concealed before, not longer
    /// than the word field holds and different from the last one taken is trimmed, remembered and
    /// handed on through text_taken(). Does nothing while the watch is off.
    void check_clipboard();

    /// The last text, trimmed, that the watch handed on; empty until the first. Never reset.
    const QString& last_clipboard() const { return last_clipboard_; }

    /// While held (a lookup runs), a check that falls due waits; release() runs one then.
    void hold();
    void release();

    /// True while the selection is followed through a data-control connection of the watch's own, so
    /// that copies made while another window has the focus are seen.
    bool sees_background_copies() const;
    /// The data-control connection, when there is one (the cell copy asks it whether a copy took).
    background_selection* background() const { return background_.get(); }

  signals:
    /// A new clipboard text for the word field.
    void text_taken(const QString& text);
    /// Emitted after every tick that ran: the timer's and the one the caller runs on switching on,
    /// not the checks at once on a clipboard change or on activation.
    void checked();

  private:
    void on_clipboard_changed();
    /// A check outside the ticks: the same rules, no checked() signal, the ticks keep their pace.
    /// Whether it ran now (not while off, nor while a lookup holds it).
    bool check_at_once();
    void run_check();
    void on_background_offer(const clipboard_offer& offer);
    clipboard_offer read_toolkit_clipboard();
    void consider(const clipboard_offer& offer);

    QTimer tick_;
    bool on_ = false;
    bool held_ = false;
    bool check_due_ = false;
    // Qt reports every change of owner; until the next one, a read would find the same content.
    bool may_have_changed_ = true;
    QString last_clipboard_;
    std::uint32_t stalled_x11_owner_ = 0;
    // Digests of texts seen marked concealed: a compositor or Xwayland may re-offer them unmarked.
    QSet<QByteArray> concealed_;
    std::unique_ptr<background_selection> background_;
    std::optional<clipboard_offer> background_offer_;
};

}  // namespace uainflect

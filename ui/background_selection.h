// The seat's selection followed through a Wayland data-control protocol, on a connection and a thread
// of its own, so that copies made in other windows are seen without the keyboard focus.
#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

#include "ui/clipboard_offer.h"

namespace uainflect {

/// Follows the selection of the compositor's first seat. Every transfer from an owner runs on the
/// thread of this connection, with a deadline and a byte limit, so that no owner can stall the window.
/// Results reach the object's own thread (the UI thread) through queued signals.
class background_selection : public QObject {
    Q_OBJECT

  public:
    /// How long the reader waits for an owner to hand over one offer.
    static constexpr int READ_BUDGET_MS = 1000;

    /// A connection when Qt runs on Wayland and the compositor offers `ext_data_control_manager_v1` or
    /// `zwlr_data_control_manager_v1`; null otherwise (X11, GNOME's Mutter, weston).
    static std::unique_ptr<background_selection> open();
    ~background_selection() override;

    /// While reading, every new selection (and the current one when reading starts) is read and
    /// handed on through offered(). While not reading, no content is transferred at all.
    void set_reading(bool reading);

    /// The protocol's global name, for the curious reader of a test log.
    QString protocol_name() const;

  signals:
    /// One reading of a new selection. A concealed text arrives as its digest only.
    void offered(const uainflect::clipboard_offer& offer);
    /// The MIME types of each new selection, content never read (empty: the selection was cleared).
    void selection_types(const QStringList& types);

  private:
    struct session;
    explicit background_selection(std::unique_ptr<session> s);
    std::unique_ptr<session> session_;
};

}  // namespace uainflect

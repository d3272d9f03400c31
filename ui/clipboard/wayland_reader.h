// The seat's selection followed through a Wayland data-control protocol, on a connection and a thread
// of its own, so that copies made in other windows are seen without the keyboard focus.
#pragma once

#include <memory>

#include "ui/clipboard/clipboard_reader.h"

namespace uainflect {

class toolkit_reader;

/// Follows the selection of the compositor's first seat. Every transfer from an owner runs on the
/// thread of this connection, with a deadline and a byte limit, and the connection's events are read
/// all the while, so that no owner can stall the window or let the compositor's queue to us overflow.
/// A new selection during a transfer abandons it for the newer one. When the connection breaks, the
/// reader connects again; if that fails (or keeps failing), it falls back to Qt's clipboard. Either is
/// reported through health_changed().
class wayland_reader final : public clipboard_reader {
    Q_OBJECT

  public:
    /// How long the reader waits for an owner to hand over one offer.
    static constexpr int READ_BUDGET_MS = 1000;
    /// How many times a broken connection is made again before the reader falls back for good.
    static constexpr int MAX_RECONNECTS = 3;

    /// A connection when the compositor offers `ext_data_control_manager_v1` or
    /// `zwlr_data_control_manager_v1`; null otherwise (GNOME's Mutter, weston).
    static std::unique_ptr<wayland_reader> open();
    ~wayland_reader() override;

    void set_reading(bool on) override;
    bool sees_background_copies() const override { return fallback_ == nullptr; }
    bool sees_selection_types() const override { return fallback_ == nullptr; }
    /// The protocol's global name.
    QString name() const override;
    health state() const override { return state_; }

  private:
    struct session;
    explicit wayland_reader(std::unique_ptr<session> s);
    /// On the UI thread, after the connection thread has seen the connection break.
    void on_reconnected();
    void on_given_up();

    std::unique_ptr<session> session_;
    std::unique_ptr<toolkit_reader> fallback_;
    QString protocol_;
    health state_ = health::following;
    bool reading_ = false;
};

}  // namespace uainflect

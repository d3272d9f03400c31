// The X11 clipboard read on a connection and a thread of the reader's own.
#pragma once

#include <chrono>
#include <memory>

#include "ui/clipboard/clipboard_reader.h"

namespace uainflect {

/// How long one read may wait for the clipboard's owner, all its requests together.
inline constexpr std::chrono::milliseconds X11_READ_BUDGET{400};

/// Follows the CLIPBOARD selection through XFixes and reads each new owner's targets and text on a
/// thread of its own, one read at a time: changes that come during a read are coalesced into the next
/// one. Both conversions of a read carry the time stamp of the change that announced the owner, and a
/// read counts only when the owner and that change are still the current ones after it; otherwise it
/// is thrown away and the newer owner read. Every read waits at most `budget` and takes no more than
/// MAX_CLIPBOARD_BYTES; an owner that did not answer is not asked again until another owner has
/// taken the selection.
class x11_reader final : public clipboard_reader {
    Q_OBJECT

  public:
    /// Null when no connection to the X server can be opened or it lacks XFixes.
    static std::unique_ptr<x11_reader> open(std::chrono::milliseconds budget = X11_READ_BUDGET);
    ~x11_reader() override;

    void set_reading(bool on) override;
    bool sees_background_copies() const override { return true; }
    QString name() const override { return QStringLiteral("X11"); }
    /// On a Wayland desktop (through Xwayland) the password managers' mark never reaches an X client.
    QString caveat() const override;

  private:
    struct worker;
    explicit x11_reader(std::unique_ptr<worker> w);
    std::unique_ptr<worker> worker_;
};

}  // namespace uainflect

// A bounded read of the X11 clipboard on a connection of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "ui/clipboard_offer.h"

namespace uainflect {

/// How long one read may wait for the clipboard's owner, all its requests together.
inline constexpr std::chrono::milliseconds X11_READ_BUDGET{400};

/// One read and the window that owned the selection then.
struct x11_read {
    clipboard_offer offer;
    std::uint32_t owner = 0;
};

/// Reads the CLIPBOARD selection's targets and text from its owner, another X client, waiting no
/// longer than `budget` in all and taking no more than MAX_CLIPBOARD_BYTES. An owner that does not
/// answer in time gives `unreadable`; so does, at once, an owner window equal to `stalled_owner`
/// (one that did not answer the last time). Absent when no connection to the X server can be opened.
std::optional<x11_read> read_x11_clipboard(std::uint32_t stalled_owner = 0,
                                           std::chrono::milliseconds budget = X11_READ_BUDGET);

}  // namespace uainflect

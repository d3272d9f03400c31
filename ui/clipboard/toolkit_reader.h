// The clipboard as Qt's QClipboard shows it: what a focused window sees.
#pragma once

#include "ui/clipboard/clipboard_reader.h"

namespace uainflect {

/// Reads Qt's clipboard on the UI thread, once per change that Qt reports (and once when reading starts
/// after one). Qt's own waits apply (about 1 s per read on Wayland); it is the fallback where no
/// connection of the watch's own is possible.
class toolkit_reader final : public clipboard_reader {
    Q_OBJECT

  public:
    toolkit_reader();

    void set_reading(bool on) override;
    bool sees_background_copies() const override { return false; }
    QString name() const override { return QStringLiteral("Qt"); }

  private:
    void read_if_due();

    bool reading_ = false;
    // Qt reports every change of owner; until the next one, a read would find the same content.
    bool changed_ = true;
    bool queued_ = false;
};

}  // namespace uainflect

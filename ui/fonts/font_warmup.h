// Loads fontconfig's configuration and caches while the toolkit connects to the display.
#pragma once

#include <thread>

namespace uainflect {

/// The first text a window measures makes fontconfig read its configuration and font caches, a third of
/// what the first frame's fonts cost. Nothing of it needs the display, so it runs on a thread of its own
/// while the QApplication starts, and the window's first measurement finds it done.
///
/// Made before the QApplication, finished (waited for) before the first widget measures text.
class font_warmup {
  public:
    font_warmup();
    ~font_warmup();
    font_warmup(const font_warmup&) = delete;
    font_warmup& operator=(const font_warmup&) = delete;

    /// Waits until the configuration is loaded; the first call only.
    void finish();

  private:
    std::thread thread_;
};

}  // namespace uainflect

#include "ui/fonts/font_warmup.h"

#include <fontconfig/fontconfig.h>

namespace uainflect {

font_warmup::font_warmup() : thread_([] { FcInit(); }) {}

font_warmup::~font_warmup() {
    finish();
}

void font_warmup::finish() {
    // fontconfig installs its configuration with a compare-and-swap: a second loader running at the
    // same time would load it all again and throw one copy away, so nothing else may ask before this.
    if (thread_.joinable()) thread_.join();
}

}  // namespace uainflect

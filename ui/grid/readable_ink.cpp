/*
 * Chooses a text colour by measured contrast: two colours' luminances give a ratio, and a
 * preferred ink below the threshold gives way to black or white.
 */
#include "ui/grid/readable_ink.h"

#include <algorithm>
#include <cmath>

namespace uainflect {

namespace {

// Alpha is not read, so a translucent colour counts as opaque.
double luminance(const QColor& colour) {
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

}  // namespace

double contrast_ratio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // Lighter over darker, so the arguments' order doesn't matter; black and white give 1.05 /
    // 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readable_ink(const QColor& background, const QColor& preferred) {
    if (contrast_ratio(preferred, background) >= READABLE_CONTRAST) return preferred;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    // A tie goes to black.
    return contrast_ratio(black, background) >= contrast_ratio(white, background) ? black : white;
}

}  // namespace uainflect

// Text colours that stay readable on whatever background a palette gives.
#pragma once

#include <QColor>

namespace uainflect {

/// The contrast ratio of two colours as WCAG defines it, from 1 (equal) to 21 (black on white).
double contrast_ratio(const QColor& a, const QColor& b);

/// The least contrast of body text to its background (WCAG's level AA).
inline constexpr double READABLE_CONTRAST = 4.5;

/// `preferred` where it reaches READABLE_CONTRAST on `background`, else black or white, whichever
/// contrasts more: one of the two always reaches it (the worst background, of luminance 0.18, gives
/// 4.58 either way). A style's highlight under a light palette (Fusion's #308cc6 under white text: 3.7)
/// falls short of it.
QColor readable_ink(const QColor& background, const QColor& preferred);

}  // namespace uainflect

#include "ui/grid/form_mark.h"

#include <algorithm>

#include "ui/grid/readable_ink.h"

namespace uainflect {

namespace {

// Amber, the colour a highlighter pen leaves, in a light and a dark tone: black on the light one reads
// at 15:1, white on the dark one at 7.6:1, and both stand apart from the usual blue highlights.
const QColor LIGHT_MARK(0xFF, 0xE0, 0x8A);
const QColor DARK_MARK(0x6B, 0x4F, 0x00);
constexpr int DARK_BASE_BELOW = 128;
constexpr int FRAME_PARTS = 12;
constexpr int LEAST_FRAME = 2;

}  // namespace

QColor form_mark_background(const QPalette& palette, QPalette::ColorGroup group) {
    return palette.color(group, QPalette::Base).lightness() < DARK_BASE_BELOW ? DARK_MARK : LIGHT_MARK;
}

QColor form_mark_ink(const QPalette& palette, QPalette::ColorGroup group) {
    return readable_ink(form_mark_background(palette, group), palette.color(group, QPalette::Text));
}

int form_mark_frame(int row_height) {
    return std::max(LEAST_FRAME, row_height / FRAME_PARTS);
}

}  // namespace uainflect

#include "ui/grid/form_mark.h"

#include <QPainter>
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

void paint_form_mark(QPainter& painter, const QRect& rect, const QPalette& palette,
                     QPalette::ColorGroup group, bool selected) {
    const QColor mark = form_mark_background(palette, group);
    if (!selected) {
        painter.fillRect(rect, mark);
        return;
    }
    const int frame = std::max(LEAST_FRAME, rect.height() / FRAME_PARTS);
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), frame), mark);
    painter.fillRect(QRect(rect.left(), rect.bottom() - frame + 1, rect.width(), frame), mark);
    painter.fillRect(QRect(rect.left(), rect.top(), frame, rect.height()), mark);
    painter.fillRect(QRect(rect.right() - frame + 1, rect.top(), frame, rect.height()), mark);
}

}  // namespace uainflect

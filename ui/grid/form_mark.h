// The look of the cells that hold the form the user came from: a background of its own, readable on
// light and dark palettes, apart from the selection and the current cell.
#pragma once

#include <QColor>
#include <QPalette>
#include <QRect>

class QPainter;

namespace uainflect {

/// A pale amber where the palette's base is light, a dark amber where it is dark: neither the base nor
/// the selection's highlight, and with form_mark_ink() at READABLE_CONTRAST or more.
QColor form_mark_background(const QPalette& palette, QPalette::ColorGroup group);

/// The text colour on form_mark_background(): the palette's text where it reads, else black or white.
QColor form_mark_ink(const QPalette& palette, QPalette::ColorGroup group);

/// Paints the mark of the cell at `rect`. A cell that is not selected is filled with it, before the style
/// draws the cell (its focus frame goes over it); a selected one keeps it as a frame inside the
/// highlight, painted after the style, a twelfth of the row's height wide (3 px at the start size, at
/// least 2), so that it grows and shrinks with the text.
void paint_form_mark(QPainter& painter, const QRect& rect, const QPalette& palette,
                     QPalette::ColorGroup group, bool selected);

}  // namespace uainflect

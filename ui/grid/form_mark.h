// The look of the cells that hold the form the user came from: a background of its own, readable on
// light and dark palettes, apart from the selection and the current cell.
#pragma once

#include <QColor>
#include <QPalette>

namespace uainflect {

/// A pale amber where the palette's base is light, a dark amber where it is dark: neither the base nor
/// the selection's highlight, and with form_mark_ink() at READABLE_CONTRAST or more.
QColor form_mark_background(const QPalette& palette, QPalette::ColorGroup group);

/// The text colour on form_mark_background(): the palette's text where it reads, else black or white.
QColor form_mark_ink(const QPalette& palette, QPalette::ColorGroup group);

/// The width of the frame in the mark's colour that a marked cell keeps inside the selection's
/// highlight, so that a selected mark still shows: a twelfth of the row's height (3 px at the start
/// size), at least 2 px, so that it grows and shrinks with the text.
int form_mark_frame(int row_height);

}  // namespace uainflect

// Draws the grid's kind of text once, off screen, before the first table comes.
#pragma once

#include <QFont>

namespace uainflect {

/// The first table the grid paints makes the toolkit find fallback fonts for its Cyrillic and Japanese
/// text (fontconfig matches, font files opened, glyphs rasterised): tens of milliseconds between the
/// answer and the first row. Drawing a sample of such text in `font` and its bold once, into an image
/// nobody sees, while the window waits for its first word, does that work ahead. UI thread.
void warm_up_glyphs(const QFont& font);

}  // namespace uainflect

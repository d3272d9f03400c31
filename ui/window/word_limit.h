// How long a word the window takes: one bound shared by the word field and the clipboard watch.
#pragma once

#include <QtGlobal>

namespace uainflect {

/// The most characters (UTF-16 units) the word field holds. The longest Ukrainian words are about 30
/// letters, so a word or a short phrase never comes near it; it is a bound on what each typed key costs,
/// since a line edit lays its whole text out again at every key and an unbounded field makes typing
/// quadratic.
inline constexpr qsizetype MAX_WORD_CHARS = 256;

}  // namespace uainflect

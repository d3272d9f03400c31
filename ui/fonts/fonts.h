// The one font family of the window.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace uainflect {

/// Arial where installed; otherwise its metric-compatible twins keep the widths the layout was made
/// for. They also carry the combining acute (U+0301) that marks the stress, placed over Cyrillic
/// letters. Glyphs that none of them has (kana, kanji, fullwidth parentheses) come from the system's
/// font fallback, so no cell shows empty boxes.
///
/// The first of them that is installed, alone: given a list, the toolkit looks up the system's fallback
/// fonts for every script at every size at once, a search through all installed fonts each time; given
/// one family, it looks them up only for text the family has no glyphs for. All three where none is
/// installed, so that whatever stands in for Arial on the system is still asked for first.
QStringList arial_families();

inline QFont arial(int points, QFont::Weight weight) {
    QFont font;
    font.setFamilies(arial_families());
    font.setPointSize(points);
    font.setWeight(weight);
    return font;
}

/// `font` with the families of arial() in front of its own, at its own size and weight.
inline QFont with_arial_families(QFont font) {
    font.setFamilies(arial_families());
    return font;
}

/// `font` for the window's own fixed texts: kana, kanji and ASCII, which need none of the shaping a
/// font's OpenType tables do (ligatures, marks, contextual forms) and show the same without it.
/// Shaping them would read and check those tables of each CJK fallback face before the first frame.
/// Texts the user brings (the word, the cells, a copied text) keep their shaping: their stress marks
/// are placed by it.
inline QFont unshaped(QFont font) {
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

/// The families of arial() as a CSS font-family value, for rich text.
inline QString css_families() {
    return QStringLiteral("\"Arial\", \"Liberation Sans\", \"Arimo\"");
}

}  // namespace uainflect

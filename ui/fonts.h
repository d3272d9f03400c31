// The one font family of the window.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace uainflect {

/// Arial where installed; otherwise its metric-compatible twins keep the widths the layout was made
/// for. Glyphs that none of them has (kana, kanji, fullwidth parentheses) come from the system's
/// font fallback, so no cell shows empty boxes.
inline QFont arial(int points, QFont::Weight weight) {
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
    font.setPointSize(points);
    font.setWeight(weight);
    return font;
}

}  // namespace uainflect

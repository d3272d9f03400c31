// Where a word form stands in a shaped inflection table, and the Japanese names of those places.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "shaping/table_row.h"

namespace uainflect {

/// A cell of the grid: its row among the display rows and its column.
struct cell_place {
    std::size_t row = 0;
    std::size_t column = 0;
};

inline bool operator==(const cell_place& a, const cell_place& b) {
    return a.row == b.row && a.column == b.column;
}

/// A cell that holds the form looked for, and the name of its place: the glosses of its row's term
/// (for a verb with the tense or mood of the section it stands in) and of its column's header rows,
/// joined by ・ (与格・単数, 現在・1人称・単数). A place whose row and column carry no gloss is named by its
/// row and column (3行2列).
struct form_place {
    cell_place cell;
    std::string name;
};

/// The most places the status line's sentence names; the rest it counts.
inline constexpr std::size_t MAX_NAMED_PLACES = 8;

/// A text spelt as a learner compares it: the stress mark U+0301 dropped, ’ (U+2019) and ʼ (U+02BC) taken
/// as ', lower case (the full mapping), and composed (NFC) where other combining marks remain, so that a
/// й typed as и and U+0306 is a й.
std::string learner_spelling(std::string_view text);

/// The cells of `rows` (as shape_display_rows makes them) that hold `form` as one of their words: a cell
/// may hold a preposition before it (на/у воді́) or variants split by a comma or a slash. Compared as
/// learner_spelling() spells both. Glosses（…）, the first column (the rows' terms) and the grid's own
/// header rows never match. Row by row, left to right. One pass over the rows' text; nothing else is
/// looked at more than once per place found.
std::vector<form_place> find_form_places(const std::vector<display_row>& rows, std::string_view form);

/// The status line's sentence on where `form`, reached from a lookup of it, stands in the table of its
/// dictionary form `lemma`: 「воді → вода：与格・単数、前置格・単数」 (each name once, at most
/// MAX_NAMED_PLACES, then how many more), or, with no places, that the table does not hold it.
std::string describe_form_places(std::string_view form, std::string_view lemma,
                                 const std::vector<form_place>& places);

}  // namespace uainflect

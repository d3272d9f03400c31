// Where a grid cell stands, read from the header rows that the shaping writes: the headings over each
// column and the kind of table, for what a screen reader says beside a cell and when a table arrives.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "shaping/table_row.h"

namespace uainflect {

/// The kinds of table the shaping's layouts make.
enum class table_kind {
    by_case_and_number,  ///< the number header alone: a noun's declension
    by_case_and_gender,  ///< the case and number header over the gender header: an adjective's
    verb,                ///< the infinitive header over the number header: a verb's conjugation
};

/// The number of header rows that the shaping put first in `rows` (display rows as shape_display_rows
/// returns them): 2 for the gendered layout and for a verb table, 1 otherwise; 0 for no rows.
std::size_t header_row_count(const std::vector<display_row>& rows);

/// The kind of table that `rows` make.
table_kind kind_of_table(const std::vector<display_row>& rows);

/// Per column, what the header rows say over it, top row first, joined with one space: однина（単数） over a
/// noun's second column, однина（単数） чол. р.（男性） over an adjective's. A header cell left empty beside
/// a heading to its left, over a column that a lower header row names, takes that heading: the service's
/// однина spans the three gender columns. The infinitive row names the table, not a column, and counts
/// for none. Empty where the header rows say nothing.
std::array<std::string, MAX_COLS> column_headings(const std::vector<display_row>& rows);

}  // namespace uainflect

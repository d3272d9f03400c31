#include "shaping/table_places.h"

namespace uainflect {

namespace {

// The fixed first cell of the gendered layout's first header row (see shape_display_rows).
constexpr char CASE_HEADING[] = "відмінок（格）";

const std::string& cell(const display_row& row, std::size_t column) {
    static const std::string empty;
    return column < row.size() ? row[column] : empty;
}

}  // namespace

// The layouts, as shape_display_rows writes them: the gendered one starts with the case and number header,
// whose first cell is the fixed відмінок（格）, followed by the gender header; the other starts with the
// number header, whose first cell is empty, unless the infinitive header (its first cell the glossed
// Інфінітив) comes before it.
std::size_t header_row_count(const std::vector<display_row>& rows) {
    if (rows.empty()) return 0;
    if (rows.size() >= 2 && !cell(rows[0], 0).empty()) return 2;
    return 1;
}

table_kind kind_of_table(const std::vector<display_row>& rows) {
    if (header_row_count(rows) < 2) return table_kind::by_case_and_number;
    return cell(rows[0], 0) == CASE_HEADING ? table_kind::by_case_and_gender : table_kind::verb;
}

std::array<std::string, MAX_COLS> column_headings(const std::vector<display_row>& rows) {
    const std::size_t headers = header_row_count(rows);
    // The verb's first header row is its infinitive: the table's title.
    const std::size_t first = headers == 2 && kind_of_table(rows) == table_kind::verb ? 1 : 0;
    std::array<std::string, MAX_COLS> headings;
    for (std::size_t column = 0; column < MAX_COLS; ++column) {
        for (std::size_t r = first; r < headers; ++r) {
            std::string text = cell(rows[r], column);
            if (text.empty()) {
                bool named_below = false;
                for (std::size_t lower = r + 1; lower < headers; ++lower)
                    named_below = named_below || !cell(rows[lower], column).empty();
                for (std::size_t left = column; named_below && text.empty() && left-- > 0;)
                    text = cell(rows[r], left);
            }
            if (text.empty()) continue;
            if (!headings[column].empty()) headings[column] += ' ';
            headings[column] += text;
        }
    }
    return headings;
}

}  // namespace uainflect

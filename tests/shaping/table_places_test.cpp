// The headings over the grid's columns and the kind of table, read from the layouts the shaping writes.
#include "shaping/table_places.h"

#include <gtest/gtest.h>

#include "shaping/table_shaping.h"

namespace uainflect {
namespace {

using headings = std::array<std::string, MAX_COLS>;

struct places_case {
    const char* name;
    std::vector<table_row> service_rows;
    std::size_t header_rows;
    table_kind kind;
    headings columns;
};

class TablePlaces : public testing::TestWithParam<places_case> {};

TEST_P(TablePlaces, ReadsTheShapedHeaderRows) {
    const places_case& c = GetParam();
    const std::vector<display_row> rows = shape_display_rows(c.service_rows);
    EXPECT_EQ(header_row_count(rows), c.header_rows);
    EXPECT_EQ(kind_of_table(rows), c.kind);
    EXPECT_EQ(column_headings(rows), c.columns);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TablePlaces,
    testing::Values(
        places_case{"noun",
                    {{"відмінок", "однина", "множина"}, {"називний", "книга", "книги"}},
                    1,
                    table_kind::by_case_and_number,
                    {"", "однина（単数）", "множина（複数）", "", ""}},
        // однина spans the three gender columns in the service's table; the gender row names each.
        places_case{"adjective",
                    {{"відмінок", "однина", "", "", "множина"},
                     {"", "чол. р.", "жін. р.", "сер. р.", ""},
                     {"називний", "новий", "нова", "нове", "нові"}},
                    2,
                    table_kind::by_case_and_gender,
                    {"відмінок（格）", "однина（単数） чол. р.（男性）", "однина（単数） жін. р.（女性）",
                     "однина（単数） сер. р.（中性）", "множина（複数）"}},
        // The infinitive row names the table, not a column.
        places_case{"verb",
                    {{"Інфінітив", "читати"}, {"", "однина", "множина"}, {"1 особа", "читаю", "читаємо"}},
                    2,
                    table_kind::verb,
                    {"", "однина（単数）", "множина（複数）", "", ""}},
        // Without a lemma there is no infinitive row, and the number header stands alone.
        places_case{"verb_without_lemma",
                    {{"Інфінітив", ""}, {"", "однина", "множина"}, {"1 особа", "читаю", "читаємо"}},
                    1,
                    table_kind::by_case_and_number,
                    {"", "однина（単数）", "множина（複数）", "", ""}},
        // A data row whose first cell is empty stays data: only the layout's own rows are headings.
        places_case{"data_row_with_empty_first_cell",
                    {{"відмінок", "однина", "множина"}, {"", "a", "b"}},
                    1,
                    table_kind::by_case_and_number,
                    {"", "однина（単数）", "множина（複数）", "", ""}},
        places_case{"five_cell_number_header",
                    {{"відмінок", "однина", "", "", "множина"}, {"називний", "a", "", "", "b"}},
                    1,
                    table_kind::by_case_and_number,
                    {"", "однина（単数）", "", "", "множина（複数）"}}),
    [](const testing::TestParamInfo<places_case>& info) { return std::string(info.param.name); });

TEST(TablePlaces, NoRowsHaveNoHeadings) {
    EXPECT_EQ(header_row_count({}), 0u);
    EXPECT_EQ(column_headings({}), headings{});
}

}  // namespace
}  // namespace uainflect

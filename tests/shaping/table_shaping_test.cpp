// Recognising the service's label rows and shaping its table into the grid's rows.
#include "shaping/table_shaping.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace uainflect;
using rows_t = std::vector<table_row>;

// ---------------------------------------------------------------------------------------------------------
// Row tests

struct row_kind_case {
    // Becomes part of the test's name, so it must be unique within the list and hold only letters,
    // digits or underscores.
    const char* name;
    table_row cells;
    // True when a cell holds a gender label. The stop after the first part is required, while the
    // space and the last stop are not: "чол.р" counts and "чол р." does not. No-break and em
    // spaces are accepted, a zero-width space is not.
    bool gender;
    // True when at least two cells hold a number word and no cell holds a gender label. Cells are
    // counted, not words, so "однина множина" in one cell is not enough, while однина in two cells
    // is.
    bool sg_pl;
    // Needs both відмінок and a number word, which may share one cell. A gender label does not
    // prevent it, unlike in the number row test.
    bool main_header;
    // Needs two cells or more, with the label at the start of the first after any white space. The
    // second cell may be blank; an empty lemma is dealt with later, in shaping.
    bool infinitive;
};

class RowKinds : public ::testing::TestWithParam<row_kind_case> {};

// The four tests are independent and may hold together: a row of відмінок, однина and множина is
// both a number row and a main header. Each check carries the name of its function, so a failure
// tells which of them disagreed.
TEST_P(RowKinds, AreRecognised) {
    const auto& p = GetParam();
    EXPECT_EQ(has_any_gender_token(p.cells), p.gender) << "has_any_gender_token";
    EXPECT_EQ(is_sg_pl_label_row(p.cells), p.sg_pl) << "is_sg_pl_label_row";
    EXPECT_EQ(is_main_header_row(p.cells), p.main_header) << "is_main_header_row";
    EXPECT_EQ(is_infinitive_row(p.cells), p.infinitive) << "is_infinitive_row";
}

// The near misses fix the limits of the matching: a Latin p or i in place of the Cyrillic letter
// does not match, and ill-formed bytes match none of the four.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowKinds,
    ::testing::Values(
        // name, cells, gender, sg_pl, main_header, infinitive
        row_kind_case{"no_cells", {}, false, false, false, false},
        row_kind_case{"one_blank_cell", {""}, false, false, false, false},
        row_kind_case{"gender_row", {"", "чол. р.", "жін. р.", "сер. р.", ""}, true, false, false, false},
        row_kind_case{"gender_capitals", {"ЧОЛ. Р."}, true, false, false, false},
        row_kind_case{"gender_without_space_or_stop", {"чол.р"}, true, false, false, false},
        row_kind_case{"gender_inside_longer_word", {"сер. рід"}, true, false, false, false},
        row_kind_case{"gender_with_no_break_space", {"чол.\u00A0р."}, true, false, false, false},
        row_kind_case{"gender_with_em_space", {"жін.\u2003р."}, true, false, false, false},
        row_kind_case{"gender_with_zero_width_space", {"жін.\u200Bр."}, false, false, false, false},
        row_kind_case{"gender_without_full_stop", {"чол р."}, false, false, false, false},
        row_kind_case{"gender_latin_p", {"чол. p."}, false, false, false, false},
        row_kind_case{"number_row", {"", "однина", "множина"}, false, true, false, false},
        row_kind_case{"number_row_capitals", {"ОДНИНА", "МНОЖИНА"}, false, true, false, false},
        row_kind_case{
            "number_between_no_break_spaces", {"\u00A0однина\u00A0", "множина"}, false, true, false, false},
        row_kind_case{"same_number_twice", {"однина", "однина"}, false, true, false, false},
        row_kind_case{"number_as_substring", {"однинами", "множинах"}, false, true, false, false},
        row_kind_case{"one_cell_with_both_numbers", {"однина множина"}, false, false, false, false},
        row_kind_case{
            "both_numbers_in_one_of_two_cells", {"однина множина", "книга"}, false, false, false, false},
        row_kind_case{"number_row_with_gender", {"однина", "множина", "чол. р."}, true, false, false, false},
        row_kind_case{"main_header", {"відмінок", "однина", "множина"}, false, true, true, false},
        row_kind_case{"main_header_in_one_cell", {"відмінок / однина"}, false, false, true, false},
        row_kind_case{"main_header_capitals", {"ВІДМІНОК", "ОДНИНА", "МНОЖИНА"}, false, true, true, false},
        row_kind_case{"main_header_with_gender", {"відмінок", "однина", "чол. р."}, true, false, true, false},
        row_kind_case{"case_without_number", {"відмінок", "чол. р."}, true, false, false, false},
        row_kind_case{"case_label_alone", {"відмінок"}, false, false, false, false},
        row_kind_case{"infinitive", {"Інфінітив", "читати"}, false, false, false, true},
        row_kind_case{"infinitive_capitals", {"ІНФІНІТИВ", "ЧИТАТИ"}, false, false, false, true},
        row_kind_case{"infinitive_label_alone", {"Інфінітив"}, false, false, false, false},
        row_kind_case{"infinitive_blank_second_cell", {"Інфінітив", ""}, false, false, false, true},
        row_kind_case{"infinitive_no_break_space_cell", {"Інфінітив", "\u00A0"}, false, false, false, true},
        row_kind_case{"infinitive_prefix", {"інфінітиви", "x"}, false, false, false, true},
        row_kind_case{"infinitive_after_whitespace", {"\u00A0 Інфінітив", "x"}, false, false, false, true},
        row_kind_case{"infinitive_in_second_cell", {"", "Інфінітив"}, false, false, false, false},
        row_kind_case{"infinitive_latin_i", {"iнфінітив", "x"}, false, false, false, false},
        row_kind_case{"data_row", {"називний", "книга", "книги"}, false, false, false, false},
        row_kind_case{"ill_formed_bytes", {"\xFF", "одн\xC0", "\xE2\x80"}, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------------
// Finders

const table_row DATA{"1 особа", "читаю", "читаємо"};
// Has four cells and no plural column, unlike the five-cell gender rows in the adjective tables.
const table_row GENDER{"", "чол. р.", "жін. р.", "сер. р."};
const table_row NUMBERS{"", "однина", "множина"};
const table_row INFINITIVE{"Інфінітив", "читати"};

// Puts last at index data_rows, behind that many plain rows. data_then(7, GENDER) is eight rows
// long with the gender row at index 7, the last place the search covers.
rows_t data_then(std::size_t data_rows, const table_row& last) {
    rows_t rows(data_rows, DATA);
    rows.push_back(last);
    return rows;
}

// The window is what keeps a gender label far down a verb's past tense from turning the table into
// one by gender. Index 7 is found and index 8 is not.
TEST(FindGenderHeaderIndex, LooksAtTheFirstEightRowsOnly) {
    EXPECT_EQ(find_gender_header_index({GENDER}), std::optional<std::size_t>(0));
    EXPECT_EQ(find_gender_header_index(data_then(3, GENDER)), std::optional<std::size_t>(3));
    EXPECT_EQ(find_gender_header_index(data_then(7, GENDER)), std::optional<std::size_t>(7));
    EXPECT_EQ(find_gender_header_index(data_then(8, GENDER)), std::nullopt);
    EXPECT_EQ(find_gender_header_index({DATA, NUMBERS}), std::nullopt);
    EXPECT_EQ(find_gender_header_index({}), std::nullopt);
    rows_t two = data_then(2, GENDER);
    // Gender rows now stand at 2 and 3, and the first one wins.
    two.push_back(GENDER);
    EXPECT_EQ(find_gender_header_index(two), std::optional<std::size_t>(2));
}

// The result pairs the row's index with the lemma. Both are absent when no row is found, which
// differs from a row found with an empty lemma.
TEST(FindInfinitiveRow, ReturnsPositionAndLemmaWithinTheWindow) {
    using result = std::pair<std::optional<std::size_t>, std::optional<std::string>>;
    EXPECT_EQ(find_infinitive_row({INFINITIVE, NUMBERS}), result(0, "читати"));
    // The same window of eight rows as for the gender row: index 7 is inside, and index 8 below
    // gives neither a position nor a lemma.
    EXPECT_EQ(find_infinitive_row(data_then(7, INFINITIVE)), result(7, "читати"));
    EXPECT_EQ(find_infinitive_row(data_then(8, INFINITIVE)), result(std::nullopt, std::nullopt));
    EXPECT_EQ(find_infinitive_row({DATA}), result(std::nullopt, std::nullopt));
    // Every cell after the label belongs to the lemma. Blank ones are skipped and the others
    // joined by one space, so the gap between the two verbs does not leave a double space.
    EXPECT_EQ(find_infinitive_row({{"Інфінітив", "читати", "", "прочитати"}}), result(0, "читати прочитати"));
    EXPECT_EQ(find_infinitive_row({{"Інфінітив", " \u00A0читати\t\t", "\u2003"}}), result(0, "читати"));
    // The lemma is present but empty here. Shaping relies on this to leave out the infinitive row.
    EXPECT_EQ(find_infinitive_row({{"Інфінітив", ""}}), result(0, ""));
    // A label without a second cell does not end the search; the next row is taken. The lemma
    // keeps its capitals although the label is matched without regard to case.
    EXPECT_EQ(find_infinitive_row({{"Інфінітив"}, {"ІНФІНІТИВ", "ЧИТАТИ"}}), result(1, "ЧИТАТИ"));
    EXPECT_EQ(find_infinitive_row({{"Інфінітив", "a"}, {"Інфінітив", "b"}}), result(0, "a"));
}

// Counts the label rows at the top and stops at the first row that is none. Infinitive, number and
// main header rows count as labels; a gender row does not, so a table that begins with one gives
// 0.
TEST(FirstDataRowIndexForVerbs, SkipsLeadingLabelRowsWithoutWindow) {
    EXPECT_EQ(first_data_row_index_for_verbs({DATA, NUMBERS}), 0u);
    // The number row behind the data is not reached: two labels are passed and the answer is the
    // index of the first data row.
    EXPECT_EQ(first_data_row_index_for_verbs({INFINITIVE, NUMBERS, DATA, NUMBERS}), 2u);
    EXPECT_EQ(first_data_row_index_for_verbs({{"відмінок", "однина", "множина"}, DATA}), 1u);
    // With nothing but labels the result equals the number of rows, one past the last, so it must
    // be compared with the size before it is used as an index.
    EXPECT_EQ(first_data_row_index_for_verbs({INFINITIVE, NUMBERS}), 2u);
    EXPECT_EQ(first_data_row_index_for_verbs({GENDER, DATA}), 0u);
    EXPECT_EQ(first_data_row_index_for_verbs({}), 0u);
    // Ten label rows go past the eight that the two finders look at, which shows that this count
    // has no such limit.
    rows_t many(10, NUMBERS);
    many.push_back(DATA);
    EXPECT_EQ(first_data_row_index_for_verbs(many), 10u);
}

// Without a second argument the width is five. Shorter lists are filled with empty texts and
// longer ones lose their end, so with seven texts the sixth and seventh are gone.
TEST(PadCols, FillsOrCutsWithoutTouchingTheKeptTexts) {
    const std::vector<std::string> three{"a", "", "c"};
    EXPECT_EQ(pad_cols(three), (std::vector<std::string>{"a", "", "c", "", ""}));
    EXPECT_EQ(pad_cols({}), (std::vector<std::string>{"", "", "", "", ""}));
    EXPECT_EQ(pad_cols({"1", "2", "3", "4", "5"}), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(pad_cols({"1", "2", "3", "4", "5", "6", "7"}),
              (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(pad_cols(three, 2), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(pad_cols(three, 0), std::vector<std::string>{});
    // Padding does not trim: the spaces around the text stay.
    EXPECT_EQ(pad_cols({" x "}, 2), (std::vector<std::string>{" x ", ""}));
    // The argument itself is left unchanged by the calls above.
    EXPECT_EQ(three, (std::vector<std::string>{"a", "", "c"}));
}

// ---------------------------------------------------------------------------------------------------------
// shape_display_rows

struct shape_case {
    const char* name;
    // The rows as the service sends them, which may have any number of cells, even none.
    rows_t input;
    std::vector<display_row> expected;
};

class ShapeDisplayRows : public ::testing::TestWithParam<shape_case> {};

// Compares the whole grid, header rows included, so a case fails when a row is missing, added or
// out of order.
TEST_P(ShapeDisplayRows, GivesTheGridRows) {
    const auto out = shape_display_rows(GetParam().input);
    EXPECT_EQ(out, GetParam().expected);
    // The grid has a fixed number of columns, and code that reads a shaped row may rely on that
    // width.
    for (const auto& row : out) EXPECT_EQ(row.size(), MAX_COLS);
}

// Heads a table without a gender row when the service's first row has three cells or fewer; the
// plural is then column 2. An empty table gets this header as well.
const display_row NUMBER_HEADER_3{"", "однина（単数）", "множина（複数）", "", ""};
// Used from four cells in the first row upwards: the plural moves to column 4. Only the length of
// that first row decides, even if the row itself is dropped.
const display_row NUMBER_HEADER_5{"", "однина（単数）", "", "", "множина（複数）"};
// With a gender row found, the first column is headed відмінок（格）; without one it stays empty, as
// in the number headers above. The choice between three and five cells is the same.
const display_row CASE_HEADER_3{"відмінок（格）", "однина（単数）", "множина（複数）", "", ""};
const display_row CASE_HEADER_5{"відмінок（格）", "однина（単数）", "", "", "множина（複数）"};
// Written in this fixed order whatever order the service's gender row has. A four-cell gender row
// beyond the window comes out the same, because it is kept as data and its labels are glossed.
const display_row GENDER_HEADER{"", "чол. р.（男性）", "жін. р.（女性）", "сер. р.（中性）", ""};
// The label is a fixed text, so a service row in capitals gives this spelling too, while the lemma
// beside it is kept as received.
const display_row INFINITIVE_HEADER{"Інфінітив（不定形）", "читати", "", "", ""};

// Seven rows on purpose: a row appended to them stands at index 7, the last the gender search
// sees, and one more row in between moves it to index 8. Adding or removing a row here would
// change what both of those cases test.
const rows_t VERB_ROWS{{"Інфінітив", "читати"},         {"", "однина", "множина"},
                       {"1 особа", "читаю", "читаємо"}, {"2 особа", "читаєш", "читаєте"},
                       {"3 особа", "читає", "читають"}, {"МИНУЛИЙ ЧАС"},
                       {"", "однина", "множина"}};
// Both number rows of the input are gone, and the one header here is written by the shaping. The
// tense heading stays as a row of its own, glossed in its first cell.
const std::vector<display_row> VERB_RESULT{INFINITIVE_HEADER,
                                           NUMBER_HEADER_3,
                                           {"1 особа（1人称）", "читаю", "читаємо", "", ""},
                                           {"2 особа（2人称）", "читаєш", "читаєте", "", ""},
                                           {"3 особа（3人称）", "читає", "читають", "", ""},
                                           {"МИНУЛИЙ ЧАС（過去）", "", "", "", ""}};

const rows_t ADJECTIVE_ROWS{{"відмінок", "однина", "", "", "множина"},
                            {"", "чол. р.", "жін. р.", "сер. р.", ""},
                            {"називний", "новий", "нова", "нове", "нові"},
                            {"родовий", "нового", "нової", "нового", "нових"}};
// Everything down to the gender row is replaced by two header rows, and the rows after it follow
// with a gloss on the case name.
const std::vector<display_row> ADJECTIVE_RESULT{CASE_HEADER_5,
                                                GENDER_HEADER,
                                                {"називний（主格）", "новий", "нова", "нове", "нові"},
                                                {"родовий（生格）", "нового", "нової", "нового", "нових"}};

// Joins two lists so that a case can extend a shared table. Braces alone give the compiler no type
// to deduce, which is why the operands below are written with their type.
template <typename T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Works on a copy of the case and changes the first row on both sides, so the rest must come out
// as before. With three cells instead of five in the first input row, only the case header changes
// to the three-cell form.
shape_case replace_first_row(const char* name, shape_case c, table_row first, display_row first_out) {
    c.name = name;
    // Calling front needs at least one row in the input and in the expected grid.
    c.input.front() = std::move(first);
    c.expected.front() = std::move(first_out);
    return c;
}

// Named because it is used twice, as a case and as the base of the next one. It copies the
// constants above when it is initialised, so they have to stay defined before it.
const shape_case ADJECTIVE_CASE{"table_with_gender_row", ADJECTIVE_ROWS, ADJECTIVE_RESULT};

// The cases follow two paths. With a gender row in the window, all rows down to it are dropped and
// all after it are kept, even a main header. Otherwise the grid is the infinitive row, if its
// lemma is not empty, a number header, and the remaining rows without label rows wherever they
// stand. For example, eight data rows, an infinitive row at index 8 and one more data row give a
// header and nine rows: the infinitive is too far down to be shown, yet is still dropped as a
// label.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShapeDisplayRows,
    ::testing::Values(
        shape_case{"table_by_case_and_number",
                   {{"відмінок", "однина", "множина"},
                    {"називний", "книга", "книги"},
                    {"родовий", "книги", "книг"},
                    {"кличний", "книго", "книги"}},
                   {NUMBER_HEADER_3,
                    {"називний（主格）", "книга", "книги", "", ""},
                    {"родовий（生格）", "книги", "книг", "", ""},
                    {"кличний（呼格）", "книго", "книги", "", ""}}},
        ADJECTIVE_CASE,
        replace_first_row("gender_row_with_three_cell_first_row", ADJECTIVE_CASE,
                          {"відмінок", "однина", "множина"}, CASE_HEADER_3),
        shape_case{"nothing_after_gender_row_is_dropped",
                   ADJECTIVE_ROWS + rows_t{{"відмінок", "однина", "множина"}, {"Інфінітив", "читати"}},
                   ADJECTIVE_RESULT +
                       std::vector<display_row>{{"відмінок", "однина（単数）", "множина（複数）", "", ""},
                                                {"Інфінітив（不定形）", "читати", "", "", ""}}},
        shape_case{"rows_above_gender_row_are_dropped",
                   {{"ТЕПЕРІШНІЙ ЧАС"},
                    {"1 особа", "читаю"},
                    {"", "чол. р.", "жін. р.", "сер. р."},
                    {"", "a", "b", "c"}},
                   {CASE_HEADER_3, GENDER_HEADER, {"", "a", "b", "c", ""}}},
        shape_case{"verb_table", VERB_ROWS, VERB_RESULT},
        shape_case{"first_row_of_one_cell",
                   {{"ТЕПЕРІШНІЙ ЧАС"}, {"1 особа", "читаю", "читаємо"}},
                   {NUMBER_HEADER_3,
                    {"ТЕПЕРІШНІЙ ЧАС（現在）", "", "", "", ""},
                    {"1 особа（1人称）", "читаю", "читаємо", "", ""}}},
        shape_case{"gender_label_at_position_eight_is_not_seen",
                   VERB_ROWS + rows_t{{"", "однина", "множина"}, {"", "чол. р.", "жін. р.", "сер. р."}},
                   VERB_RESULT + std::vector<display_row>{GENDER_HEADER}},
        shape_case{"gender_label_at_position_seven_is_seen",
                   VERB_ROWS + rows_t{{"", "чол. р.", "жін. р.", "сер. р."},
                                      {"", "читав", "читала", "читало", "читали"}},
                   {CASE_HEADER_3, GENDER_HEADER, {"", "читав", "читала", "читало", "читали"}}},
        shape_case{"gender_label_at_position_zero",
                   {{"", "чол. р.", "жін. р.", "сер. р."}},
                   {CASE_HEADER_5, GENDER_HEADER}},
        shape_case{"gender_row_is_labelled_in_fixed_order",
                   {{"відмінок", "однина", "множина"}, {"сер. р.", "жін. р.", "чол. р."}, {"x"}},
                   {CASE_HEADER_3, GENDER_HEADER, {"x", "", "", "", ""}}},
        shape_case{"infinitive_with_empty_lemma",
                   {{"Інфінітив", ""}, {"", "однина", "множина"}, {"1 особа", "читаю", "читаємо"}},
                   {NUMBER_HEADER_3, {"1 особа（1人称）", "читаю", "читаємо", "", ""}}},
        shape_case{"infinitive_with_no_break_space_lemma",
                   {{"Інфінітив", "\u00A0"}, {"", "однина", "множина"}, {"1 особа", "читаю", "читаємо"}},
                   {NUMBER_HEADER_3, {"1 особа（1人称）", "читаю", "читаємо", "", ""}}},
        shape_case{"infinitive_label_alone_is_data",
                   {{"Інфінітив"}, {"1 особа", "читаю", "читаємо"}},
                   {NUMBER_HEADER_3,
                    {"Інфінітив（不定形）", "", "", "", ""},
                    {"1 особа（1人称）", "читаю", "читаємо", "", ""}}},
        shape_case{"lemma_from_several_cells",
                   {{"Інфінітив", "читати", "", "прочитати"}, {"1 особа", "читаю"}},
                   {{"Інфінітив（不定形）", "читати прочитати", "", "", ""},
                    NUMBER_HEADER_5,
                    {"1 особа（1人称）", "читаю", "", "", ""}}},
        shape_case{"lemma_is_not_glossed",
                   {{"Інфінітив", "однина"}, {"x"}},
                   {{"Інфінітив（不定形）", "однина", "", "", ""}, NUMBER_HEADER_3, {"x", "", "", "", ""}}},
        shape_case{"infinitive_row_outside_window_is_dropped", rows_t(8, DATA) + rows_t{INFINITIVE, DATA},
                   std::vector<display_row>{NUMBER_HEADER_3} +
                       std::vector<display_row>(9, {"1 особа（1人称）", "читаю", "читаємо", "", ""})},
        shape_case{"rows_longer_than_five",
                   {{"відмінок", "однина", "множина"}, {"називний", "a1", "a2", "a3", "a4", "a5", "a6"}},
                   {NUMBER_HEADER_3, {"називний（主格）", "a1", "a2", "a3", "a4"}}},
        shape_case{"first_row_of_seven_cells",
                   {{"відмінок", "однина", "", "", "", "", "множина"}, {"називний", "a1"}},
                   {NUMBER_HEADER_5, {"називний（主格）", "a1", "", "", ""}}},
        shape_case{"first_row_of_four_cells_takes_five_cell_variant",
                   {{"відмінок", "однина", "", "множина"}, {"x"}},
                   {NUMBER_HEADER_5, {"x", "", "", "", ""}}},
        shape_case{"only_a_main_header", {{"відмінок", "однина", "множина"}}, {NUMBER_HEADER_3}},
        shape_case{"only_label_rows",
                   {{"Інфінітив", "читати"}, {"", "однина", "множина"}},
                   {INFINITIVE_HEADER, NUMBER_HEADER_3}},
        shape_case{"capital_letters",
                   {{"ВІДМІНОК", "ОДНИНА", "МНОЖИНА"}, {"НАЗИВНИЙ", "КНИГА", "КНИГИ"}},
                   {NUMBER_HEADER_3, {"НАЗИВНИЙ（主格）", "КНИГА", "КНИГИ", "", ""}}},
        shape_case{"capital_infinitive",
                   {{"ІНФІНІТИВ", "ЧИТАТИ"}, {"x"}},
                   {{"Інфінітив（不定形）", "ЧИТАТИ", "", "", ""}, NUMBER_HEADER_3, {"x", "", "", "", ""}}},
        shape_case{"capital_gender_label",
                   {{"відмінок", "однина", "множина"}, {"", "ЧОЛ. Р.", "ЖІН. Р.", "СЕР. Р."}, {"x"}},
                   {CASE_HEADER_3, GENDER_HEADER, {"x", "", "", "", ""}}},
        shape_case{"no_break_spaces",
                   {{"\u00A0однина\u00A0", "множина"}, {"", "на\u00A0\u00A0книзі", " ", "\u00A0"}},
                   {NUMBER_HEADER_3, {"", "на книзі", "", "", ""}}},
        shape_case{"gender_label_with_no_break_space",
                   {{"відмінок", "однина", "множина"}, {"", "чол.\u00A0р."}, {"x"}},
                   {CASE_HEADER_3, GENDER_HEADER, {"x", "", "", "", ""}}},
        shape_case{"cells_are_counted_not_words",
                   {{"однина множина"}},
                   {NUMBER_HEADER_3, {"однина（単数） множина（複数）", "", "", "", ""}}},
        shape_case{"main_header_in_one_cell_is_dropped",
                   {{"відмінок / однина"}, {"x"}},
                   {NUMBER_HEADER_3, {"x", "", "", "", ""}}},
        shape_case{"label_rows_among_data_are_dropped_anywhere",
                   rows_t{DATA} + rows_t(9, NUMBERS) + rows_t{{"відмінок", "однина"}, INFINITIVE, DATA},
                   {NUMBER_HEADER_3,
                    {"1 особа（1人称）", "читаю", "читаємо", "", ""},
                    {"1 особа（1人称）", "читаю", "читаємо", "", ""}}},
        shape_case{
            "gender_label_in_number_row_is_shown",
            rows_t(8, {"x"}) + rows_t{{"однина", "множина", "чол. р."}},
            std::vector<display_row>{NUMBER_HEADER_3} + std::vector<display_row>(8, {"x", "", "", "", ""}) +
                std::vector<display_row>{{"однина（単数）", "множина（複数）", "чол. р.（男性）", "", ""}}},
        shape_case{
            "row_without_cells", {{}, {"x"}}, {NUMBER_HEADER_3, {"", "", "", "", ""}, {"x", "", "", "", ""}}},
        shape_case{"cells_keep_positions_blank_cells_empty",
                   {{"відмінок", "однина", "множина"}, {"", "\t", "книга", "", "\u3000", "z"}},
                   {NUMBER_HEADER_3, {"", "", "книга", "", ""}}},
        shape_case{"no_list_at_all", {}, {NUMBER_HEADER_3}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

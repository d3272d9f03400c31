// Turns the rows of the service's inflection table into the grid's rows with the program's own headers.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shaping/table_row.h"
#include "shaping/term_glossing.h"

namespace uainflect {

namespace detail {

// "(" MASCULINE_PAT "|" FEMININE_PAT "|" NEUTER_PAT ")", joined at compile time.
inline constexpr auto GENDER_PAT_TEXT = [] {
    constexpr std::string_view parts[] = {"(", MASCULINE_PAT, "|", FEMININE_PAT, "|", NEUTER_PAT, ")"};
    std::array<char, MASCULINE_PAT.size() + FEMININE_PAT.size() + NEUTER_PAT.size() + 4> text{};
    std::size_t n = 0;
    for (const std::string_view part : parts) {
        for (const char c : part) text[n++] = c;
    }
    return text;
}();

}  // namespace detail

/// A gender label: чол., жін. or сер., any whitespace, р and an optional full stop, in any case and without
/// word boundaries: the three gender rows of the glossing table as alternatives. Matched by the same rules
/// as the glossing patterns.
inline constexpr std::string_view GENDER_PAT{detail::GENDER_PAT_TEXT.data(), detail::GENDER_PAT_TEXT.size()};

/// The grid rows for a non-empty list of service rows: header rows first, label rows dropped, every
/// cell glossed, every row exactly MAX_COLS cells.
std::vector<display_row> shape_display_rows(const std::vector<table_row>& rows);

/// True when `row` has a filled cell and every filled cell is one of the header labels that
/// shape_display_rows writes over the forms: відмінок（格）, однина（単数）, множина（複数） and the three
/// genders. The infinitive's row is none: its second cell is the service's form.
bool is_grid_header_row(const display_row& row);

/// A copy of `cols` cut or filled with empty texts to exactly `n` texts.
std::vector<std::string> pad_cols(const std::vector<std::string>& cols, std::size_t n = MAX_COLS);

/// True when some cell holds a gender label (чол./жін./сер. then р, any case).
bool has_any_gender_token(const table_row& cells);
/// Two or more non-blank cells naming однина or множина, and no gender label.
bool is_sg_pl_label_row(const table_row& cells);
/// A cell naming відмінок and a cell naming однина or множина.
bool is_main_header_row(const table_row& cells);
/// A first cell beginning with інфінітив, and at least two cells.
bool is_infinitive_row(const table_row& cells);

/// The first of the first eight rows with a gender label.
std::optional<std::size_t> find_gender_header_index(const std::vector<table_row>& rows);
/// The position and lemma of the first infinitive row among the first eight rows, or (none, none).
std::pair<std::optional<std::size_t>, std::optional<std::string>> find_infinitive_row(
    const std::vector<table_row>& rows);
/// The first position whose row is no label row; the number of rows when every row is one.
std::size_t first_data_row_index_for_verbs(const std::vector<table_row>& rows);

}  // namespace uainflect

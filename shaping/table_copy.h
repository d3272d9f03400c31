// A rectangle of grid cells as the two forms a table takes on the clipboard: tab-separated text for
// spreadsheets and editors, and an HTML table for word processors and note-taking programs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace uainflect {

/// Cells in rows, each row as wide as the rectangle (empty cells included), texts in UTF-8.
using cell_rectangle = std::vector<std::vector<std::string>>;

struct table_copy {
    /// Rows separated by line feeds, cells by tabs. A tab or line break inside a cell (LF, CR, CR LF,
    /// VT, FF, NEL, U+2028, U+2029) becomes one space, so that every cell stays in its column.
    std::string plain;
    /// `<table>` of one `<tr>` per row and one `<td>` per cell, every text escaped; preceded by a
    /// charset declaration, since some readers of the clipboard's HTML assume Latin-1 without one.
    std::string html;
};

/// Both forms of `cells`; an empty rectangle gives an empty text and an empty table.
table_copy make_table_copy(const cell_rectangle& cells);

/// The same forms built one row at a time, so that a large table is never held a second time as a
/// rectangle of its own: add_row() for each row in order, then finish().
class table_copy_builder {
  public:
    table_copy_builder();
    /// Room for about `text_bytes` of cell text in `rows` rows of `columns` cells.
    void reserve(std::size_t text_bytes, std::size_t rows, std::size_t columns);
    void add_row(const std::vector<std::string>& cells);
    table_copy finish() &&;

  private:
    table_copy copy_;
    bool first_row_ = true;
};

/// `text` with `&`, `<`, `>`, `"` and `'` written as character references: text in an element or in a
/// quoted attribute value, never markup.
std::string escape_html(std::string_view text);

}  // namespace uainflect

/*
 * Builds a table's plain text and HTML side by side, one row at a time. The constructor opens the
 * HTML table, add_row() appends the same cells to both texts, and finish() closes the table and
 * moves both out, so the builder is spent after it. Tabs and line breaks become spaces in the
 * plain text only; the HTML keeps them and escapes markup characters instead.
 */
#include "shaping/table_copy.h"

#include <utility>

namespace uainflect {

namespace {

// The line breaks of Unicode's line-breaking classes BK, CR, LF and NL, as UTF-8, and the tab: any of
// them would start a new row or column in a spreadsheet's paste.
constexpr std::string_view NEL = "\xC2\x85";
constexpr std::string_view LINE_SEPARATOR = "\xE2\x80\xA8";
constexpr std::string_view PARAGRAPH_SEPARATOR = "\xE2\x80\xA9";

void append_in_one_cell(std::string& out, std::string_view cell) {
    for (std::size_t i = 0; i < cell.size(); ++i) {
        const char c = cell[i];
        // Tested before the lone CR, so that the pair gives one space and not two.
        if (c == '\r' && i + 1 < cell.size() && cell[i + 1] == '\n') {
            out += ' ';
            ++i;
        } else if (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            out += ' ';
        } else if (cell.substr(i, NEL.size()) == NEL) {
            out += ' ';
            i += NEL.size() - 1;
        } else if (cell.substr(i, LINE_SEPARATOR.size()) == LINE_SEPARATOR ||
                   cell.substr(i, PARAGRAPH_SEPARATOR.size()) == PARAGRAPH_SEPARATOR) {
            out += ' ';
            // Both separators are three bytes long, so one length serves either; the loop's ++i
            // steps over the last byte.
            i += LINE_SEPARATOR.size() - 1;
        } else {
            out += c;
        }
    }
}

}  // namespace

std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the source, so the & of a reference just written is not escaped again.
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

table_copy_builder::table_copy_builder() {
    copy_.html = "<meta charset=\"utf-8\"><table>";
}

void table_copy_builder::reserve(std::size_t text_bytes, std::size_t rows, std::size_t columns) {
    constexpr std::size_t ROW_TAGS = 9;   // <tr></tr>
    constexpr std::size_t CELL_TAGS = 9;  // <td></td>
    // One byte per cell covers the separators: 2 rows of 3 cells take 4 tabs and 1 line feed,
    // within 6.
    copy_.plain.reserve(text_bytes + rows * columns);
    copy_.html.reserve(copy_.html.size() + text_bytes + rows * (ROW_TAGS + columns * CELL_TAGS) + 8);
}

void table_copy_builder::add_row(const std::vector<std::string>& cells) {
    // Written before each later row, so the text ends without a line feed. The flag is needed
    // because a first row may leave the text empty.
    if (!first_row_) copy_.plain += '\n';
    first_row_ = false;
    copy_.html += "<tr>";
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if (c > 0) copy_.plain += '\t';
        append_in_one_cell(copy_.plain, cells[c]);
        copy_.html += "<td>";
        copy_.html += escape_html(cells[c]);
        copy_.html += "</td>";
    }
    copy_.html += "</tr>";
}

table_copy table_copy_builder::finish() && {
    copy_.html += "</table>";
    return std::move(copy_);
}

table_copy make_table_copy(const cell_rectangle& cells) {
    table_copy_builder builder;
    for (const std::vector<std::string>& row : cells) builder.add_row(row);
    return std::move(builder).finish();
}

}  // namespace uainflect

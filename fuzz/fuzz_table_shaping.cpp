// Any rows (lines of tab-separated cells): the shaping returns at least one row, each of five cells.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shaping/table_shaping.h"

namespace {

// Never returns an empty list or an empty row: empty input gives one row holding one empty cell,
// and "a\tb\n" gives {a, b} and then {""}.
std::vector<uainflect::table_row> split_rows(std::string_view input) {
    std::vector<uainflect::table_row> rows;
    std::size_t start = 0;
    while (start <= input.size()) {
        // Capping npos at the size ends the loop after the last line; npos + 1 would wrap start
        // back to 0.
        const std::size_t end = std::min(input.find('\n', start), input.size());
        const std::string_view line = input.substr(start, end - start);
        uainflect::table_row row;
        std::size_t cell_start = 0;
        while (true) {
            const std::size_t tab = line.find('\t', cell_start);
            row.emplace_back(line.substr(cell_start, tab == std::string_view::npos ? tab : tab - cell_start));
            if (tab == std::string_view::npos) break;
            // After a trailing tab this equals line.size(), which substr accepts, so "a\t" yields
            // "a" and an empty cell.
            cell_start = tab + 1;
        }
        rows.push_back(std::move(row));
        start = end + 1;
    }
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto rows = split_rows(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto shaped = uainflect::shape_display_rows(rows);
    if (shaped.empty()) __builtin_trap();
    for (const auto& row : shaped) {
        // Input rows may have any width from one cell up, so the fixed width must come from the
        // shaping.
        if (row.size() != uainflect::MAX_COLS) __builtin_trap();
    }
    return 0;
}

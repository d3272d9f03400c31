// The row types that the dictionary client hands to the shaping and the shaping hands to the window.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace uainflect {

/// One row of the service's inflection table: the cell texts in page order, at least one cell.
using table_row = std::vector<std::string>;

/// One row of the grid: exactly MAX_COLS cell texts.
using display_row = std::vector<std::string>;

/// The number of grid columns and of cells in every display_row.
inline constexpr std::size_t MAX_COLS = 5;

}  // namespace uainflect

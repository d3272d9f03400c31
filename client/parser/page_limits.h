// Both sides: the parser process enforces these while it parses, the program again while it reads the reply.
// What a page from the network may make the client do, at the most. Crossing a limit is a failure with
// words, never a silent cut. Real dictionary pages stay far below each figure (see docs/hostile-input.md).
#pragma once

#include <cstddef>

namespace uainflect {

/// Nodes (elements, texts, comments) that the parser builds for one page. A verb's result page has
/// about 200, a long article with many small tables 85,000. What a node costs depends on the depth it is
/// built at (gumbo's scope checks walk the open elements), and the depth bounds in parsed_page.h keep
/// that to MAX_NESTING_DEPTH levels on every page they see; this bound caps the rest (see
/// docs/hostile-input.md).
inline constexpr std::size_t MAX_PAGE_NODES = 200'000;
/// Attributes on one element; real tags carry fewer than ten. gumbo's duplicate check is quadratic.
inline constexpr std::size_t MAX_ATTRIBUTES = 1'000;
/// Rows of the inflection table; a full verb table has 19.
inline constexpr std::size_t MAX_TABLE_ROWS = 2'000;
/// Cells of one row, those of tables nested in it included; real rows have at most 5.
inline constexpr std::size_t MAX_ROW_CELLS = 200;
/// UTF-8 bytes of one cell's text; real cells hold a word form or a label of a few dozen bytes.
inline constexpr std::size_t MAX_CELL_TEXT = std::size_t{64} << 10;
/// UTF-8 bytes of all the cell texts of the table; real tables hold about 2 KiB.
inline constexpr std::size_t MAX_TABLE_TEXT = std::size_t{4} << 20;
/// Pages whose tree is deeper are a failure. Blink caps its tree at the same 512 levels.
inline constexpr std::size_t MAX_NESTING_DEPTH = 512;
/// UTF-8 bytes of a page once decoded from its charset: a single-byte charset such as windows-874 triples
/// in UTF-8, so this bounds what the parser builds on, whatever the page's bytes on the wire.
inline constexpr std::size_t MAX_PAGE_TEXT = std::size_t{64} << 20;
/// Hidden fields of the search form; the service sends 3 to 5.
inline constexpr std::size_t MAX_HIDDEN_FIELDS = 200;
/// UTF-8 bytes of one hidden field's name or value; the service's view state is a few KiB.
inline constexpr std::size_t MAX_HIDDEN_FIELD_BYTES = std::size_t{1} << 20;
/// UTF-8 bytes of all hidden fields' names and values together.
inline constexpr std::size_t MAX_HIDDEN_TEXT = std::size_t{2} << 20;
/// Bytes of the form body that the postback sends: percent-encoding triples a byte at the most, and the
/// search field holds the user's word.
inline constexpr std::size_t MAX_FORM_BODY_BYTES = 3 * MAX_HIDDEN_TEXT + (std::size_t{64} << 10);
/// UTF-8 bytes of the detail the page reader may add to a failure it reports (300 code points).
inline constexpr std::size_t MAX_FAILURE_DETAIL_BYTES = 1'200;
/// Content codings of one answer, as libcurl allows.
inline constexpr std::size_t MAX_CONTENT_CODINGS = 5;

}  // namespace uainflect

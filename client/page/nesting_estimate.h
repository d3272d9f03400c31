// An estimate of how deep a page nests, cheap enough to run before the HTML parser.
#pragma once

#include <cstddef>
#include <string_view>

#include "client/parser/page_limits.h"

namespace uainflect {

/// Pages whose estimated depth passes this are refused before parsing, which is cheaper than letting
/// gumbo build them up to the node limit. The estimate can be high on flat pages, so the refusal leaves
/// it four times the room; the exact depth is checked on the tree.
inline constexpr std::size_t ESTIMATED_DEPTH_REFUSAL = 4 * MAX_NESTING_DEPTH;

/// An estimate of the depth of open elements that an HTML parser reaches on the text, from a linear scan
/// of its tags (void elements, which are ordinary ones in SVG/MathML, self-closing there, the tags that
/// leave foreign content, implied end tags, raw-text elements, tags a select ignores, comments and the
/// attributes of start and end tags taken into account). It errs on the deep side. The scan stops once the
/// depth passes stop_after, and after five times MAX_PAGE_NODES start tags and comments (end tags are not
/// counted), beyond which the parser stops the page in any case.
std::size_t estimate_nesting_depth(std::string_view html, std::size_t stop_after = ESTIMATED_DEPTH_REFUSAL);

}  // namespace uainflect

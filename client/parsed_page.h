// The one owner of gumbo's parse trees, and the nesting guard in front of the parser.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <string_view>

#include "client/fetch_error.h"
#include "client/page_limits.h"

namespace uainflect {

/// Pages whose estimated depth passes this are refused before parsing, which is cheaper than letting
/// gumbo build them up to the node limit. The estimate can be high on flat pages, so the refusal leaves
/// it four times the room; the exact depth is checked on the tree.
inline constexpr std::size_t ESTIMATED_DEPTH_REFUSAL = 4 * MAX_NESTING_DEPTH;

/// An estimate of the depth of open elements that an HTML parser reaches on the text, from a linear scan
/// of its tags (void, self-closing in SVG/MathML, implied end tags, raw-text elements and comments taken
/// into account). It errs on the deep side. The scan stops once the depth passes stop_after, and after
/// five times MAX_PAGE_NODES pieces of markup, beyond which the parser stops the page in any case.
std::size_t estimate_nesting_depth(std::string_view html, std::size_t stop_after = ESTIMATED_DEPTH_REFUSAL);

/// What gumbo does when the page crosses a limit or memory runs out while it builds the tree. gumbo cannot
/// be stopped from inside; by default the parse goes on and the failure is thrown when it returns (memory
/// exhaustion aborts). A process that exists only for one parse installs handlers that end it at once.
struct parse_stop_handlers {
    void (*limit_crossed)(failure_cause cause) = nullptr;  ///< must not return
    void (*out_of_memory)() = nullptr;                     ///< must not return
};
void set_parse_stop_handlers(parse_stop_handlers handlers);

/// A page parsed by gumbo (max_errors = 0: with error recording on, memory grows with the square of the
/// depth). Throws fetch_error when the page has more than MAX_PAGE_NODES nodes, an element with more than
/// MAX_ATTRIBUTES attributes, nests deeper than MAX_NESTING_DEPTH, or gumbo gives no tree.
class parsed_page {
  public:
    explicit parsed_page(std::string_view html);
    ~parsed_page();
    parsed_page(const parsed_page&) = delete;
    parsed_page& operator=(const parsed_page&) = delete;

    /// The document node; its element descendants are GUMBO_NODE_ELEMENT or GUMBO_NODE_TEMPLATE nodes.
    const GumboNode* document() const { return output_->document; }

    /// Counts kept by the allocator while gumbo ran.
    struct allocation_counts {
        std::size_t nodes = 0;
        std::size_t attributes_since_node = 0;
        failure_cause crossed = failure_cause::none;  ///< the first limit crossed, if any
    };

  private:
    allocation_counts counts_;
    GumboOptions options_;
    GumboOutput* output_;
};

}  // namespace uainflect

// The one owner of gumbo's parse trees.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <string_view>

#include "client/fetch_error.h"
#include "client/page/nesting_estimate.h"
#include "client/parser/page_limits.h"

namespace uainflect {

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

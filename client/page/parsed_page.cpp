// gumbo behind RAII with a counting allocator, behind the nesting pre-scan.
#include "client/page/parsed_page.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/fetch_error.h"
#include "client/page/nesting_estimate.h"
#include "client/parser/page_limits.h"

namespace uainflect {
namespace {

parse_stop_handlers stop_handlers;

// gumbo allocates every node (element, text, comment) with exactly sizeof(GumboNode) bytes and every
// attribute with sizeof(GumboAttribute), the attributes of a tag before its node. Counting those sizes
// stops the tree while it grows, before the tree itself can be counted. A vector of 16 pointers has the
// size of a node too, so these counts are rough (nodes high, attributes low by up to 16); the stops leave
// room for that, and the tree is then checked exactly.
constexpr std::size_t NODE_ALLOCATIONS_STOP = MAX_PAGE_NODES + MAX_PAGE_NODES / 4;
constexpr std::size_t ATTRIBUTE_ALLOCATIONS_STOP = MAX_ATTRIBUTES;

void* counting_allocate(void* userdata, std::size_t size) {
    auto* counts = static_cast<parsed_page::allocation_counts*>(userdata);
    if (size == sizeof(GumboNode)) {
        counts->attributes_since_node = 0;
        if (++counts->nodes > NODE_ALLOCATIONS_STOP && counts->crossed == failure_cause::none)
            counts->crossed = failure_cause::nodes;
    } else if (size == sizeof(GumboAttribute)) {
        if (++counts->attributes_since_node > ATTRIBUTE_ALLOCATIONS_STOP &&
            counts->crossed == failure_cause::none)
            counts->crossed = failure_cause::attributes;
    }
    if (counts->crossed != failure_cause::none && stop_handlers.limit_crossed != nullptr)
        stop_handlers.limit_crossed(counts->crossed);
    void* p = std::malloc(size);
    if (p == nullptr) {
        // gumbo dereferences what it gets without a check.
        if (stop_handlers.out_of_memory != nullptr) stop_handlers.out_of_memory();
        std::abort();
    }
    return p;
}

void counting_free(void*, void* p) {
    std::free(p);
}

bool is_element(const GumboNode* n) {
    return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE;
}

// The exact checks on the built tree: its size, its depth and every element's attributes. By an explicit
// stack, since the tree may be deep. `none` when the tree is within bounds.
failure_cause tree_failure(const GumboNode* document) {
    std::size_t nodes = 0;
    std::size_t deepest = 0;
    std::vector<std::pair<const GumboNode*, std::size_t>> stack{{document, 0}};
    while (!stack.empty()) {
        const auto [n, depth] = stack.back();
        stack.pop_back();
        if (++nodes > MAX_PAGE_NODES) return failure_cause::nodes;
        if (n->type != GUMBO_NODE_DOCUMENT && !is_element(n)) continue;
        deepest = std::max(deepest, depth);
        if (n->type != GUMBO_NODE_DOCUMENT && n->v.element.attributes.length > MAX_ATTRIBUTES)
            return failure_cause::attributes;
        const GumboVector& kids =
            n->type == GUMBO_NODE_DOCUMENT ? n->v.document.children : n->v.element.children;
        for (unsigned i = 0; i < kids.length; ++i)
            stack.emplace_back(static_cast<const GumboNode*>(kids.data[i]), depth + 1);
    }
    return deepest > MAX_NESTING_DEPTH ? failure_cause::nesting : failure_cause::none;
}

}  // namespace

void set_parse_stop_handlers(parse_stop_handlers handlers) {
    stop_handlers = handlers;
}

parsed_page::parsed_page(std::string_view html) : options_(kGumboDefaultOptions), output_(nullptr) {
    if (html.size() > MAX_PAGE_TEXT) throw_unreadable_page(failure_cause::page_text);
    if (estimate_nesting_depth(html) > ESTIMATED_DEPTH_REFUSAL) throw_unreadable_page(failure_cause::nesting);
    options_.max_errors = 0;
    options_.allocator = counting_allocate;
    options_.deallocator = counting_free;
    options_.userdata = &counts_;
    output_ = gumbo_parse_with_options(&options_, html.data(), html.size());
    if (output_ == nullptr || output_->document == nullptr) {
        if (output_ != nullptr) gumbo_destroy_output(&options_, output_);
        throw_unreadable_page(failure_cause::html_rejected);
    }
    const failure_cause failure =
        counts_.crossed != failure_cause::none ? counts_.crossed : tree_failure(output_->document);
    if (failure != failure_cause::none) {
        gumbo_destroy_output(&options_, output_);
        throw_unreadable_page(failure);
    }
}

parsed_page::~parsed_page() {
    gumbo_destroy_output(&options_, output_);
}

}  // namespace uainflect

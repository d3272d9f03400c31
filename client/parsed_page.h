// The one owner of gumbo's parse trees, and the nesting guard in front of the parser.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <string_view>

namespace uainflect {

/// Deeper pages are rejected before parsing. gumbo's tree building is quadratic in the nesting depth
/// (200,000 nested divs take minutes); Blink caps its tree at the same 512 levels.
inline constexpr std::size_t MAX_NESTING_DEPTH = 512;

/// An estimate of the depth of open elements that an HTML parser reaches on the text, from a linear scan
/// of its tags (void, self-closing in SVG/MathML, implied end tags, raw-text elements and comments taken
/// into account). It errs on the deep side. The scan stops once the depth passes stop_after.
std::size_t estimate_nesting_depth(std::string_view html, std::size_t stop_after = MAX_NESTING_DEPTH);

/// A page parsed by gumbo (max_errors = 0: with error recording on, memory grows with the square of the
/// depth). Throws fetch_error when the page nests deeper than MAX_NESTING_DEPTH or gumbo gives no tree.
class parsed_page {
  public:
    explicit parsed_page(std::string_view html);
    ~parsed_page();
    parsed_page(const parsed_page&) = delete;
    parsed_page& operator=(const parsed_page&) = delete;

    /// The document node; its element descendants are GUMBO_NODE_ELEMENT or GUMBO_NODE_TEMPLATE nodes.
    const GumboNode* document() const { return output_->document; }

  private:
    GumboOptions options_;
    GumboOutput* output_;
};

}  // namespace uainflect

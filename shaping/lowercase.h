// The full Unicode lowercase mapping that the row tests compare against.
#pragma once

#include <string>
#include <string_view>

namespace uainflect::detail {

/// The full lowercase mapping of a UTF-8 text in the root locale: one capital may become several
/// characters (U+0130 becomes i and U+0307) and a capital sigma becomes final ς at the end of a word.
/// Ill-formed bytes become U+FFFD. Character by character where that is the same thing, through ICU's
/// whole-text mapping otherwise.
std::string lowercase(std::string_view text);

/// The same mapping through ICU's whole-text function alone.
std::string lowercase_full(std::string_view text);

}  // namespace uainflect::detail

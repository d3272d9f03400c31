// The one whitespace set of the program and the trim built on it.
#pragma once

#include <string>
#include <string_view>

namespace uainflect::text {

/// True for exactly the 29 code points of the whitespace set: U+0009..U+000D, U+001C..U+001F, U+0020,
/// U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
/// U+200B, U+2060, U+180E and U+FEFF are not whitespace.
bool is_space_char(char32_t c) noexcept;

/// Removes every whitespace code point from both ends of a UTF-8 text; inner whitespace stays.
/// Bytes that are not valid UTF-8 are never whitespace and are kept as they are.
std::string trim_spaces(std::string_view text);

/// The part of `text` that trim_spaces keeps.
std::string_view trimmed(std::string_view text) noexcept;

}  // namespace uainflect::text

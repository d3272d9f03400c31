// Counting a UTF-8 text in code points rather than bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace uainflect {

/// The first `n` code points of a UTF-8 text; a shorter text comes back whole. A byte that starts no
/// valid sequence counts as one code point, so the cut never splits a valid character.
std::string first_code_points(std::string_view utf8, std::size_t n);

}  // namespace uainflect

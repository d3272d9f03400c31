/*
 * Cuts and validates UTF-8 text by stepping decode_utf8 through it, one unit at a time.
 */
#include "text/utf8.h"

namespace uainflect::text {

std::string_view first_code_points(std::string_view s, std::size_t n) noexcept {
    std::size_t end = 0;
    // For "é" followed by "a", n = 1 leaves end at 2.
    for (std::size_t count = 0; count < n && end < s.size(); ++count) end += decode_utf8(s, end).len;
    return s.substr(0, end);
}

bool is_valid_utf8(std::string_view s) noexcept {
    for (std::size_t i = 0; i < s.size();) {
        const decoded_code_point d = decode_utf8(s, i);
        if (d.cp == NOT_A_CODE_POINT) return false;
        i += d.len;
    }
    return true;
}

}  // namespace uainflect::text

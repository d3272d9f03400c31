#include "shaping/code_points.h"

namespace uainflect {

namespace {

/// Length of the well-formed sequence that starts at `pos`, or 1 for a stray byte.
std::size_t sequence_length(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (pos + length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 1;
    return length;
}

}  // namespace

std::string first_code_points(std::string_view utf8, std::size_t n) {
    std::size_t end = 0;
    for (std::size_t count = 0; count < n && end < utf8.size(); ++count) end += sequence_length(utf8, end);
    return std::string(utf8.substr(0, end));
}

}  // namespace uainflect

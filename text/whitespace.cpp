#include "text/whitespace.h"

#include <cstddef>

#include "text/utf8.h"

namespace uainflect::text {

bool is_space_char(char32_t c) noexcept {
    if (c >= 0x09 && c <= 0x0D) return true;
    if (c >= 0x1C && c <= 0x20) return true;
    if (c >= 0x2000 && c <= 0x200A) return true;
    switch (c) {
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return false;
    }
}

namespace {

// The start of the unit that ends just before `end`: the well-formed code point that ends there, else
// the single ill-formed byte before `end`. A code point is at most four bytes long, and only a
// non-continuation byte can start one.
std::size_t previous_start(std::string_view s, std::size_t end) noexcept {
    for (std::size_t len = 1; len <= 4 && len <= end; ++len) {
        const std::size_t start = end - len;
        if ((static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) continue;
        return decode_utf8(s, start).len == len ? start : end - 1;
    }
    return end - 1;
}

}  // namespace

std::string trim_spaces(std::string_view text) {
    return std::string(trimmed(text));
}

std::string_view trimmed(std::string_view text) noexcept {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const decoded_code_point d = decode_utf8(text, begin);
        if (!is_space_char(d.cp)) break;
        begin += d.len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = previous_start(text, end);
        if (start < begin || !is_space_char(decode_utf8(text, start).cp)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace uainflect::text

#include "shaping/whitespace.h"

#include <cstddef>

namespace uainflect {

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

// Every whitespace code point is at most three UTF-8 bytes long, so a well-formed sequence of one to
// three bytes is all that has to be recognised; anything else is kept as it is.
struct decoded {
    char32_t cp;
    std::size_t len;
};

decoded decode_forward(std::string_view s, std::size_t i) noexcept {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1};
    auto cont = [&](std::size_t k) {
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    auto byte = [&](std::size_t k) {
        return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F);
    };
    if ((b0 & 0xE0) == 0xC0 && b0 >= 0xC2 && cont(1)) return {((b0 & 0x1FU) << 6) | byte(1), 2};
    if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
        const char32_t cp = ((b0 & 0x0FU) << 12) | (byte(1) << 6) | byte(2);
        if (cp >= 0x800) return {cp, 3};
    }
    return {0xFFFD, 1};
}

// The start of the code point that ends just before `end`, or `end - 1` when no well-formed one does.
std::size_t previous_start(std::string_view s, std::size_t end) noexcept {
    for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
        const std::size_t start = end - len;
        const auto b = static_cast<unsigned char>(s[start]);
        if ((b & 0xC0) == 0x80) continue;
        return decode_forward(s, start).len == len ? start : end - 1;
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
        const decoded d = decode_forward(text, begin);
        if (!is_space_char(d.cp)) break;
        begin += d.len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = previous_start(text, end);
        if (start < begin || !is_space_char(decode_forward(text, start).cp)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace uainflect

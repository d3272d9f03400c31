// The program's one UTF-8 walk: decoding, cutting, validating and encoding by a single rule of what a
// character is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace uainflect::text {

/// What decode_utf8 reports for an ill-formed byte.
inline constexpr char32_t NOT_A_CODE_POINT = 0xFFFFFFFF;

struct decoded_code_point {
    char32_t cp;      // NOT_A_CODE_POINT for an ill-formed byte
    std::size_t len;  // bytes taken, at least 1
};

/// The code point that starts at byte `i` of `s` (i < s.size()). Strict: no overlong forms, no
/// surrogates, nothing above U+10FFFF. An ill-formed byte is taken alone, so that every well-formed
/// sequence behind it is still seen.
inline decoded_code_point decode_utf8(std::string_view s, std::size_t i) noexcept {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1};
    const std::size_t left = s.size() - i;
    auto at = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k])); };
    auto cont = [&](std::size_t k) { return (at(k) & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (left >= 2 && cont(1)) return {(b0 & 0x1FU) << 6 | (at(1) & 0x3F), 2};
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        const char32_t lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const char32_t hi = b0 == 0xED ? 0x9F : 0xBF;
        if (left >= 3 && at(1) >= lo && at(1) <= hi && cont(2))
            return {(b0 & 0x0FU) << 12 | (at(1) & 0x3F) << 6 | (at(2) & 0x3F), 3};
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        const char32_t lo = b0 == 0xF0 ? 0x90 : 0x80;
        const char32_t hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (left >= 4 && at(1) >= lo && at(1) <= hi && cont(2) && cont(3))
            return {(b0 & 0x07U) << 18 | (at(1) & 0x3F) << 12 | (at(2) & 0x3F) << 6 | (at(3) & 0x3F), 4};
    }
    return {NOT_A_CODE_POINT, 1};
}

/// Appends the UTF-8 form of a code point below U+110000.
inline void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

/// The first `n` units of `s`, where a unit is a well-formed code point or, as decode_utf8 takes it, a
/// single ill-formed byte; a shorter text comes back whole. The cut never splits a well-formed character.
std::string_view first_code_points(std::string_view s, std::size_t n) noexcept;

/// True when every byte of `s` belongs to a well-formed code point.
bool is_valid_utf8(std::string_view s) noexcept;

}  // namespace uainflect::text

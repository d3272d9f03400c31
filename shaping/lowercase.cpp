#include "shaping/lowercase.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <climits>
#include <stdexcept>

#include "text/utf8.h"

namespace uainflect::detail {

namespace {

void check(UErrorCode err, const char* what) {
    if (U_FAILURE(err)) throw std::runtime_error(std::string(what) + ": " + u_errorName(err));
}

int32_t icu_length(std::size_t n) {
    if (n > static_cast<std::size_t>(INT32_MAX) / 3)
        throw std::length_error("cell text too long to lowercase");
    return static_cast<int32_t>(n);
}

// In the root locale the full mapping differs from the per-character simple mapping only at these two:
// U+0130 maps to two characters, and the capital sigma depends on its neighbours (σ or final ς).
bool needs_whole_text_mapping(char32_t c) {
    return c == 0x0130 || c == 0x03A3;
}

}  // namespace

std::string lowercase_full(std::string_view text) {
    if (text.empty()) return {};
    const int32_t in_len = icu_length(text.size());

    std::u16string utf16(text.size(), u'\0');  // never more UTF-16 units than UTF-8 bytes
    int32_t utf16_len = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(utf16.data(), in_len, &utf16_len, text.data(), in_len, 0xFFFD, nullptr, &err);
    check(err, "u_strFromUTF8WithSub");

    std::u16string lower(static_cast<std::size_t>(utf16_len) + 8, u'\0');
    err = U_ZERO_ERROR;
    int32_t lower_len =
        u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), utf16.data(), utf16_len, "", &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        lower.assign(static_cast<std::size_t>(lower_len), u'\0');
        err = U_ZERO_ERROR;
        lower_len = u_strToLower(lower.data(), lower_len, utf16.data(), utf16_len, "", &err);
    }
    check(err, "u_strToLower");

    const int32_t out_cap = icu_length(static_cast<std::size_t>(lower_len) * 3);  // at most 3 bytes a unit
    std::string out(static_cast<std::size_t>(out_cap), '\0');
    int32_t out_len = 0;
    err = U_ZERO_ERROR;
    u_strToUTF8(out.data(), out_cap, &out_len, lower.data(), lower_len, &err);
    check(err, "u_strToUTF8");
    out.resize(static_cast<std::size_t>(out_len));
    return out;
}

std::string lowercase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 0x20 : b);
            ++i;
            continue;
        }
        const text::decoded_code_point d = text::decode_utf8(text, i);
        // Ill-formed bytes take ICU's substitution, whose U+FFFD per maximal ill-formed part is not
        // worth copying here.
        if (d.cp == text::NOT_A_CODE_POINT || needs_whole_text_mapping(d.cp)) return lowercase_full(text);
        char32_t lower = d.cp;
        if (d.cp >= 0x0410 && d.cp < 0x0430) {
            lower = d.cp + 0x20;  // А..Я
        } else if (d.cp >= 0x0400 && d.cp < 0x0410) {
            lower = d.cp + 0x50;  // Ѐ..Џ, among them Є, І and Ї
        } else if (d.cp >= 0x0430 && d.cp < 0x0460) {
            // already small
        } else {
            lower = static_cast<char32_t>(u_tolower(static_cast<UChar32>(d.cp)));
        }
        text::append_utf8(out, lower);
        i += d.len;
    }
    return out;
}

}  // namespace uainflect::detail

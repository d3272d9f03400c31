// ASCII-only helpers for protocol and markup text (header names, codings, charsets, tag names), which
// HTTP and HTML compare without case in ASCII alone, whatever the locale, and the spaces they share.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace uainflect::detail {

/// The space characters of HTTP header values and HTML markup: space, tab, LF, CR, FF.
inline bool is_html_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

inline char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lowercase(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
    return out;
}

inline bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

inline bool istarts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

}  // namespace uainflect::detail

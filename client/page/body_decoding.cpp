// Charset detection and ICU decoding of answer bodies.
#include "client/page/body_decoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "client/http/ascii_text.h"
#include "text/utf8.h"

namespace uainflect {
namespace {

struct converter_close {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using converter_ptr = std::unique_ptr<UConverter, converter_close>;

using detail::ascii_lower;
using detail::iequals;
using detail::istarts_with;

using detail::is_html_space;

std::string_view trim_http(std::string_view s) {
    while (!s.empty() && is_html_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_html_space(s.back())) s.remove_suffix(1);
    return s;
}

// Some converters (Shift_JIS, several EBCDIC pages) substitute U+001A for a bad byte; the rule of the
// system is U+FFFD everywhere, so every converter gets this callback instead of ICU's substitute one.
void write_replacement_character(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                                 UConverterCallbackReason reason, UErrorCode* err) {
    if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
    static const UChar replacement = 0xFFFD;
    *err = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
}

// The charset a meta element names: <meta charset=X>, or <meta http-equiv="Content-Type" content="...;
// charset=X">. Attribute parsing follows the shape of the HTML prescan closely enough for real pages.
std::string meta_charset(std::string_view head) {
    std::size_t i = 0;
    while ((i = head.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = head.substr(i);
        if (rest.starts_with("<!--")) {
            const std::size_t end = head.find("-->", i + 4);
            if (end == std::string_view::npos) return {};
            i = end + 3;
            continue;
        }
        if (!istarts_with(rest, "<meta") || rest.size() < 6 || !(is_html_space(rest[5]) || rest[5] == '/')) {
            ++i;
            continue;
        }
        i += 5;
        std::string charset, content;
        bool content_type_equiv = false;
        // Attributes up to the end of the tag.
        while (i < head.size() && head[i] != '>') {
            while (i < head.size() && (is_html_space(head[i]) || head[i] == '/')) ++i;
            const std::size_t name_start = i;
            while (i < head.size() && !is_html_space(head[i]) && head[i] != '=' && head[i] != '>' &&
                   head[i] != '/')
                ++i;
            const std::string_view name = head.substr(name_start, i - name_start);
            std::string_view value;
            while (i < head.size() && is_html_space(head[i])) ++i;
            if (i < head.size() && head[i] == '=') {
                ++i;
                while (i < head.size() && is_html_space(head[i])) ++i;
                if (i < head.size() && (head[i] == '"' || head[i] == '\'')) {
                    const char quote = head[i++];
                    const std::size_t end = head.find(quote, i);
                    if (end == std::string_view::npos) return {};
                    value = head.substr(i, end - i);
                    i = end + 1;
                } else {
                    const std::size_t start = i;
                    while (i < head.size() && !is_html_space(head[i]) && head[i] != '>') ++i;
                    value = head.substr(start, i - start);
                }
            }
            if (name.empty()) {
                if (i < head.size() && head[i] != '>') ++i;
                continue;
            }
            if (iequals(name, "charset") && charset.empty())
                charset = std::string(trim_http(value));
            else if (iequals(name, "http-equiv"))
                content_type_equiv = iequals(trim_http(value), "content-type");
            else if (iequals(name, "content") && content.empty())
                content = std::string(value);
        }
        if (!charset.empty()) return charset;
        if (content_type_equiv) {
            std::string from_content = charset_from_content_type(content);
            if (!from_content.empty()) return from_content;
        }
    }
    return {};
}

converter_ptr open_converter(const std::string& charset) {
    if (!charset.empty() && charset.size() <= 64 && charset.find('\0') == std::string::npos) {
        UErrorCode err = U_ZERO_ERROR;
        // ucnv_open reports aliases such as WINDOWS-1251 with a warning, not a failure.
        converter_ptr cnv{ucnv_open(charset.c_str(), &err)};
        if (!U_FAILURE(err) && cnv) return cnv;
    }
    UErrorCode err = U_ZERO_ERROR;
    converter_ptr cnv{ucnv_open("UTF-8", &err)};
    if (U_FAILURE(err) || !cnv) throw std::bad_alloc();
    return cnv;
}

// A charset whose text is UTF-16 or UTF-32 under any of ICU's names for it (csUnicode, ISO-10646-UCS-2,
// UCS-4, ...). A meta element readable as ASCII cannot be in such a charset.
bool names_utf16_or_32(const std::string& charset) {
    if (istarts_with(charset, "utf-16") || istarts_with(charset, "utf-32") ||
        istarts_with(charset, "utf16") || istarts_with(charset, "utf32") || istarts_with(charset, "ucs-2") ||
        istarts_with(charset, "ucs-4"))
        return true;
    if (charset.empty() || charset.size() > 64 || charset.find('\0') != std::string::npos) return false;
    UErrorCode err = U_ZERO_ERROR;
    const converter_ptr cnv{ucnv_open(charset.c_str(), &err)};
    if (U_FAILURE(err) || !cnv) return false;
    switch (ucnv_getType(cnv.get())) {
        case UCNV_UTF16:
        case UCNV_UTF16_BigEndian:
        case UCNV_UTF16_LittleEndian:
        case UCNV_UTF32:
        case UCNV_UTF32_BigEndian:
        case UCNV_UTF32_LittleEndian:
            return true;
        default:
            return false;
    }
}

// Appends UTF-16 code units to a UTF-8 text; unpaired surrogates become U+FFFD.
void append_utf16_units(std::string& out, const UChar* units, int32_t length) {
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U16_NEXT(units, i, length, c);
        text::append_utf8(out, U_IS_SURROGATE(c) ? char32_t{0xFFFD} : static_cast<char32_t>(c));
    }
}

}  // namespace

std::string charset_from_content_type(std::string_view content_type) {
    std::size_t semicolon = content_type.find(';');
    while (semicolon != std::string_view::npos) {
        const std::size_t next = content_type.find(';', semicolon + 1);
        std::string_view param = trim_http(content_type.substr(
            semicolon + 1, next == std::string_view::npos ? std::string_view::npos : next - semicolon - 1));
        semicolon = next;
        const std::size_t eq = param.find('=');
        if (eq == std::string_view::npos || !iequals(trim_http(param.substr(0, eq)), "charset")) continue;
        std::string_view value = trim_http(param.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return std::string(trim_http(value));
    }
    return {};
}

std::string sniff_charset(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return "UTF-8";
    if (bytes.starts_with("\xFE\xFF")) return "UTF-16BE";
    if (bytes.starts_with("\xFF\xFE")) return "UTF-16LE";
    std::string charset = meta_charset(bytes.substr(0, 1024));
    // A meta element readable as ASCII cannot be in UTF-16 or UTF-32; browsers take UTF-8 then.
    if (names_utf16_or_32(charset)) return "UTF-8";
    return charset;
}

std::string decode_body(std::string_view bytes, std::string_view content_type) {
    std::string charset = charset_from_content_type(content_type);
    if (charset.empty()) charset = sniff_charset(bytes);
    const converter_ptr cnv = open_converter(charset);
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setToUCallBack(cnv.get(), write_replacement_character, nullptr, nullptr, nullptr, &err);
    if (U_FAILURE(err)) throw std::bad_alloc();

    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    // Convert in slices so that no length ever nears the int32_t limits of ICU's C API. A small page needs
    // no more than a unit a byte in one slice (ICU carries any overflow to the next); the whole 128 KiB
    // cleared for it would cost a parse more than the page.
    std::vector<UChar> units(std::min<std::size_t>(std::size_t{1} << 16, bytes.size() + 2));
    const char* source = bytes.data();
    const char* const source_end = bytes.data() + bytes.size();
    UChar carried = 0;  // a lead surrogate that ended the previous slice
    bool has_carried = false;
    for (;;) {
        UChar* target = units.data();
        if (has_carried) *target++ = carried;
        has_carried = false;
        err = U_ZERO_ERROR;
        ucnv_toUnicode(cnv.get(), &target, units.data() + units.size(), &source, source_end, nullptr, true,
                       &err);
        const bool more = err == U_BUFFER_OVERFLOW_ERROR;
        if (U_FAILURE(err) && !more) {
            // Not reachable with the replacement callback; keep decoding total all the same.
            append_utf16_units(out, units.data(), static_cast<int32_t>(target - units.data()));
            out += "\xEF\xBF\xBD";
            break;
        }
        int32_t length = static_cast<int32_t>(target - units.data());
        if (more && length > 0 && U16_IS_LEAD(units[static_cast<std::size_t>(length) - 1])) {
            carried = units[static_cast<std::size_t>(--length)];
            has_carried = true;
        }
        append_utf16_units(out, units.data(), length);
        if (!more) break;
    }
    // A byte-order mark is a signature, not text.
    if (std::string_view(out).starts_with("\xEF\xBB\xBF")) out.erase(0, 3);
    return out;
}

}  // namespace uainflect

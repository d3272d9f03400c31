/*
 * Turns form fields into a urlencoded body in two passes over the same entries: the first adds up
 * the encoded size and enforces the limit, the second appends to a string reserved at that size.
 */
#include "client/http/form_encoding.h"

#include "client/fetch_error.h"
#include "client/parser/page_limits.h"

namespace uainflect {
namespace {

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-' || c == '~';
}

// Must count by the same rules as append_encoded(): "a b" gives 3, a three-byte UTF-8 character 9.
std::size_t encoded_size(std::string_view text) {
    std::size_t n = 0;
    for (const char ch : text) n += is_unreserved(static_cast<unsigned char>(ch)) || ch == ' ' ? 1 : 3;
    return n;
}

void append_encoded(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (const char ch : text) {
        // Where char is signed, a byte such as 0xE3 would be negative and index before HEX;
        // unsigned, it gives 14 and 3, hence "%E3".
        const auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c)) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 0x0F];
        }
    }
}

}  // namespace

std::string encode_form_body(const form_fields& fields) {
    // Percent-encoding triples every other byte: the size is known, and bounded, before anything is built.
    std::size_t size = 0;
    for (const auto& [name, value] : fields.entries()) {
        size += encoded_size(name) + 1 + encoded_size(value) + 1;
        if (size > MAX_FORM_BODY_BYTES) throw_unreadable_page(failure_cause::form_body);
    }
    std::string body;
    // The sum counts one '&' too many, as the first pair has none.
    body.reserve(size);
    bool first = true;
    for (const auto& [name, value] : fields.entries()) {
        if (!first) body += '&';
        first = false;
        append_encoded(body, name);
        body += '=';
        append_encoded(body, value);
    }
    return body;
}

}  // namespace uainflect

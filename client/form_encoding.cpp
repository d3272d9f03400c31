/*
 * Builds a URL-encoded form body in one string, escaping names and values byte by byte in the
 * order the fields are stored.
 */
#include "client/form_encoding.h"

namespace uainflect {
namespace {

void append_encoded(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (const char ch : text) {
        // Unsigned, so that bytes from 0x80 up give a table index of 0 to 15 below, not a negative
        // one.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
            c == '.' || c == '-' || c == '~') {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            // Multi-byte characters are escaped per byte: "є" (D1 94) becomes %D1%94.
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 0x0F];
        }
    }
}

}  // namespace

std::string encode_form_body(const form_fields& fields) {
    std::string body;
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

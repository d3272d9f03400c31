// Any search page: the hidden fields of form1 are read and the form body encodes to plain ASCII.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/fetch_error.h"
#include "client/http/form_encoding.h"
#include "client/page/html_extraction.h"

namespace {

bool is_form_body_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || c == '_' ||
           c == '.' || c == '-' || c == '~' || c == '+' || c == '%' || c == '&' || c == '=';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    try {
        if (const auto fields = uainflect::find_hidden_fields(html)) {
            for (char c : uainflect::encode_form_body(*fields)) {
                if (!is_form_body_char(c)) __builtin_trap();
            }
        }
    } catch (const uainflect::fetch_error&) {
    }
    return 0;
}

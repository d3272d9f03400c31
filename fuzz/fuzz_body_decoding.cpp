// Any Content-Type (the input's first line) with any body (the rest): decoding never fails and
// always yields valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/page/body_decoding.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view content_type = input.substr(0, newline);
    const std::string_view body =
        newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);
    if (!uainflect::text::is_valid_utf8(uainflect::decode_body(body, content_type))) __builtin_trap();
    return 0;
}

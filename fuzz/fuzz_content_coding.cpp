// Any packed body under any Content-Encoding (the input's first line): unpacking gives a body within
// the limit or fails with fetch_error, never anything else.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/fetch_error.h"
#include "client/http/content_coding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view coding = input.substr(0, newline);
    const std::string body(newline == std::string_view::npos ? std::string_view{}
                                                             : input.substr(newline + 1));
    constexpr std::size_t LIMIT = std::size_t{1} << 20;
    try {
        if (uainflect::unpack_content(body, coding, LIMIT, "https://fuzz/").size() > LIMIT) __builtin_trap();
    } catch (const uainflect::fetch_error&) {
    }
    return 0;
}

// Any page: the inflection table is read or reported absent, or the page is rejected with fetch_error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/fetch_error.h"
#include "client/page/html_extraction.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    try {
        if (const auto rows = uainflect::extract_inflection_table(html)) {
            for (const auto& row : *rows) {
                if (row.empty()) __builtin_trap();  // a row always has at least one cell
            }
        }
    } catch (const uainflect::fetch_error&) {
    }
    return 0;
}

// Any bytes: normalising and glossing never fail, and normalising is idempotent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shaping/term_glossing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool both = (data[0] & 1) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string normalised = uainflect::_normalize_spaces(text);
    if (uainflect::_normalize_spaces(normalised) != normalised) __builtin_trap();
    const std::string glossed = uainflect::convert_ua_terms(text, both);
    // Glossing only ever inserts after a term or swaps it for a gloss: it never empties a text.
    if (glossed.empty() != normalised.empty()) __builtin_trap();
    return 0;
}

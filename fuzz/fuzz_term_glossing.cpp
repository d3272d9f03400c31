// Any bytes: normalising and glossing never fail, normalising is idempotent, and the screened glossing
// and the per-character lowercasing agree with the plain paths they shortcut.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shaping/lowercase.h"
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
    if (glossed != uainflect::detail::convert_ua_terms_by_scans(text, both)) __builtin_trap();
    if (uainflect::detail::lowercase(text) != uainflect::detail::lowercase_full(text)) __builtin_trap();
    return 0;
}

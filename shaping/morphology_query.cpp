/*
 * Turns a typed word into the spellings to look up: one pass checks and counts its code points,
 * the next drops stress marks and unifies apostrophes, and the last adds a lower-case fallback.
 */
#include "shaping/morphology_query.h"

#include "shaping/lowercase.h"
#include "text/utf8.h"

namespace uainflect {

namespace {

constexpr char32_t COMBINING_ACUTE = 0x0301;
constexpr char32_t RIGHT_SINGLE_QUOTATION_MARK = 0x2019;
constexpr char32_t MODIFIER_LETTER_APOSTROPHE = 0x02BC;
constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

}  // namespace

std::string plain_spelling(std::string_view word) {
    std::string plain;
    plain.reserve(word.size());
    for (std::size_t i = 0; i < word.size();) {
        const text::decoded_code_point d = text::decode_utf8(word, i);
        i += d.len;
        if (d.cp == COMBINING_ACUTE) continue;
        if (d.cp == RIGHT_SINGLE_QUOTATION_MARK || d.cp == MODIFIER_LETTER_APOSTROPHE)
            plain += '\'';
        else
            text::append_utf8(plain, d.cp == text::NOT_A_CODE_POINT ? REPLACEMENT_CHARACTER : d.cp);
    }
    return plain;
}

std::vector<std::string> morphology_queries(std::string_view word) {
    std::size_t code_points = 0;
    for (std::size_t i = 0; i < word.size();) {
        const text::decoded_code_point d = text::decode_utf8(word, i);
        // Rejecting ill-formed input here means plain_spelling() below has nothing to replace with
        // U+FFFD. Exactly 256 code points still pass.
        if (d.cp == text::NOT_A_CODE_POINT || ++code_points > MAX_QUERY_CODE_POINTS) return {};
        i += d.len;
    }
    std::string plain = plain_spelling(word);
    // A word of stress marks alone is not empty, yet strips to nothing.
    if (plain.empty()) return {};
    std::vector<std::string> queries{plain};
    // Київ gives Київ, then київ; вода gives itself once.
    if (std::string lower = detail::lowercase(plain); lower != plain) queries.push_back(std::move(lower));
    return queries;
}

}  // namespace uainflect

// The spellings under which a word is asked of the morphology dictionary.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace uainflect {

/// The longest word, in code points, that is asked of the morphology dictionary at all. The word field
/// holds at most 256 UTF-16 units, so a longer text is not a typed word.
inline constexpr std::size_t MAX_QUERY_CODE_POINTS = 256;

/// `word` without stress marks (U+0301) and with the typographic apostrophes U+2019 and U+02BC written
/// as U+0027, which is how the dictionaries spell a word; an ill-formed byte becomes U+FFFD.
std::string plain_spelling(std::string_view word);

/// The spellings of a looked-up word (UTF-8) to stem, most faithful first: the word without stress marks
/// (U+0301) and with the typographic apostrophes U+2019 and U+02BC written as U+0027, which is how the
/// dictionary spells them; then, where that differs, the same in lower case, so that a word from the
/// start of a sentence is found as well. None for an empty, ill-formed or overlong text.
std::vector<std::string> morphology_queries(std::string_view word);

}  // namespace uainflect

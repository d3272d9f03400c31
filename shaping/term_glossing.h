// Japanese glosses behind the Ukrainian grammar terms of a cell text.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace uainflect {

/// One row of the glossing table: a pattern (matched caselessly, with \b and \s over the program's own
/// word-character and whitespace sets) and the Japanese gloss written behind each match.
struct regex_rule {
    std::string_view pattern;
    std::string_view gloss;
};

/// The 24 glossing rows, applied in this order: person, number, gender, case, verb forms.
extern const std::array<regex_rule, 24> UA_JP_REGEX_RULES;

/// Turns U+00A0, U+2009 and U+202F into spaces, folds runs of two or more spaces and tabs into one space,
/// and trims the whitespace set from both ends.
std::string _normalize_spaces(std::string_view t);

/// Normalises `text` and glosses every grammar term in it: with BOTH the term stays and is followed by
/// "（gloss）"; without it the gloss replaces the term.
std::string convert_ua_terms(std::string_view text, bool BOTH = true);

}  // namespace uainflect

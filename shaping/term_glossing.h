// Japanese glosses behind the Ukrainian grammar terms of a cell text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "shaping/term_screen.h"

namespace uainflect {

/// One row of the glossing table: a pattern (matched caselessly, with \b and \s over the program's own
/// word-character and whitespace sets) and the Japanese gloss written behind each match.
struct regex_rule {
    std::string_view pattern;
    std::string_view gloss;
};

/// The gender abbreviations чол., жін. and сер., any whitespace, р and an optional full stop: three
/// glossing rows, and the alternatives of the shaping's GENDER_PAT.
inline constexpr std::string_view MASCULINE_PAT = R"(чол\.\s*р\.?)";
inline constexpr std::string_view FEMININE_PAT = R"(жін\.\s*р\.?)";
inline constexpr std::string_view NEUTER_PAT = R"(сер\.\s*р\.?)";

/// The 24 glossing rows, applied in this order: person, number, gender, case, verb forms.
extern const std::array<regex_rule, 24> UA_JP_REGEX_RULES;

/// Turns U+00A0, U+2009 and U+202F into spaces, folds runs of two or more spaces and tabs into one space,
/// and trims the whitespace set from both ends.
std::string _normalize_spaces(std::string_view t);

/// Normalises `text` and glosses every grammar term in it: with BOTH the term stays and is followed by
/// "（gloss）"; without it the gloss replaces the term.
std::string convert_ua_terms(std::string_view text, bool BOTH = true);

namespace detail {

/// Which glossing rows can match anywhere in `text` (bit r for row r + 1), and which of them at most
/// once; one pass over the text. A row ruled out has no match in the text, nor in what the rows before
/// it make of the text: a gloss holds no Cyrillic letter and every row needs one, so glossing never
/// adds an occurrence of what a row needs.
screened_patterns find_candidate_rules(std::string_view text);

/// The bits of the three gender rows in find_candidate_rules' answer.
std::uint64_t gender_rule_bits();

/// convert_ua_terms on a text that is already normalised, running only the rows that `candidates`
/// leaves, and stopping after the first match of a row that can match at most once.
std::string gloss_normalised(std::string normalised, const screened_patterns& candidates, bool BOTH = true);

/// convert_ua_terms with every row scanned, as the rules say it word for word: the reference that the
/// screened path must agree with.
std::string convert_ua_terms_by_scans(std::string_view text, bool BOTH = true);

}  // namespace detail

}  // namespace uainflect

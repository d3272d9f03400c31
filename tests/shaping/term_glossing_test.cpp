// Whitespace normalisation and the glossing of grammar terms.
#include "shaping/term_glossing.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using uainflect::_normalize_spaces;
using uainflect::convert_ua_terms;
using uainflect::UA_JP_REGEX_RULES;

// One row of a test table. The views point at string literals, and a view built from a literal
// ends at its first zero byte, so a row cannot carry text that contains one.
struct text_case {
    const char* name;
    std::string_view input;
    std::string_view expected;
};

// Takes the test's suffix from the row instead of a running index. Names may therefore hold only
// ASCII letters, digits and low lines, and must not repeat within one suite; "empty" can recur
// because each suite has its own table.
std::string case_name(const ::testing::TestParamInfo<text_case>& info) {
    return info.param.name;
}

// Encodes one code point, so that the character tables below can list plain numbers and still
// build text for the functions under test.
std::string utf8(char32_t c) {
    std::string out;
    uainflect::text::append_utf8(out, c);
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// _normalize_spaces

class NormalizeSpaces : public ::testing::TestWithParam<text_case> {};

// Checks the result against the table, then feeds that result back in to show that one pass is
// enough.
TEST_P(NormalizeSpaces, Normalises) {
    const std::string once = _normalize_spaces(GetParam().input);
    EXPECT_EQ(once, GetParam().expected);
    // A rule applied in the wrong order would show up here. If no-break spaces were turned into
    // spaces after the folding, two of them would leave two spaces on the first pass and one on
    // the second.
    EXPECT_EQ(_normalize_spaces(once), once) << "normalising twice changed the text";
}

// No-break, thin and narrow no-break spaces become plain spaces before runs are folded, so U+00A0
// followed by a tab counts as a run of two and leaves one space. Only runs of at least two spaces
// or tabs fold, which is why a single tab survives. Other whitespace, such as the em space or line
// feed, stays inside the text but is trimmed at the ends. A lone byte A0 is not U+00A0 and is
// kept. Literals are split after some hex escapes because the escape would otherwise swallow a
// following "a" as another digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeSpaces,
    ::testing::Values(text_case{"empty", "", ""}, text_case{"spaces_only", "   ", ""},
                      text_case{"tabs_and_line_feeds_only", "\t\n\t\n", ""},
                      text_case{"two_tabs_become_one_space", "a\t\tb", "a b"},
                      text_case{"single_tab_stays", "a\tb", "a\tb"},
                      text_case{"space_tab_space_become_one_space", "a \t b", "a b"},
                      text_case{"two_spaces_become_one", "a  b", "a b"},
                      text_case{"single_space_stays", "a b", "a b"},
                      text_case{"two_en_spaces_stay", "a\u2002\u2002b", "a\u2002\u2002b"},
                      text_case{"em_space_stays_inside", "a\u2003b", "a\u2003b"},
                      text_case{"trailing_ideographic_space_removed", "a\u3000", "a"},
                      text_case{"space_line_feed_space_unchanged", "a \n b", "a \n b"},
                      text_case{"leading_and_trailing_line_feed_removed", "\na\n", "a"},
                      text_case{"lone_thin_space_becomes_empty", "\u2009", ""},
                      text_case{"no_break_space_becomes_space", "a\u00A0b", "a b"},
                      text_case{"thin_space_becomes_space", "a\u2009b", "a b"},
                      text_case{"narrow_no_break_space_becomes_space", "a\u202Fb", "a b"},
                      text_case{"two_no_break_spaces_fold_to_one_space", "на\u00A0\u00A0книзі", "на книзі"},
                      text_case{"no_break_space_next_to_tab_folds", "a\u00A0\tb", "a b"},
                      text_case{"line_feed_ends_a_run", "a \n  b", "a \n b"},
                      text_case{"information_separator_trimmed",
                                "\x1F"
                                "a\x1C",
                                "a"},
                      text_case{"zero_width_space_is_not_whitespace", "\u200Ba\u200B", "\u200Ba\u200B"},
                      text_case{"mongolian_vowel_separator_is_not_whitespace", "\u180Ea", "\u180Ea"},
                      text_case{"byte_order_mark_is_not_whitespace", "\uFEFFa", "\uFEFFa"},
                      text_case{"ill_formed_bytes_kept", " \xFF  \xC0 ", "\xFF \xC0"},
                      text_case{"truncated_lead_before_no_break_space",
                                "\xE2\u00A0"
                                "a",
                                "\xE2 a"},
                      text_case{"stray_continuation_kept", "\xA0  a", "\xA0 a"}),
    case_name);

// ---------------------------------------------------------------------------------------------------------
// convert_ua_terms with BOTH true

class GlossBoth : public ::testing::TestWithParam<text_case> {};

// Relies on the default second argument, which keeps the matched text as it was written and puts
// the gloss behind it in full-width brackets.
TEST_P(GlossBoth, KeepsTermAndAppendsGloss) {
    EXPECT_EQ(convert_ua_terms(GetParam().input), GetParam().expected);
}

// Rules run one after another over the whole text, so table order shows in the results. In "чол.
// рназивний" the gender rule (row 8) puts a bracket after "р", and that gives "називний" (row 9)
// the word boundary it needs. In "чол. роднина" the number rule (row 4) has already run while
// "однина" was still joined to "р", so it stays unglossed. The gender patterns need no boundary at
// their end and their last stop is optional, hence the gloss in the middle of "жін. роду".
// Existing glosses are not detected, so a second call would add another.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlossBoth,
    ::testing::Values(
        text_case{"empty", "", ""}, text_case{"spaces_only", "    ", ""},
        text_case{"tabs_and_line_feeds_only", "\t\n\n\t", ""},
        text_case{"no_term_comes_back_normalised", "  книга\u00A0\u00A0книги ", "книга книги"},
        text_case{"singular", "однина", "однина（単数）"}, text_case{"plural", "множина", "множина（複数）"},
        text_case{"masculine", "чол. р.", "чол. р.（男性）"},
        text_case{"feminine", "жін. р.", "жін. р.（女性）"},
        text_case{"neuter", "сер. р.", "сер. р.（中性）"},
        text_case{"infinitive", "Інфінітив", "Інфінітив（不定形）"},
        text_case{"capitals_kept", "ОДНИНА", "ОДНИНА（単数）"},
        text_case{"small_letters_match_capital_pattern", "теперішній час", "теперішній час（現在）"},
        text_case{"small_infinitive", "інфінітив", "інфінітив（不定形）"},
        text_case{"mixed_case", "НаЗиВнИй", "НаЗиВнИй（主格）"},
        text_case{"every_case", "називний родовий давальний знахідний орудний місцевий кличний",
                  "називний（主格） родовий（生格） давальний（与格） знахідний（対格） орудний（造格） "
                  "місцевий（前置格） кличний（呼格）"},
        text_case{"past_and_future", "МИНУЛИЙ ЧАС / МАЙБУТНІЙ ЧАС",
                  "МИНУЛИЙ ЧАС（過去） / МАЙБУТНІЙ ЧАС（未来）"},
        text_case{"participles", "Активний дієприкметник, Пасивний дієприкметник",
                  "Активний дієприкметник（能動形動詞）, Пасивний дієприкметник（被動形動詞）"},
        text_case{"adverbial_participle", "Дієприслівник", "Дієприслівник（副動詞）"},
        text_case{"capital_ye_matches", "ДІЄПРИСЛІВНИК", "ДІЄПРИСЛІВНИК（副動詞）"},
        text_case{"whole_words_only", "однинами", "однинами"},
        text_case{"person_without_digit", "особа", "особа"},
        text_case{"thirteenth_person_is_no_person", "13 особа", "13 особа"},
        text_case{"twenty_first_person_is_no_person", "21 особа", "21 особа"},
        text_case{"third_person", "3 особа", "3 особа（3人称）"},
        text_case{"third_person_run_together", "3особа", "3особа（3人称）"},
        text_case{"gender_without_space", "чол.р.", "чол.р.（男性）"},
        text_case{"gender_without_final_stop", "жін. р", "жін. р（女性）"},
        text_case{"gender_capitals", "ЖІН. Р.", "ЖІН. Р.（女性）"},
        text_case{"gender_needs_no_boundary", "жін. роду", "жін. р（女性）оду"},
        text_case{"gender_inner_spaces_normalised_first", "жін.  р.", "жін. р.（女性）"},
        text_case{"gender_with_line_feed", "жін.\nр.", "жін.\nр.（女性）"},
        text_case{"two_genders", "чол. р. жін. р.", "чол. р.（男性） жін. р.（女性）"},
        text_case{"imperative", "Наказовий", "Наказовий（命令形）"},
        text_case{"imperative_mood_one_gloss", "Наказовий спосіб", "Наказовий спосіб（命令形）"},
        text_case{"imperative_longer_second_word", "наказовий способи", "наказовий（命令形） способи"},
        text_case{"imperative_second_word_without_boundary", "Наказовий спосібу",
                  "Наказовий（命令形） спосібу"},
        text_case{"imperative_tab_kept", "Наказовий\tспосіб", "Наказовий\tспосіб（命令形）"},
        text_case{"person_and_number", "1 особа однина", "1 особа（1人称） однина（単数）"},
        text_case{"case_and_unknown_word", "родовий відмінок", "родовий（生格） відмінок"},
        text_case{"same_term_twice", "однина однина", "однина（単数） однина（単数）"},
        text_case{"gloss_with_parentheses", "Безособова форма",
                  "Безособова форма（被動形動詞無人称（中性）形）"},
        text_case{"between_no_break_spaces", "\u00A0однина\u00A0", "однина（単数）"},
        text_case{"no_break_space_inside_term", "Активний\u00A0дієприкметник",
                  "Активний дієприкметник（能動形動詞）"},
        text_case{"two_spaces_inside_term", "ТЕПЕРІШНІЙ  ЧАС", "ТЕПЕРІШНІЙ ЧАС（現在）"},
        text_case{"em_space_inside_term", "ТЕПЕРІШНІЙ\u2003ЧАС", "ТЕПЕРІШНІЙ\u2003ЧАС（現在）"},
        text_case{"latin_i_look_alike", "знахiдний", "знахiдний"},
        text_case{"latin_o_look_alike", "oднина", "oднина"},
        text_case{"latin_p_in_gender", "чол. p.", "чол. p."},
        text_case{"rounded_ve_folds_to_ve", "назиᲀний", "назиᲀний（主格）"},
        text_case{"decomposed_short_i_is_not_short_i", "називни\u0306", "називни\u0306"},
        text_case{"combining_acute_after_term", "однина\u0301", "однина（単数）\u0301"},
        text_case{"case_after_gender_gains_boundary", "чол. рназивний", "чол. р（男性）називний（主格）"},
        text_case{"number_after_gender_stays_unglossed", "чол. роднина", "чол. р（男性）однина"},
        text_case{"gender_then_case_run_together", "чол.р.називний", "чол.р.（男性）називний（主格）"},
        text_case{"already_glossed_gets_second_gloss", "однина（単数）", "однина（単数）（単数）"},
        text_case{"replacement_is_literal", "однина $1 \\1 $&", "однина（単数） $1 \\1 $&"},
        text_case{"ill_formed_byte_after_term", "однина\xFF", "однина（単数）\xFF"},
        text_case{"truncated_lead_before_term", "\xD0однина", "\xD0однина（単数）"},
        text_case{"ill_formed_byte_inside_term", "одн\xFFина", "одн\xFFина"},
        text_case{"ill_formed_byte_breaks_whitespace_run", "1 \xFF особа", "1 \xFF особа"}),
    case_name);

// ---------------------------------------------------------------------------------------------------------
// convert_ua_terms with BOTH false

class GlossOnly : public ::testing::TestWithParam<text_case> {};

// With the flag false the gloss takes the place of the term, without brackets. Normalisation still
// applies, as the " книга " row shows.
TEST_P(GlossOnly, ReplacesTermByGloss) {
    EXPECT_EQ(convert_ua_terms(GetParam().input, false), GetParam().expected);
}

// Dropping the brackets changes what later rules see. "чол.р.називний" becomes "男性називний", where
// the gloss ends in a letter, so no boundary stands before "називний" and it is left alone; with
// brackets the same input gets both glosses. In "1 особаоднина" neither term matches, because
// there is no boundary between them.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlossOnly,
    ::testing::Values(text_case{"empty", "", ""}, text_case{"no_term", " книга ", "книга"},
                      text_case{"person_and_number", "1 особа однина", "1人称 単数"},
                      text_case{"imperative_mood", "Наказовий спосіб", "命令形"},
                      text_case{"gloss_with_parentheses", "Безособова форма", "被動形動詞無人称（中性）形"},
                      text_case{"case_after_replaced_gender_has_no_boundary", "чол.р.називний",
                                "男性називний"},
                      text_case{"capitals", "МИНУЛИЙ ЧАС", "過去"},
                      text_case{"run_together_terms_have_no_boundary", "1 особаоднина", "1 особаоднина"},
                      text_case{"replacement_is_literal", "однина\\0", "単数\\0"}),
    case_name);

// ---------------------------------------------------------------------------------------------------------
// \s is exactly the whitespace set

struct char_case {
    char32_t c;
    // The meaning depends on the suite: for PatternWhitespace it says that the character is
    // whitespace, for WordBoundary that it is a word character, which there means that no gloss is
    // expected.
    bool expected;
};

// Builds names such as U0009 or U3000. The usual "U+" form is not possible because a test name may
// not contain a plus sign.
std::string code_point_name(const ::testing::TestParamInfo<char_case>& info) {
    // Room for the "U", up to eight hex digits of a 32-bit value and the closing zero, ten bytes
    // at most.
    char buf[16];
    std::snprintf(buf, sizeof buf, "U%04X", static_cast<unsigned>(info.param.c));
    return buf;
}

// Shared by two instantiations, one with the members of the set and one with characters outside
// it, so both go through the same checks.
class PatternWhitespace : public ::testing::TestWithParam<char_case> {};

// The set is tested through the public function and not on a bare pattern, so a character passes
// if it reaches the rule unchanged or if normalisation has first made it a space.
TEST_P(PatternWhitespace, MatchesBackslashS) {
    // The character stands between digit and word, where trimming cannot remove it. The rule also
    // accepts no space at all, as in "3особа", so an outsider has to block the match by its
    // presence.
    const std::string input = "1" + utf8(GetParam().c) + "особа";
    const std::string out = convert_ua_terms(input);
    // Looks only for the bracketed gloss, since the separator before it may have been rewritten:
    // U+00A0 comes out as a space, a tab as itself.
    EXPECT_EQ(out.find("（1人称）") != std::string::npos, GetParam().expected) << out;
    // Repeats the check with a term of two words, whose rule is a different row of the table. The
    // term ends the input, so a gloss must end the output.
    EXPECT_EQ(convert_ua_terms("ТЕПЕРІШНІЙ" + utf8(GetParam().c) + "ЧАС").ends_with("（現在）"),
              GetParam().expected);
}

// U+001C to U+001F belong to this set although Unicode does not give them the White_Space
// property, so a class built on that property alone would fail these four rows.
INSTANTIATE_TEST_SUITE_P(
    Members, PatternWhitespace,
    ::testing::Values(char_case{0x09, true}, char_case{0x0A, true}, char_case{0x0B, true},
                      char_case{0x0C, true}, char_case{0x0D, true}, char_case{0x1C, true},
                      char_case{0x1D, true}, char_case{0x1E, true}, char_case{0x1F, true},
                      char_case{0x20, true}, char_case{0x85, true}, char_case{0xA0, true},
                      char_case{0x1680, true}, char_case{0x2000, true}, char_case{0x2001, true},
                      char_case{0x2002, true}, char_case{0x2003, true}, char_case{0x2004, true},
                      char_case{0x2005, true}, char_case{0x2006, true}, char_case{0x2007, true},
                      char_case{0x2008, true}, char_case{0x2009, true}, char_case{0x200A, true},
                      char_case{0x2028, true}, char_case{0x2029, true}, char_case{0x202F, true},
                      char_case{0x205F, true}, char_case{0x3000, true}),
    code_point_name);

// Mostly the direct neighbours of the ranges above, to catch a bound that is off by one: U+0008
// and U+000E enclose the range from tab to carriage return, U+1FFF and U+200B the one from U+2000
// to U+200A. U+180E and U+FEFF are no neighbours but are easily taken for spaces.
INSTANTIATE_TEST_SUITE_P(
    Outsiders, PatternWhitespace,
    ::testing::Values(char_case{0x08, false}, char_case{0x0E, false}, char_case{0x1B, false},
                      char_case{0x21, false}, char_case{0x84, false}, char_case{0x86, false},
                      char_case{0x9F, false}, char_case{0xA1, false}, char_case{0x167F, false},
                      char_case{0x1681, false}, char_case{0x180E, false}, char_case{0x1FFF, false},
                      char_case{0x200B, false}, char_case{0x2027, false}, char_case{0x202A, false},
                      char_case{0x202E, false}, char_case{0x2030, false}, char_case{0x205E, false},
                      char_case{0x2060, false}, char_case{0x2FFF, false}, char_case{0x3001, false},
                      char_case{0xFEFF, false}),
    code_point_name);

// ---------------------------------------------------------------------------------------------------------
// \b is over letters, digits and the low line only

class WordBoundary : public ::testing::TestWithParam<char_case> {};

// A word character next to the term removes its boundary on that side; anything else keeps it.
TEST_P(WordBoundary, DecidesWholeWords) {
    // Placed directly against the term, first before it and then after it, because the pattern has
    // a boundary on each side and either one could be wrong alone.
    const std::string c = utf8(GetParam().c);
    // Inverted on purpose: "5однина" has no boundary between the digit and the letter and stays
    // plain, while "-однина" is glossed.
    const bool glossed = !GetParam().expected;
    // Comparing only the end here, and only the start below, keeps the tested character itself out
    // of the comparison.
    EXPECT_EQ(convert_ua_terms(c + "однина").ends_with("однина（単数）"), glossed);
    EXPECT_EQ(convert_ua_terms("однина" + c).starts_with("однина（単数）"), glossed);
}

// Covers letters of several kinds and all three number categories, Nd, Nl and No, since checking
// decimal digits alone would not show that the others count. The Han and kana rows matter for the
// glosses, which are made of such letters and can end up right beside a term.
INSTANTIATE_TEST_SUITE_P(WordCharacters, WordBoundary,
                         ::testing::Values(char_case{U'а', true}, char_case{U'a', true},
                                           char_case{U'Z', true}, char_case{U'5', true},
                                           char_case{U'_', true},
                                           char_case{0x0663, true} /* Arabic-Indic three, Nd */,
                                           char_case{0x216B, true} /* Roman numeral twelve, Nl */,
                                           char_case{0x00B2, true} /* superscript two, No */,
                                           char_case{0x02B0, true} /* modifier small h, Lm */,
                                           char_case{0x01C5, true} /* Lt */, char_case{U'中', true},
                                           char_case{U'の', true}),
                         code_point_name);

// The full-width brackets must be in this group, or a term that directly follows an inserted gloss
// would lose its boundary. Combining marks are here too, so a stress mark after "однина" does not
// prevent the gloss. The undertie shows that the low line is the only connector that counts as a
// word character.
INSTANTIATE_TEST_SUITE_P(
    NonWordCharacters, WordBoundary,
    ::testing::Values(char_case{0x0301, false} /* combining acute */, char_case{0x0306, false},
                      char_case{0x200D, false} /* zero width joiner */,
                      char_case{0x203F, false} /* undertie, connector punctuation */,
                      char_case{0x00AD, false} /* soft hyphen, Cf */, char_case{U'\'', false},
                      char_case{0x2019, false}, char_case{0xFF08, false}, char_case{0xFF09, false},
                      char_case{U'.', false}, char_case{U'-', false}, char_case{0x200B, false}),
    code_point_name);

// ---------------------------------------------------------------------------------------------------------
// The table itself

std::vector<char32_t> code_points(std::string_view s) {
    std::vector<char32_t> out;
    // Expects well-formed UTF-8: the length is taken from the lead byte alone, and the bytes after
    // it are neither checked nor compared with the end of the text. Empty text gives an empty
    // list.
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The number of leading one bits in the first byte gives the length, so D1 starts two
        // bytes and E5 starts three.
        const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The shift leaves only the payload bits of the lead byte: mask 1F for two bytes, 0F for
        // three, 07 for four.
        char32_t c = len == 1 ? b : b & (0x3F >> (len - 1));
        // Each further byte adds six bits. For "і", stored as D1 96, the lead gives 11 hex, which
        // shifts to 440, and 16 from the second byte makes 456.
        for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += len;
    }
    return out;
}

// Compares whole code points, because letters of the same block share lead bytes and a search for
// single bytes could hit the wrong letter.
bool holds(std::string_view s, char32_t wanted) {
    for (char32_t c : code_points(s))
        if (c == wanted) return true;
    return false;
}

// Guards the table against letters that look right but come from another script; such a pattern
// would compile and simply never match Ukrainian text.
TEST(GlossingTable, LettersAreCyrillicAndGlossesHoldNone) {
    for (std::size_t r = 0; r < UA_JP_REGEX_RULES.size(); ++r) {
        const auto& rule = UA_JP_REGEX_RULES[r];
        for (char32_t c : code_points(rule.pattern)) {
            // ASCII has to be let through here for the pattern syntax, so a Latin look-alike
            // passes this check and is caught by the last loop of the row.
            EXPECT_TRUE(c < 0x80 || (c >= 0x0400 && c <= 0x04FF)) << "row " << r + 1 << ": " << rule.pattern;
        }
        for (char32_t c : code_points(rule.gloss)) {
            // Later rules run over text that already holds earlier glosses, so a Ukrainian term
            // inside a gloss could be glossed in its turn.
            EXPECT_FALSE(c >= 0x0400 && c <= 0x04FF) << "row " << r + 1;
        }
        // Collects the pattern without its escapes, because the "b" and "s" of \b and \s are Latin
        // letters that are allowed to be there.
        std::string unescaped;
        const std::string_view p = rule.pattern;
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (p[i] == '\\') {  // the only escapes are \b, \s and \.
                EXPECT_TRUE(p[i + 1] == 'b' || p[i + 1] == 's' || p[i + 1] == '.') << "row " << r + 1;
                // Together with the step of the loop this passes over both the backslash and the
                // character it escapes.
                ++i;
                continue;
            }
            unescaped += p[i];
        }
        for (char32_t c : code_points(unescaped)) {
            // What is left should be Cyrillic letters, digits and punctuation. A Latin "i"
            // (U+0069) typed in place of "і" (U+0456) would be reported here.
            const bool ascii_letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            EXPECT_FALSE(ascii_letter) << "row " << r + 1 << ": " << rule.pattern;
        }
    }
}

TEST(GlossingTable, UkrainianLettersStandWhereExpected) {
    // Row numbers count from 1, as in the failure messages. Row 16 is in two lists because
    // "Інфінітив" has both the capital and the small letter. Moving, adding or respelling a row
    // means updating these lists.
    const std::vector<std::size_t> small_i{6, 12, 14, 16, 20, 21, 23, 24}, capital_i{16, 17, 19},
        small_ye{20, 21, 23};
    // The bound is fixed, so the table must have at least 24 rows; the next test asserts the exact
    // number.
    for (std::size_t row = 1; row <= 24; ++row) {
        const std::string_view p = UA_JP_REGEX_RULES[row - 1].pattern;
        auto in = [row](const std::vector<std::size_t>& rows) {
            return std::find(rows.begin(), rows.end(), row) != rows.end();
        };
        // Comparing the two truth values checks both directions: a listed row must hold the letter
        // and an unlisted row must not.
        EXPECT_EQ(holds(p, 0x0456), in(small_i)) << "і in row " << row;
        EXPECT_EQ(holds(p, 0x0406), in(capital_i)) << "І in row " << row;
        EXPECT_EQ(holds(p, 0x0454), in(small_ye)) << "є in row " << row;
    }
}

TEST(GlossingTable, EveryRowGlossesItsOwnTerm) {
    // Must stay in the order of the rule table, since the index alone pairs a term with its gloss.
    // Spelling and case need only match caselessly.
    const std::vector<std::string_view> terms{"1 особа",
                                              "2 особа",
                                              "3 особа",
                                              "однина",
                                              "множина",
                                              "жін. р.",
                                              "сер. р.",
                                              "чол. р.",
                                              "називний",
                                              "родовий",
                                              "давальний",
                                              "знахідний",
                                              "орудний",
                                              "місцевий",
                                              "кличний",
                                              "Інфінітив",
                                              "ТЕПЕРІШНІЙ ЧАС",
                                              "МИНУЛИЙ ЧАС",
                                              "МАЙБУТНІЙ ЧАС",
                                              "Активний дієприкметник",
                                              "Пасивний дієприкметник",
                                              "Безособова форма",
                                              "Дієприслівник",
                                              "Наказовий спосіб"};
    // Has to be an ASSERT, so that a table of another length ends the test before the loop uses
    // one index for both lists.
    ASSERT_EQ(terms.size(), UA_JP_REGEX_RULES.size());
    for (std::size_t r = 0; r < terms.size(); ++r) {
        // Comparing the whole output also proves that no other rule touches the term or the new
        // gloss: "1 особа" must give exactly "1 особа（1人称）".
        EXPECT_EQ(convert_ua_terms(terms[r]),
                  std::string(terms[r]) + "（" + std::string(UA_JP_REGEX_RULES[r].gloss) + "）");
        EXPECT_EQ(convert_ua_terms(terms[r], false), UA_JP_REGEX_RULES[r].gloss);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Any bytes at all

TEST(GlossingAnyBytes, NeverFailsAndNormalisingIsStable) {
    // Pieces that exercise the matcher and the decoders: terms, whitespace, ill-formed and truncated bytes.
    const std::vector<std::string> pieces{
        "однина", "чол.",      " ",      "\t",       "\u00A0", "\u3000",       "р",
        "1",      "особа",     "\xFF",   "\xC2",     "\xE2",   "\x80",         "\xD0",
        "\n",     "Наказовий", "\u2009", "\xF0\x9F", "ЧАС",    "\xED\xA0\x80", std::string(1, '\0')};
    // The fixed seed makes the run repeatable, so a text that fails once fails again under the
    // same standard library.
    std::mt19937 rng(20240601);
    // Both bounds are inclusive, hence the minus one. A length of zero is possible, which brings
    // empty text into the test.
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1), length(0, 12);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // Pieces are joined without separators, so neighbours can form something new: "\xC2" and
        // "\x80" make a valid U+0080, and "чол." with "р" makes a gender term.
        for (std::size_t n = length(rng); n > 0; --n) text += pieces[pick(rng)];
        const std::string normalised = _normalize_spaces(text);
        // The text is printed with escapes, as it may hold zero bytes and ill-formed sequences
        // that would be unreadable in the log.
        ASSERT_EQ(_normalize_spaces(normalised), normalised) << ::testing::PrintToString(text);
        for (bool both : {true, false}) {
            // Declared outside the macro because the assignment happens within the statement that
            // ASSERT_NO_THROW wraps, and the value is needed afterwards.
            std::string glossed;
            ASSERT_NO_THROW(glossed = convert_ua_terms(text, both)) << ::testing::PrintToString(text);
            // Glossing may lengthen or replace text but must not make it vanish, so the result is
            // empty exactly when normalising leaves nothing, as with " \t".
            ASSERT_EQ(glossed.empty(), normalised.empty()) << ::testing::PrintToString(text);
        }
    }
}

}  // namespace

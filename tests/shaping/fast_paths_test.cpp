// The shortcuts of glossing and shaping against what they stand in for: the caseless key against the
// pattern engine on every code point, the per-character lowercasing against ICU's whole-text mapping,
// and the screened glossing and row tests against the plain definitions over many generated texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shaping/lowercase.h"
#include "shaping/table_shaping.h"
#include "shaping/term_glossing.h"
#include "shaping/term_screen.h"
#include "shaping/unicode_pattern.h"
#include "text/utf8.h"

namespace {

using namespace uainflect;
using detail::caseless_key;
using detail::match_buffer;
using detail::unicode_pattern;

// The sweeps below skip surrogates before they call this, because a surrogate has no well-formed
// UTF-8 form.
std::string utf8(char32_t c) {
    std::string out;
    text::append_utf8(out, c);
    return out;
}

bool is_surrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

std::string escaped(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\x{%X}", static_cast<unsigned>(c));
    return buf;
}

// The characters whose caseless class the key claims to know: ASCII but its letters, and U+0400..U+045F.
std::vector<char32_t> keyed_characters() {
    // Gives 172 characters: 128 - 52 = 76 from ASCII and 96 from the Cyrillic range.
    std::vector<char32_t> out;
    for (char32_t c = 0; c < 0x80; ++c) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) out.push_back(c);
    }
    for (char32_t c = 0x0400; c < 0x0460; ++c) out.push_back(c);
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// The caseless key

TEST(CaselessKey, GroupsExactlyWhatThePatternEngineMatchesCaselessly) {
    // Trying all 172 keyed characters against every code point would take some 190 million
    // searches. One class holding all of them first narrows the code points to those that match at
    // least one, and only these are then compared pair by pair.
    const std::vector<char32_t> keyed = keyed_characters();
    std::string any_keyed = "[";
    for (const char32_t c : keyed) any_keyed += escaped(c);
    any_keyed += "]";
    const unicode_pattern any(any_keyed);
    std::set<char32_t> keys_of_keyed;
    for (const char32_t c : keyed) keys_of_keyed.insert(caseless_key(c));

    match_buffer buffer;
    std::vector<char32_t> partners;  // every code point that the engine matches with a keyed character
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (is_surrogate(c)) continue;
        const std::string text = utf8(c);
        if (any.search(text, 0, buffer)) {
            partners.push_back(c);
        } else {
            // A character outside the class must not share a key with one inside it, or the key
            // would claim a match that the engine denies. ASSERT ends the sweep at the first such
            // character instead of reporting up to a million.
            ASSERT_EQ(keys_of_keyed.count(caseless_key(c)), 0U)
                << std::hex << "U+" << static_cast<unsigned>(c) << " shares a key but matches nothing";
        }
    }
    // Every keyed character matches itself, so fewer partners than that means the class did not
    // work and the loops below would prove too little.
    ASSERT_GE(partners.size(), keyed.size());
    for (const char32_t p : keyed) {
        const unicode_pattern one(escaped(p));
        for (const char32_t c : partners) {
            // Checks both directions at once: А and а must match and share a key, while а and б
            // must do neither.
            EXPECT_EQ(one.search(utf8(c), 0, buffer).has_value(), caseless_key(c) == caseless_key(p))
                << std::hex << "U+" << static_cast<unsigned>(c) << " against U+" << static_cast<unsigned>(p);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// The literals a pattern requires

struct literals_case {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // Only a view: what it points at must outlive the run, as string literals do.
    std::string_view pattern;
    // The runs in the order of the pattern, in small letters; empty when no literal is certain to
    // be in a match.
    std::vector<std::u32string> expected;
};

class RequiredLiterals : public ::testing::TestWithParam<literals_case> {};

// The whole vectors are compared, so the order of the runs and the places where they are split
// count as well.
TEST_P(RequiredLiterals, AreWhatEveryMatchHolds) {
    EXPECT_EQ(detail::required_literals(GetParam().pattern), GetParam().expected);
}

// A run ends where the text between two literals can vary. In \b1\s*особа\b the \s* parts "1" from
// "особа". In аб+в the б must occur at least once, so it stays in "аб", but more of them may come
// before в, which starts a new run. What may be absent is left out, like the last stop of р\.?. An
// alternation at top level requires nothing, since either side may match alone, and after an
// unknown escape nothing more is collected.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequiredLiterals,
    ::testing::Values(
        literals_case{"digit_and_word", R"(\b1\s*особа\b)", {U"1", U"особа"}},
        literals_case{"optional_stop_left_out", R"(жін\.\s*р\.?)", {U"жін.", U"р"}},
        literals_case{"capitals_become_small", R"(\bТЕПЕРІШНІЙ\s+ЧАС\b)", {U"теперішній", U"час"}},
        literals_case{"optional_group_left_out", R"(\bНаказовий(?:\s+спосіб)?\b)", {U"наказовий"}},
        literals_case{"starred_letter_left_out", "аб*в", {U"а", U"в"}},
        literals_case{"counted_letter_left_out", "аб{2}в", {U"а", U"в"}},
        literals_case{"repeated_letter_ends_run", "аб+в", {U"аб", U"в"}},
        literals_case{"class_ends_run", "а[бв]г", {U"а", U"г"}},
        literals_case{"any_character_ends_run", "а.б", {U"а", U"б"}},
        literals_case{"top_level_alternation_needs_nothing", "однина|множина", {}},
        literals_case{"alternation_in_group_skipped", "(?:а|б)в", {U"в"}},
        literals_case{"ascii_letter_not_keyed", "kот", {U"от"}},
        literals_case{"letter_beyond_keyed_range_ends_run", "аѣб", {U"а", U"б"}},
        literals_case{"unknown_escape_stops", R"(а\x{431}б)", {U"а"}},
        literals_case{"gender_alternatives", std::string_view(GENDER_PAT), {}}),
    [](const ::testing::TestParamInfo<literals_case>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------------
// Lowercasing

TEST(Lowercase, EqualsTheWholeTextMappingOnEveryCodePoint) {
    // Covers 1,112,064 characters, each as a text of its own, so mappings that depend on
    // neighbours are left to the next test.
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (is_surrogate(c)) continue;
        const std::string text = utf8(c);
        ASSERT_EQ(detail::lowercase(text), detail::lowercase_full(text))
            << std::hex << "U+" << static_cast<unsigned>(c);
    }
}

TEST(Lowercase, EqualsTheWholeTextMappingInContext) {
    const std::vector<std::string> texts{
        "ІНФІНІТИВ",         "ВІДМІНОК / ОДНИНА", "ΟΔΟΣ",       "ΣΑ ΟΔΟΣ.", "ΑΣ\u0301Β",
        "İSTANBUL",          "ЇЖАК Є Ґ",          "\xFFОДНИНА", "ОДНИ\xD0", "\xED\xA0\x80А",
        "\xF0\x9F\x98\x80Б", "Ᲊ ᲀ A\u0130B",  "ǅ ǈ ǋ"};
    for (const std::string& text : texts) {
        EXPECT_EQ(detail::lowercase(text), detail::lowercase_full(text)) << ::testing::PrintToString(text);
    }
    // Equality alone would also hold if both functions returned their input unchanged; this fixed
    // result rules that out.
    EXPECT_EQ(detail::lowercase("ІНФІНІТИВ"), "інфінітив");
}

// The row tests lowercase a cell only when its screen shows a word they look for. That is exact when the
// only characters that lowercase to a small Cyrillic letter are that letter and its capital, one for one,
// all with the letter's key.
TEST(Lowercase, OnlyCapitalsAndThemselvesBecomeCyrillicSmallLetters) {
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (is_surrogate(c)) continue;
        const std::string lower = detail::lowercase_full(utf8(c));
        // One character can lowercase to several code points, as İ does, so the result is walked
        // by decoded length.
        for (std::size_t i = 0; i < lower.size();) {
            const auto d = text::decode_utf8(lower, i);
            if (d.cp >= 0x0430 && d.cp < 0x0460) {
                // The small letter must be the whole result, and the key of the source character
                // must be that very letter: U+0410 lowercases to U+0430 and has the key U+0430.
                ASSERT_EQ(lower.size(), d.len) << std::hex << "U+" << static_cast<unsigned>(c);
                ASSERT_EQ(caseless_key(c), d.cp) << std::hex << "U+" << static_cast<unsigned>(c);
            }
            i += d.len;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Generated texts full of the traps that a shortcut could fall into

std::vector<std::string> trap_pieces() {
    // "чол. рназивний" and "чол. роднина" set the р of a gender term right against another term.
    // Joining pieces at random makes more such collisions, so a new trap needs only one entry
    // here.
    std::vector<std::string> pieces{
        // every term, in small letters, in capitals and as written in the table
        "1 особа", "2особа", "3\u00A0особа", "13 особа", "однина", "МНОЖИНА", "Множина", "жін. р.", "СЕР.Р",
        "чол.\tр", "чол. рназивний", "чол. роднина", "жін.  роду", "називний", "РОДОВИЙ", "давальний",
        "знахідний", "Орудний", "місцевий", "кличний", "Інфінітив", "інфінітив", "теперішній час",
        "МИНУЛИЙ\u00A0ЧАС", "майбутній  час", "Активний дієприкметник", "пасивний\tдієприкметник",
        "Безособова форма", "ДІЄПРИСЛІВНИК", "Наказовий спосіб", "наказовий способи", "відмінок",
        // folding traps: variant small letters, dotted capital I, Latin look-alikes, combining marks
        "назиᲀний", "ᲂднина", "чᲂл. р.", "ᲀідмінок", "ІНФІНІТИ\u0130",
        "знахiдний", "oднина", "чол. p.", "однина\u0301", "и\u0306", "й", "ΟΔΟΣ", "K\u212A",
        // the last keyed letter before a character without a key, which once read past the screen's table
        "џ—",
        // words, joiners and separators around which boundaries change
        "книга", "нові", "_", "7", "ʼ", "'", "\u200D", "\u203F", "—", "/", ",", "（単数）", "人",
        // whitespace and ill-formed bytes
        " ", " ", "  ", "\t", "\n", "\u00A0", "\u2009", "\u3000", "\xFF", "\xD0", "\xE2\x80", "\xED\xA0\x80",
        "\xC0\xAF"};
    return pieces;
}

// Returns each piece alone first, then count random texts. The seed is fixed, so a failure comes
// back on the next run with the same standard library.
std::vector<std::string> generated_texts(std::size_t count, std::uint32_t seed) {
    const std::vector<std::string> pieces = trap_pieces();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1), length(1, 6);
    std::vector<std::string> texts;
    texts.reserve(count + pieces.size());
    texts.insert(texts.end(), pieces.begin(), pieces.end());
    for (std::size_t t = 0; t < count; ++t) {
        std::string text;
        // Pieces are joined with nothing between them; spaces and separators occur only because
        // they are pieces themselves.
        for (std::size_t n = length(rng); n > 0; --n) text += pieces[pick(rng)];
        texts.push_back(std::move(text));
    }
    return texts;
}

// Counts matches that do not overlap. In "однина однина" the pattern for однина ends first at byte
// 12, the search goes on from there and finds the second, and the count is 2. A pattern that
// matched the empty text would leave the offset where it is and never end the loop.
std::size_t count_matches(const unicode_pattern& pattern, std::string_view text, match_buffer& buffer) {
    std::size_t count = 0;
    std::size_t offset = 0;
    while (const auto m = pattern.search(text, offset, buffer)) {
        ++count;
        offset = m->end;  // no row matches the empty text
    }
    return count;
}

TEST(TermScreen, NeverRulesOutARowThatMatchesNorCutsItsMatches) {
    std::vector<unicode_pattern> rules;
    // Compiled in table order, so that rules[r] is the row that bit r of the screen's masks speaks
    // of.
    for (const regex_rule& rule : UA_JP_REGEX_RULES) rules.emplace_back(rule.pattern);
    match_buffer buffer;
    std::size_t ruled_out = 0, single = 0;
    for (const std::string& text : generated_texts(5000, 7)) {
        const detail::screened_patterns screened = detail::find_candidate_rules(text);
        for (std::size_t r = 0; r < rules.size(); ++r) {
            const std::size_t matches = count_matches(rules[r], text, buffer);
            const std::string shown =
                "row " + std::to_string(r + 1) + " in " + ::testing::PrintToString(text);
            // A clear bit promises that the row has no match. A set bit promises nothing, so a row
            // that may match and does not is no failure.
            if (((screened.may_match >> r) & 1) == 0) {
                ++ruled_out;
                EXPECT_EQ(matches, 0U) << shown << " was ruled out";
            } else if ((screened.at_most_once >> r) & 1) {
                // The bound allows zero matches too, because the screen only sets an upper limit.
                ++single;
                EXPECT_LE(matches, 1U) << shown << " was said to match at most once";
            }
        }
    }
    // A screen that let every row through and never set a bound would pass all the checks above;
    // these two counts make sure that it decided something.
    EXPECT_GT(ruled_out, 0U) << "the screen ruled nothing out";
    EXPECT_GT(single, 0U) << "the screen never bounded a row's matches";
}

TEST(ScreenedGlossing, AgreesWithEveryRowScanned) {
    for (const std::string& text : generated_texts(20000, 11)) {
        // With true the gloss follows the term, as in "однина（単数）"; with false the terms are not
        // kept. Both forms must equal the row-by-row scan, byte for byte.
        for (const bool both : {true, false}) {
            ASSERT_EQ(convert_ua_terms(text, both), detail::convert_ua_terms_by_scans(text, both))
                << ::testing::PrintToString(text) << (both ? " with" : " without") << " the terms kept";
        }
    }
}

// The row tests as they are defined: the gender pattern searched in every normalised cell, and substring
// tests on the lowercased non-blank cells.
struct plain_row_kinds {
    bool gender = false;
    bool sg_pl = false;
    bool main_header = false;
    bool infinitive = false;
};

// The reference for the row tests. It uses no screen and calls lowercase_full rather than
// lowercase, so an error in a shortcut cannot show up on both sides and cancel out.
plain_row_kinds plain_kinds(const table_row& cells) {
    // Static, so the pattern is compiled once and not for each of the 6000 rows.
    static const unicode_pattern gender(GENDER_PAT);
    match_buffer buffer;
    plain_row_kinds kinds;
    std::size_t number_cells = 0;
    bool case_word = false;
    for (const std::string& cell : cells) {
        const std::string text = _normalize_spaces(cell);
        if (text.empty()) continue;
        kinds.gender = kinds.gender || gender.search(text, 0, buffer).has_value();
        const std::string lower = detail::lowercase_full(text);
        const bool number =
            lower.find("однина") != std::string::npos || lower.find("множина") != std::string::npos;
        // Counts cells, not words: one cell holding both однина and множина adds 1, and that alone
        // does not make a label row.
        number_cells += number ? 1 : 0;
        case_word = case_word || lower.find("відмінок") != std::string::npos;
    }
    // A gender token anywhere in the row rules out a label row. The kinds may otherwise overlap:
    // {"відмінок", "однина", "множина"} is both a label row and a main header.
    kinds.sg_pl = !kinds.gender && number_cells >= 2;
    kinds.main_header = case_word && number_cells >= 1;
    // Blank cells count towards the size, and only the first cell is tested, even if it is blank:
    // {"Інфінітив", ""} is an infinitive row, {"Інфінітив"} is not.
    kinds.infinitive = cells.size() >= 2 &&
                       detail::lowercase_full(_normalize_spaces(cells.front())).starts_with("інфінітив");
    return kinds;
}

TEST(ScreenedRowTests, AgreeWithThePlainDefinitions) {
    const std::vector<std::string> texts = generated_texts(6000, 13);
    std::mt19937 rng(17);
    // Rows of one cell are included on purpose of the range, since they reach the two-cell minimum
    // of the infinitive and label rows from below.
    std::uniform_int_distribution<std::size_t> pick(0, texts.size() - 1), width(1, 4);
    for (int round = 0; round < 6000; ++round) {
        table_row row;
        for (std::size_t n = width(rng); n > 0; --n) row.push_back(texts[pick(rng)]);
        const plain_row_kinds want = plain_kinds(row);
        const std::string shown = ::testing::PrintToString(row);
        ASSERT_EQ(has_any_gender_token(row), want.gender) << shown;
        ASSERT_EQ(is_sg_pl_label_row(row), want.sg_pl) << shown;
        ASSERT_EQ(is_main_header_row(row), want.main_header) << shown;
        ASSERT_EQ(is_infinitive_row(row), want.infinitive) << shown;
    }
}

}  // namespace

// The spellings a looked-up word is stemmed under.
#include "shaping/morphology_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using uainflect::MAX_QUERY_CODE_POINTS;
using uainflect::morphology_queries;

// One looked-up word and the spellings expected for it; an empty list means that there is nothing
// to stem.
struct query_case {
    const char* name;
    std::string word;
    // Order counts: the spelling with its capitals comes first, then the lower-case one. A word
    // already in lower case is listed once, not twice.
    std::vector<std::string> expected;
};

class MorphologyQueries : public ::testing::TestWithParam<query_case> {};

TEST_P(MorphologyQueries, AreTheWordAsTheDictionarySpellsIt) {
    EXPECT_EQ(morphology_queries(GetParam().word), GetParam().expected);
}

// Joins n copies of s. The letter я takes two bytes in UTF-8, so a word at the limit is twice as
// many bytes long; a limit that counted bytes would refuse it.
std::string repeated(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Marks are dropped before the case is lowered for the second spelling: "Вода" with a stress mark
// gives "Вода", then "вода". An ill-formed or overlong word gives no spelling at all, not its
// readable beginning.
INSTANTIATE_TEST_SUITE_P(
    Cases, MorphologyQueries,
    ::testing::Values(
        query_case{"lower_case_word_alone", "воді", {"воді"}},
        query_case{"capital_also_in_lower_case", "Воді", {"Воді", "воді"}},
        query_case{"capitals_throughout_also_in_lower_case", "ВОДІ", {"ВОДІ", "воді"}},
        query_case{"capital_ghe_with_upturn", "Ґанок", {"Ґанок", "ґанок"}},
        query_case{"stress_mark_dropped", "вода\u0301", {"вода"}},
        query_case{"stress_marks_inside_dropped", "мо\u0301ло\u0301ко", {"молоко"}},
        query_case{"stress_mark_and_capital", "Вода\u0301", {"Вода", "вода"}},
        query_case{"typographic_apostrophe", "м\u2019ята", {"м'ята"}},
        query_case{"modifier_letter_apostrophe", "м\u02BCята", {"м'ята"}},
        query_case{"ascii_apostrophe_kept", "м'ята", {"м'ята"}},
        // Only the acute marks stress in Ukrainian text; another combining mark is a different letter.
        query_case{"breve_kept", "и\u0306", {"и\u0306"}}, query_case{"only_a_stress_mark", "\u0301", {}},
        query_case{"empty", "", {}}, query_case{"ill_formed_byte", "вод\xFF", {}},
        query_case{"cut_sequence", "вод\xD0", {}},
        query_case{"longest_word_taken",
                   repeated("я", MAX_QUERY_CODE_POINTS),
                   {repeated("я", MAX_QUERY_CODE_POINTS)}},
        query_case{"one_code_point_too_long", repeated("я", MAX_QUERY_CODE_POINTS + 1), {}}),
    [](const ::testing::TestParamInfo<query_case>& info) { return std::string(info.param.name); });

}  // namespace

// The whitespace set at its edges, and the trim built on it.
#include "text/whitespace.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using uainflect::text::is_space_char;
using uainflect::text::trim_spaces;

// Five runs and single points: 09-0D, 1C-20 and 2000-200A hold 21 of them, the other eight stand
// apart or in a pair. No entry may repeat, or the count below would no longer match the list.
constexpr char32_t WHITESPACE[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,   0x1E,
                                   0x1F,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002,
                                   0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
                                   0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

// The code points just outside every run of the set, and the look-alikes that other engines count.
constexpr char32_t NOT_WHITESPACE[] = {0x00,   0x08,   0x0E,   0x1B,   0x21,   0x84,   0x86,   0x9F,
                                       0xA1,   0x167F, 0x1681, 0x180E, 0x1FFF, 0x200B, 0x2027, 0x202A,
                                       0x202E, 0x2030, 0x205E, 0x2060, 0x2FFF, 0x3001, 0xFEFF, 0x10FFFF};

TEST(WhitespaceSet, HoldsExactlyTheTwentyNineCodePoints) {
    EXPECT_EQ(std::size(WHITESPACE), 29u);
    for (char32_t c : WHITESPACE) EXPECT_TRUE(is_space_char(c)) << std::hex << static_cast<unsigned>(c);
    for (char32_t c : NOT_WHITESPACE) EXPECT_FALSE(is_space_char(c)) << std::hex << static_cast<unsigned>(c);
    unsigned count = 0;
    // Sweeps the whole range, surrogate values included. As the 29 listed points are all accepted,
    // a total of 29 leaves no room for an unlisted one.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) count += is_space_char(c) ? 1 : 0;
    EXPECT_EQ(count, 29u);
}

struct trim_case {
    const char* name;
    // A view into a string literal, which lives as long as the program, so the stored parameter
    // can't dangle.
    std::string_view input;
    std::string_view expected;
};

class TrimSpaces : public ::testing::TestWithParam<trim_case> {};

// Both views are compared by content, so a byte too many or too few at either end fails.
TEST_P(TrimSpaces, RemovesTheSetFromBothEndsOnly) {
    EXPECT_EQ(trim_spaces(GetParam().input), GetParam().expected);
}

// Literals are split before "a" where a hex escape precedes it, since "\x1Da" would read the
// letter as another hex digit. The ill-formed cases check that trimming from the end respects
// sequence borders: in 61 80 E3 80 80 only the last three bytes, U+3000, go and the stray 80
// stays, and in 61 E2 E2 80 83 the first E2 stays. E0 80 A0 would give 0x20 if overlong forms were
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimSpaces,
    ::testing::Values(trim_case{"empty", "", ""}, trim_case{"only_spaces", " \t\n\r\v\f", ""},
                      trim_case{"inner_space_stays", "  a \t b  ", "a \t b"},
                      trim_case{"information_separators",
                                "\x1C\x1D"
                                "a"
                                "\x1E\x1F",
                                "a"},
                      trim_case{"next_line_and_nbsp", "\u0085\u00A0a\u00A0\u0085", "a"},
                      trim_case{"ogham_and_en_quad_to_hair", "\u1680\u2000a\u200A", "a"},
                      trim_case{"line_paragraph_narrow_math_ideographic", "\u2028\u2029a\u202F\u205F\u3000",
                                "a"},
                      trim_case{"zero_width_space_stays", "\u200Ba\u200B", "\u200Ba\u200B"},
                      trim_case{"word_joiner_and_bom_stay", "\u2060a\uFEFF", "\u2060a\uFEFF"},
                      trim_case{"mongolian_vowel_separator_stays", "\u180E a \u180E", "\u180E a \u180E"},
                      trim_case{"cyrillic_kept_whole", " однина ", "однина"},
                      trim_case{"ill_formed_bytes_are_kept", " \xFF a \xC2 ", "\xFF a \xC2"},
                      trim_case{"truncated_space_sequence_is_kept", "a\xE2\x80", "a\xE2\x80"},
                      trim_case{"stray_continuation_before_space", "a\x80\u3000", "a\x80"},
                      trim_case{"overlong_space_is_not_space",
                                "\xE0\x80\xA0"
                                "a",
                                "\xE0\x80\xA0"
                                "a"},
                      trim_case{"space_after_broken_lead", "a\xE2\u2003", "a\xE2"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

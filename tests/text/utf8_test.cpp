// Cutting a UTF-8 text after a number of code points.
#include "shaping/code_points.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

struct cut_case {
    const char* name;
    std::string text;
    std::size_t n;
    std::string expected;
};

class FirstCodePoints : public testing::TestWithParam<cut_case> {};

TEST_P(FirstCodePoints, KeepsWholeCharacters) {
    const cut_case& c = GetParam();
    EXPECT_EQ(uainflect::first_code_points(c.text, c.n), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, FirstCodePoints,
    testing::Values(cut_case{"Empty", "", 30, ""}, cut_case{"ShorterTextWhole", "книга", 30, "книга"},
                    cut_case{"CyrillicCountedByCharacter", "однина（単数）", 8, "однина（単"},
                    cut_case{"ZeroKeepsNothing", "книга", 0, ""},
                    // U+1F600 is four bytes and one code point.
                    cut_case{"FourByteCharacterIsOne", "a\U0001F600b", 2, "a\U0001F600"},
                    // A combining accent is a code point of its own.
                    cut_case{"CombiningMarkCounts", "о\u0301дна", 2, "о\u0301"},
                    cut_case{"StrayByteIsOne", "\xFF\xD0\xBA", 1, "\xFF"},
                    cut_case{"TruncatedSequenceIsOneByte", "\xD0", 1, "\xD0"}),
    [](const testing::TestParamInfo<cut_case>& info) { return std::string(info.param.name); });

}  // namespace

// The PCRE2 wrapper behind every pattern: the \b and \s rewrite, search offsets and ill-formed subjects.
#include "shaping/unicode_pattern.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using uainflect::detail::match_buffer;
using uainflect::detail::rewrite_pattern;
using uainflect::detail::unicode_pattern;

// Compiles the pattern anew for each call and returns the match as byte offsets, the end being one
// past the last byte. No match gives an empty optional, which lets the tests use EXPECT_FALSE
// directly.
std::optional<std::pair<std::size_t, std::size_t>> find(std::string_view pattern, std::string_view subject,
                                                        std::size_t offset = 0) {
    match_buffer buffer;
    const auto m = unicode_pattern(pattern).search(subject, offset, buffer);
    if (!m) return std::nullopt;
    return std::pair{m->begin, m->end};
}

TEST(RewritePattern, ReplacesOnlyBoundaryAndSpaceEscapes) {
    EXPECT_EQ(rewrite_pattern(R"(жін\.)"), R"(жін\.)");
    EXPECT_EQ(rewrite_pattern(R"(a\\b)"), R"(a\\b)") << "an escaped backslash followed by b is no boundary";
    // Looks only for the character class inside the replacement, so the form of the assertion
    // around it can change freely.
    EXPECT_NE(rewrite_pattern(R"(\b)").find(R"(\p{L}\p{N}_)"), std::string::npos);
    EXPECT_EQ(rewrite_pattern(R"(\s)").find(R"(\s)"), std::string::npos);
    EXPECT_EQ(rewrite_pattern(R"([\b])"), R"([\b])") << "inside a class \\b is a backspace";
}

TEST(UnicodePattern, SpaceEscapeInsideAClassIsTheWhitespaceSet) {
    EXPECT_TRUE(find(R"(a[\s,]b)",
                     "a\x1C"
                     "b"));
    EXPECT_TRUE(find(R"(a[\s,]b)", "a,b"));
    EXPECT_TRUE(find(R"(a[\s,]b)", "a\u3000b"));
    EXPECT_FALSE(find(R"(a[\s,]b)", "a\u180Eb"));
    // The leading "]" does not close the class, so the \s after it is still inside and must be
    // expanded as a class member.
    EXPECT_FALSE(find(R"(a[]\s]b)", "a\u180Eb"));
    EXPECT_TRUE(find(R"(a[]\s]b)", "a]b")) << "a ']' first in a class is a literal";
}

TEST(UnicodePattern, IsCaselessAndGivesByteOffsets) {
    // Two ASCII bytes come first, then six letters of two bytes each, which gives 2 to 14.
    EXPECT_EQ(find("однина", "x ОДНИНА"), (std::pair<std::size_t, std::size_t>{2, 14}));
    // The match is three bytes long although the pattern letter takes two: lengths come from the
    // subject.
    EXPECT_EQ(find(R"(\bв)", "x ᲀ"), (std::pair<std::size_t, std::size_t>{2, 5})) << "U+1C80 folds to в";
    EXPECT_FALSE(find("і", "i")) << "Latin i is not Ukrainian і";
}

TEST(UnicodePattern, CharactersBeforeTheOffsetCountForBoundaries) {
    // Byte 4 starts the second "на", but the "а" before it is still seen, so there is no boundary.
    EXPECT_FALSE(find(R"(\bна)", "нана", 4));
    EXPECT_EQ(find(R"(\bна)", "на на", 2), (std::pair<std::size_t, std::size_t>{5, 9}));
    EXPECT_FALSE(find("a", "a", 2)) << "an offset past the end finds nothing";
    EXPECT_FALSE(find("a", std::string_view()));
}

TEST(UnicodePattern, IllFormedBytesMatchNothingAndBoundWords) {
    // The bytes on either side act as non-word characters and still count in the offsets.
    EXPECT_EQ(find(R"(\bab\b)",
                   "\xFF"
                   "ab\xC0"),
              (std::pair<std::size_t, std::size_t>{1, 3}));
    EXPECT_FALSE(find(R"(a.b)",
                      "a\xFF"
                      "b"))
        << "not even a dot matches an ill-formed byte";
    EXPECT_FALSE(find(R"(a[^x]b)",
                      "a\x80"
                      "b"));
    EXPECT_FALSE(find(R"(a\s*b)", "a \xE2\x80 b"));
    // Offset 1 falls on the second byte of a cut-off sequence; the search goes on to the next
    // valid character.
    EXPECT_EQ(find("b",
                   "\xF0\x9F"
                   "b",
                   1),
              (std::pair<std::size_t, std::size_t>{2, 3}))
        << "an offset inside an ill-formed sequence";
}

TEST(UnicodePattern, RejectsAnInvalidPattern) {
    // The group is never closed, so construction itself must throw, before any search.
    EXPECT_THROW(unicode_pattern("(a"), std::logic_error);
}

}  // namespace

// The one UTF-8 walk at the edges of well-formedness: what decoding, counting, cutting, validating and
// encoding make of each byte sequence.
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace {

using uainflect::text::NOT_A_CODE_POINT;

// The expected cp of a byte that is part of no well-formed sequence. It stands for no character,
// so the encoding test leaves such units out.
constexpr char32_t BAD = NOT_A_CODE_POINT;

// One unit of the walk: a well-formed code point, or a single ill-formed byte (BAD).
struct unit {
    // The exact slice of the text this unit covers. Joined in order, the bytes of a case's units
    // give its whole text again, which the cutting test relies on.
    std::string bytes;
    char32_t cp;
};

// One input with its expected split. Four tests read each case, so a new one needs text, units and
// valid to agree: valid is written out by hand and is false exactly when some unit is BAD.
struct walk_case {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores, as GoogleTest demands.
    const char* name;
    std::string text;
    std::vector<unit> units;
    bool valid;
};

class Utf8Walk : public testing::TestWithParam<walk_case> {};

TEST_P(Utf8Walk, TakesEachUnitByTheStrictRule) {
    const walk_case& c = GetParam();
    std::vector<unit> walked;
    // The step is the decoded length, not one byte. For E2 80 D0 BA the walk stands at 0, 1 and 2
    // and ends at 4, which gives three units.
    for (std::size_t i = 0; i < c.text.size();) {
        const auto d = uainflect::text::decode_utf8(c.text, i);
        // A length of zero would leave i in place and loop forever; the ASSERT leaves the test
        // instead.
        ASSERT_GE(d.len, 1u);
        // Checked before the slice is taken, because substr would quietly shorten a length that
        // runs past the end and hide the error.
        ASSERT_LE(i + d.len, c.text.size());
        walked.push_back({c.text.substr(i, d.len), d.cp});
        i += d.len;
    }
    // Must stop the test on a mismatch, since the loop below indexes c.units by the size of
    // walked.
    ASSERT_EQ(walked.size(), c.units.size()) << "code points counted";
    for (std::size_t k = 0; k < walked.size(); ++k) {
        EXPECT_EQ(walked[k].bytes, c.units[k].bytes) << "unit " << k;
        EXPECT_EQ(walked[k].cp, c.units[k].cp) << "unit " << k;
    }
}

// An ill-formed byte counts as one code point here. For "a" followed by D0 the expected prefixes
// are empty, "a" and then both bytes.
TEST_P(Utf8Walk, CutsBetweenUnitsOnly) {
    const walk_case& c = GetParam();
    std::string kept;
    for (std::size_t n = 0; n <= c.units.size(); ++n) {
        EXPECT_EQ(uainflect::text::first_code_points(c.text, n), kept) << "first " << n;
        // Appended after the comparison, so that kept holds exactly n units when it is compared.
        // The last round, with n equal to the size, has no unit left to add.
        if (n < c.units.size()) kept += c.units[n].bytes;
    }
    EXPECT_EQ(uainflect::text::first_code_points(c.text, c.units.size() + 1), c.text)
        << "more than there are";
}

TEST_P(Utf8Walk, ValidatesWhenNoByteIsIllFormed) {
    const walk_case& c = GetParam();
    EXPECT_EQ(uainflect::text::is_valid_utf8(c.text), c.valid);
}

TEST_P(Utf8Walk, EncodesEachCodePointAsItWasRead) {
    for (const unit& u : GetParam().units) {
        if (u.cp == BAD) continue;
        // Starts non-empty to show that the encoder appends and leaves what is already there.
        std::string out = "x";
        uainflect::text::append_utf8(out, u.cp);
        EXPECT_EQ(out, "x" + u.bytes) << std::hex << static_cast<unsigned>(u.cp);
    }
}

// The valid cases take the first and last code point of each length and both neighbours of the
// surrogates; the ill-formed ones lie just beyond. E0 9F BF would give 0x7FF, which fits in two
// bytes, and F4 90 80 80 would give 0x110000, one past the last code point. Text with a NUL needs
// std::string with an explicit length, as a plain literal would end there.
INSTANTIATE_TEST_SUITE_P(
    EdgeBytes, Utf8Walk,
    testing::Values(
        walk_case{"empty", "", {}, true},
        walk_case{"ascii_with_nul_and_del",
                  std::string("a\0\x7F", 3),
                  {{"a", 0x61}, {std::string(1, '\0'), 0}, {"\x7F", 0x7F}},
                  true},
        walk_case{"two_byte_edges", "\xC2\x80\xDF\xBF", {{"\xC2\x80", 0x80}, {"\xDF\xBF", 0x7FF}}, true},
        walk_case{"three_byte_edges",
                  "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
                  {{"\xE0\xA0\x80", 0x800},
                   {"\xED\x9F\xBF", 0xD7FF},
                   {"\xEE\x80\x80", 0xE000},
                   {"\xEF\xBF\xBF", 0xFFFF}},
                  true},
        walk_case{"four_byte_edges",
                  "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
                  {{"\xF0\x90\x80\x80", 0x10000}, {"\xF4\x8F\xBF\xBF", 0x10FFFF}},
                  true},
        // Cyrillic, a combining acute (a code point of its own), a full-width bracket, kanji and an emoji.
        walk_case{"mixed_text",
                  "о\u0301（単\U0001F600",
                  {{"о", 0x43E}, {"\u0301", 0x301}, {"（", 0xFF08}, {"単", 0x5358}, {"\U0001F600", 0x1F600}},
                  true},
        walk_case{"overlong_two_bytes",
                  "\xC0\x80\xC1\xBF",
                  {{"\xC0", BAD}, {"\x80", BAD}, {"\xC1", BAD}, {"\xBF", BAD}},
                  false},
        walk_case{"overlong_three_bytes",
                  "\xE0\x80\x80\xE0\x9F\xBF",
                  {{"\xE0", BAD}, {"\x80", BAD}, {"\x80", BAD}, {"\xE0", BAD}, {"\x9F", BAD}, {"\xBF", BAD}},
                  false},
        walk_case{"overlong_four_bytes",
                  "\xF0\x80\x80\x80\xF0\x8F\xBF\xBF",
                  {{"\xF0", BAD},
                   {"\x80", BAD},
                   {"\x80", BAD},
                   {"\x80", BAD},
                   {"\xF0", BAD},
                   {"\x8F", BAD},
                   {"\xBF", BAD},
                   {"\xBF", BAD}},
                  false},
        walk_case{"surrogates",
                  "\xED\xA0\x80\xED\xBF\xBF",
                  {{"\xED", BAD}, {"\xA0", BAD}, {"\x80", BAD}, {"\xED", BAD}, {"\xBF", BAD}, {"\xBF", BAD}},
                  false},
        walk_case{"above_10ffff",
                  "\xF4\x90\x80\x80",
                  {{"\xF4", BAD}, {"\x90", BAD}, {"\x80", BAD}, {"\x80", BAD}},
                  false},
        walk_case{"lead_bytes_f5_to_ff",
                  "\xF5\x80\x80\x80\xF8\xFC\xFE\xFF",
                  {{"\xF5", BAD},
                   {"\x80", BAD},
                   {"\x80", BAD},
                   {"\x80", BAD},
                   {"\xF8", BAD},
                   {"\xFC", BAD},
                   {"\xFE", BAD},
                   {"\xFF", BAD}},
                  false},
        walk_case{"truncated_two_bytes_at_end", "a\xD0", {{"a", 0x61}, {"\xD0", BAD}}, false},
        walk_case{"truncated_three_bytes_at_end", "\xE2\x80", {{"\xE2", BAD}, {"\x80", BAD}}, false},
        walk_case{"truncated_four_bytes_at_end",
                  "\xF0\x9F\x98",
                  {{"\xF0", BAD}, {"\x9F", BAD}, {"\x98", BAD}},
                  false},
        // The ill-formed byte is taken alone, so the character behind it is still read.
        walk_case{"truncated_before_a_character",
                  "\xE2\x80\xD0\xBA",
                  {{"\xE2", BAD}, {"\x80", BAD}, {"\xD0\xBA", 0x43A}},
                  false},
        walk_case{"lone_continuation_bytes", "\x80\xBF", {{"\x80", BAD}, {"\xBF", BAD}}, false},
        walk_case{
            "continuation_after_a_character", "\xD0\xB0\x80", {{"\xD0\xB0", 0x430}, {"\x80", BAD}}, false},
        walk_case{"stray_byte_then_character", "\xFF\xD0\xBA", {{"\xFF", BAD}, {"\xD0\xBA", 0x43A}}, false}),
    [](const testing::TestParamInfo<walk_case>& info) { return std::string(info.param.name); });

}  // namespace

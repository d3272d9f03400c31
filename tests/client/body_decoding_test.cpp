// decode_body: the charset of the Content-Type, browser sniffing without one, U+FFFD for bad bytes.
#include "client/page/body_decoding.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace uainflect {
namespace {

// Feeds raw body bytes and a Content-Type value to decode_body and compares the result, byte for
// byte, with the expected UTF-8. One parameterized test body serves two tables: in the first the
// header carries a charset parameter, in the second it does not, and the bytes themselves (a byte
// order mark or a meta tag) must decide. Plain tests then cover texts long enough to be converted
// in pieces and the extraction of the charset parameter by itself. The expected strings are
// ordinary literals, so they rely on the compiler storing them as UTF-8.
struct decoding_case {
    const char* name;
    // A std::string rather than a C string, since UTF-16 and UTF-32 inputs may hold zero bytes.
    // Such rows pass the length explicitly: without the 4, "\x00\xD8\x41\x00" would become an
    // empty string.
    std::string bytes;
    // Empty stands for a response without the header.
    const char* content_type;
    std::string expected;
};

// Test logs name the case, not its bytes.
void PrintTo(const decoding_case& c, std::ostream* os) {
    *os << c.name;
}

class body_decoding_test : public ::testing::TestWithParam<decoding_case> {};

TEST_P(body_decoding_test, decodes_to_utf8) {
    EXPECT_EQ(decode_body(GetParam().bytes, GetParam().content_type), GetParam().expected);
}

// One byte per letter. Read as UTF-8, E2, EE, E4 and E0 each start a sequence that no continuation
// byte follows, so the same text turns into four U+FFFD; the rows whose meta tag is ignored expect
// just that.
const std::string VODA_1251 = "\xE2\xEE\xE4\xE0";  // вода

// The number of U+FFFD matters in these rows. ED may only be followed by 80..9F in UTF-8, so ED A0
// 80 gives three marks, not one. The odd-length row has no byte order mark and is read big-endian:
// 04 32 is в, and the leftover 04 becomes one mark. In the UTF-32 row the first unit is 0x110000,
// one past the last code point.
INSTANTIATE_TEST_SUITE_P(
    declared, body_decoding_test,
    ::testing::Values(
        decoding_case{"utf8", "вода", "text/html; charset=utf-8", "вода"},
        decoding_case{"windows_1251", VODA_1251, "text/html; charset=windows-1251", "вода"},
        decoding_case{"alias_with_icu_warning", VODA_1251, "text/html; charset=WINDOWS-1251", "вода"},
        decoding_case{"quoted_and_spaced", VODA_1251, "text/html ; Charset = \"cp1251\" ; x=y", "вода"},
        decoding_case{"byte_0x98_of_1251", "\x98", "text/html; charset=windows-1251", "\u0098"},
        decoding_case{"koi8_u", "\xD7\xCF\xC4\xC1", "text/html; charset=KOI8-U", "вода"},
        decoding_case{"header_beats_meta", "<meta charset=utf-8>" + VODA_1251,
                      "text/html; charset=windows-1251", "<meta charset=utf-8>вода"},
        decoding_case{"unknown_charset_is_utf8", "вода\xFF", "text/html; charset=x-bogus", "вода\uFFFD"},
        decoding_case{"empty_charset_is_utf8", "вода", "text/html; charset=", "вода"},
        decoding_case{"lone_lead_byte",
                      "a\xD0"
                      "b",
                      "text/html; charset=utf-8",
                      "a\uFFFD"
                      "b"},
        decoding_case{"two_bad_bytes", "\xFF\xFE", "text/html; charset=utf-8", "\uFFFD\uFFFD"},
        decoding_case{"truncated_at_the_end", "во\xD0", "text/html; charset=utf-8", "во\uFFFD"},
        decoding_case{"surrogate_in_utf8", "\xED\xA0\x80", "text/html; charset=utf-8", "\uFFFD\uFFFD\uFFFD"},
        decoding_case{"shift_jis_substitute_is_fffd", "a\xA0", "text/html; charset=Shift_JIS", "a\uFFFD"},
        decoding_case{"utf8_bom_dropped", "\xEF\xBB\xBFx", "text/html; charset=utf-8", "x"},
        decoding_case{"utf16le_declared", std::string("\x32\x04\x3E\x04", 4), "text/html; charset=utf-16le",
                      "во"},
        decoding_case{"utf16_odd_length", std::string("\x04\x32\x04", 3), "text/html; charset=UTF-16",
                      "в\uFFFD"},
        decoding_case{"utf16_lone_surrogate", std::string("\x00\xD8\x41\x00", 4),
                      "text/html; charset=utf-16le", "\uFFFDA"},
        decoding_case{"utf32_out_of_range", std::string("\x00\x00\x11\x00\x41\x00\x00\x00", 8),
                      "text/html; charset=utf-32le", "\uFFFDA"},
        decoding_case{"empty_body", "", "text/html; charset=windows-1251", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A byte order mark outranks a meta tag, and a meta tag counts only outside comments and near the
// start: 1024 spaces before it are enough to hide it. A tag naming UTF-16 or UTF-32 could be read
// as ASCII, so the page cannot be in that encoding and is decoded as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    sniffed, body_decoding_test,
    ::testing::Values(
        decoding_case{"no_content_type_is_utf8", "вода", "", "вода"},
        decoding_case{"meta_charset", "<html><head><meta charset=\"windows-1251\">" + VODA_1251, "text/html",
                      "<html><head><meta charset=\"windows-1251\">вода"},
        decoding_case{
            "meta_http_equiv",
            "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\">" + VODA_1251, "",
            "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\">вода"},
        decoding_case{"meta_in_a_comment_ignored", "<!-- <meta charset=windows-1251> -->" + VODA_1251, "",
                      "<!-- <meta charset=windows-1251> -->\uFFFD\uFFFD\uFFFD\uFFFD"},
        decoding_case{"meta_after_1024_bytes_ignored",
                      std::string(1024, ' ') + "<meta charset=windows-1251>" + VODA_1251, "",
                      std::string(1024, ' ') + "<meta charset=windows-1251>\uFFFD\uFFFD\uFFFD\uFFFD"},
        decoding_case{"meta_naming_utf16_means_utf8", "<meta charset=utf-16>вода", "",
                      "<meta charset=utf-16>вода"},
        // ICU's other names of UTF-16 and UTF-32 name them just as well.
        decoding_case{"meta_naming_csunicode_means_utf8", "<meta charset=csUnicode>вода", "",
                      "<meta charset=csUnicode>вода"},
        decoding_case{"meta_naming_iso_10646_ucs_2_means_utf8", "<meta charset=ISO-10646-UCS-2>вода", "",
                      "<meta charset=ISO-10646-UCS-2>вода"},
        decoding_case{"meta_naming_ucs_4_alias_means_utf8", "<meta charset=ISO-10646-UCS-4>вода", "",
                      "<meta charset=ISO-10646-UCS-4>вода"},
        decoding_case{"bom_utf16le", std::string("\xFF\xFE\x32\x04\x3E\x04", 6), "", "во"},
        decoding_case{"bom_utf16be", std::string("\xFE\xFF\x04\x32\x04\x3E", 6), "text/html", "во"},
        decoding_case{"bom_utf8_beats_meta", "\xEF\xBB\xBF<meta charset=windows-1251>вода", "",
                      "<meta charset=windows-1251>вода"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(body_decoding_test, long_texts_survive_the_slices_of_the_converter) {
    // Four-byte characters become surrogate pairs inside ICU; some pair straddles every slice boundary.
    std::string text;
    // Each turn adds three UTF-16 units, either "a" and a pair or a pair and "я". Pairs therefore
    // begin at units 1, 3, 6, 10, 12 and so on, at odd and even offsets alike, so slices of an
    // even length cannot miss them all.
    for (int i = 0; i < 100'000; ++i) text += (i % 3 == 0) ? "a\U0001F600" : "\U0001D11Eя";
    EXPECT_EQ(decode_body(text, "text/html; charset=utf-8"), text);
    std::string utf16;
    // The length 4 keeps the zero byte in the middle. Little-endian, the bytes are the units D83D
    // and DE00.
    for (int i = 0; i < 100'000; ++i) utf16 += std::string("\x3D\xD8\x00\xDE", 4);  // U+1F600 in UTF-16LE
    std::string expected;
    for (int i = 0; i < 100'000; ++i) expected += "\U0001F600";
    EXPECT_EQ(decode_body(utf16, "text/html; charset=utf-16le"), expected);
}

// An empty result means that no charset was named, whether the parameter or the whole header is
// absent. Single quotes are stripped as well, and the parameter's name is matched in either case.
TEST(body_decoding_test, charset_parameter_is_found) {
    EXPECT_EQ(charset_from_content_type("text/html; charset=utf-8"), "utf-8");
    EXPECT_EQ(charset_from_content_type("text/html;CHARSET='koi8-u'"), "koi8-u");
    EXPECT_EQ(charset_from_content_type("text/html; format=flowed"), "");
    EXPECT_EQ(charset_from_content_type("text/html"), "");
    EXPECT_EQ(charset_from_content_type(""), "");
}

}  // namespace
}  // namespace uainflect

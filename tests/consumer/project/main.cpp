// Uses every published shaping declaration with its exact type, then runs a small lookup-shaped table.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "shaping/table_shaping.h"
#include "shaping/term_glossing.h"
#include "text/whitespace.h"

namespace ua = uainflect;

// The published headers compile as C++17; linking the library must not raise the consumer's standard.
static_assert(__cplusplus == 201703L, "uainflect::shaping raised the consumer's C++ standard");
#if defined(__SANITIZE_ADDRESS__)
#error "uainflect::shaping put the sanitizer on the consumer's sources"
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#error "uainflect::shaping put the sanitizer on the consumer's sources"
#endif
#endif

// Defined in warning_bearing.cpp. It ignores its argument and returns one more than the size of a
// trimmed "  trimmed ", which is 7 bytes, so main expects 8 whatever it passes.
int consumer_warning_bearing(int unused_parameter);

static_assert(std::is_same_v<ua::table_row, std::vector<std::string>>);
static_assert(std::is_same_v<ua::display_row, std::vector<std::string>>);
// decltype of a bare name keeps its const, so the expected type has to spell it as well.
static_assert(std::is_same_v<decltype(ua::MAX_COLS), const std::size_t>);
static_assert(ua::MAX_COLS == 5);
// A row added to the table or taken from it stops this build until the count here is changed too.
static_assert(ua::UA_JP_REGEX_RULES.size() == 24);

// Each pointer only compiles when the declaration has exactly this signature.
[[maybe_unused]] std::string (*const normalize)(std::string_view) = &ua::_normalize_spaces;
// A function pointer carries no default arguments, so both parameters are spelled out here; main
// checks the defaults by calling with fewer arguments.
[[maybe_unused]] std::string (*const convert)(std::string_view, bool) = &ua::convert_ua_terms;
[[maybe_unused]] std::vector<ua::display_row> (*const shape)(const std::vector<ua::table_row>&) =
    &ua::shape_display_rows;
[[maybe_unused]] std::vector<std::string> (*const pad)(const std::vector<std::string>&,
                                                       std::size_t) = &ua::pad_cols;
[[maybe_unused]] bool (*const gender)(const ua::table_row&) = &ua::has_any_gender_token;
[[maybe_unused]] bool (*const sg_pl)(const ua::table_row&) = &ua::is_sg_pl_label_row;
[[maybe_unused]] bool (*const main_header)(const ua::table_row&) = &ua::is_main_header_row;
[[maybe_unused]] bool (*const infinitive)(const ua::table_row&) = &ua::is_infinitive_row;
[[maybe_unused]] std::optional<std::size_t> (*const find_gender)(const std::vector<ua::table_row>&) =
    &ua::find_gender_header_index;
[[maybe_unused]] std::pair<std::optional<std::size_t>, std::optional<std::string>> (*const find_inf)(
    const std::vector<ua::table_row>&) = &ua::find_infinitive_row;
[[maybe_unused]] std::size_t (*const first_data)(const std::vector<ua::table_row>&) =
    &ua::first_data_row_index_for_verbs;
// Since C++17 noexcept is part of the function type, so this line also fails to compile if
// is_space_char loses it.
[[maybe_unused]] bool (*const space)(char32_t) noexcept = &ua::text::is_space_char;
[[maybe_unused]] std::string (*const trim)(std::string_view) = &ua::text::trim_spaces;

// Each check returns its own code, 1 to 8, so the exit status alone tells which one failed first.
int main() {
    const std::string_view first_pattern = ua::UA_JP_REGEX_RULES[0].pattern;
    const std::string_view first_gloss = ua::UA_JP_REGEX_RULES.front().gloss;
    if (first_pattern != "\\b1\\s*особа\\b" || first_gloss != "1人称") return 1;

    // The default arguments as published: BOTH = true, n = MAX_COLS.
    if (ua::convert_ua_terms("однина") != "однина（単数）") return 2;
    if (ua::pad_cols({"a"}).size() != ua::MAX_COLS) return 3;

    // The smallest verb table that reaches each row test: an infinitive row, a label row with
    // singular and plural, and one data row at index 2.
    const std::vector<ua::table_row> rows{
        {"Інфінітив", "читати"}, {"", "однина", "множина"}, {"1 особа", "читаю"}};
    if (!ua::is_infinitive_row(rows[0]) || !ua::is_sg_pl_label_row(rows[1]) ||
        ua::is_main_header_row(rows[1]) || ua::has_any_gender_token(rows[2]))
        return 4;
    // An empty optional counts as false, so the first test demands that no gender header is found.
    // The data starts at 2, past the infinitive and label rows.
    if (ua::find_gender_header_index(rows) || ua::find_infinitive_row(rows).second != "читати" ||
        ua::first_data_row_index_for_verbs(rows) != 2)
        return 5;
    // Shaping must keep all three rows, and the first cell of the data row gains its gloss after
    // the term.
    const std::vector<ua::display_row> shaped = ua::shape_display_rows(rows);
    if (shaped.size() != 3 || shaped[2][0] != "1 особа（1人称）") return 6;
    if (ua::_normalize_spaces("a\u00A0\u00A0b") != "a b" || ua::text::trim_spaces(" x ") != "x") return 7;
    if (consumer_warning_bearing(0) != 8) return 8;
    return 0;
}

#include "shaping/table_shaping.h"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "shaping/term_glossing.h"
#include "shaping/unicode_pattern.h"

namespace uainflect {

namespace {

// Only the first eight rows can be the gender row or supply the infinitive's lemma.
constexpr std::size_t SEARCH_WINDOW = 8;

constexpr std::string_view CASE_HEADER = "відмінок（格）";

const detail::unicode_pattern& gender_pattern() {
    static const detail::unicode_pattern pattern(GENDER_PAT);
    return pattern;
}

void check(UErrorCode err, const char* what) {
    if (U_FAILURE(err)) throw std::runtime_error(std::string(what) + ": " + u_errorName(err));
}

int32_t icu_length(std::size_t n) {
    if (n > static_cast<std::size_t>(INT32_MAX) / 3)
        throw std::length_error("cell text too long to lowercase");
    return static_cast<int32_t>(n);
}

// The full Unicode lowercase mapping (root locale), so that one capital may become several small letters.
// Ill-formed bytes become U+FFFD: the result only serves substring tests against Cyrillic words.
std::string lowercase(std::string_view text) {
    if (text.empty()) return {};
    const int32_t in_len = icu_length(text.size());

    std::u16string utf16(text.size(), u'\0');  // never more UTF-16 units than UTF-8 bytes
    int32_t utf16_len = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(utf16.data(), in_len, &utf16_len, text.data(), in_len, 0xFFFD, nullptr, &err);
    check(err, "u_strFromUTF8WithSub");

    std::u16string lower(static_cast<std::size_t>(utf16_len) + 8, u'\0');
    err = U_ZERO_ERROR;
    int32_t lower_len =
        u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), utf16.data(), utf16_len, "", &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        lower.assign(static_cast<std::size_t>(lower_len), u'\0');
        err = U_ZERO_ERROR;
        lower_len = u_strToLower(lower.data(), lower_len, utf16.data(), utf16_len, "", &err);
    }
    check(err, "u_strToLower");

    const int32_t out_cap = icu_length(static_cast<std::size_t>(lower_len) * 3);  // at most 3 bytes a unit
    std::string out(static_cast<std::size_t>(out_cap), '\0');
    int32_t out_len = 0;
    err = U_ZERO_ERROR;
    u_strToUTF8(out.data(), out_cap, &out_len, lower.data(), lower_len, &err);
    check(err, "u_strToUTF8");
    out.resize(static_cast<std::size_t>(out_len));
    return out;
}

bool holds_gender_label(std::string_view normalised, detail::match_buffer& buffer) {
    return !normalised.empty() && gender_pattern().search(normalised, 0, buffer).has_value();
}

bool names_number(std::string_view lowered) {
    return lowered.find("однина") != std::string_view::npos ||
           lowered.find("множина") != std::string_view::npos;
}

// What the row tests read of one row, worked out once per row.
struct row_facts {
    std::vector<std::string> normalised;  // every cell, blank cells as empty texts
    std::vector<std::string> lowered;     // the non-blank cells only, lowercased
    bool gender = false;
};

row_facts read_row(const table_row& cells, detail::match_buffer& buffer) {
    row_facts facts;
    facts.normalised.reserve(cells.size());
    for (const std::string& cell : cells) {
        facts.normalised.push_back(_normalize_spaces(cell));
        const std::string& text = facts.normalised.back();
        if (text.empty()) continue;
        facts.lowered.push_back(lowercase(text));
        facts.gender = facts.gender || holds_gender_label(text, buffer);
    }
    return facts;
}

bool is_sg_pl_label(const row_facts& row) {
    if (row.gender) return false;
    const auto count = std::count_if(row.lowered.begin(), row.lowered.end(),
                                     [](const std::string& cell) { return names_number(cell); });
    return count >= 2;
}

bool is_main_header(const row_facts& row) {
    const auto& cells = row.lowered;
    const bool has_case = std::any_of(cells.begin(), cells.end(), [](const std::string& cell) {
        return cell.find("відмінок") != std::string::npos;
    });
    return has_case && std::any_of(cells.begin(), cells.end(), names_number);
}

bool is_infinitive(const row_facts& row) {
    if (row.normalised.size() < 2) return false;
    // The first cell may be blank, so it is lowercased here rather than taken from `lowered`.
    return lowercase(row.normalised.front()).starts_with("інфінітив");
}

bool is_label(const row_facts& row) {
    return is_infinitive(row) || is_main_header(row) || is_sg_pl_label(row);
}

std::string lemma_of(const row_facts& row) {
    std::string lemma;
    for (std::size_t i = 1; i < row.normalised.size(); ++i) {
        const std::string& text = row.normalised[i];
        if (text.empty()) continue;
        if (!lemma.empty()) lemma += ' ';
        lemma += text;
    }
    return lemma;
}

}  // namespace

std::vector<std::string> pad_cols(const std::vector<std::string>& cols, std::size_t n) {
    std::vector<std::string> out(cols.begin(),
                                 cols.begin() + static_cast<std::ptrdiff_t>(std::min(cols.size(), n)));
    out.resize(n);
    return out;
}

bool has_any_gender_token(const table_row& cells) {
    detail::match_buffer buffer;
    return std::any_of(cells.begin(), cells.end(), [&](const std::string& cell) {
        return holds_gender_label(_normalize_spaces(cell), buffer);
    });
}

bool is_sg_pl_label_row(const table_row& cells) {
    detail::match_buffer buffer;
    return is_sg_pl_label(read_row(cells, buffer));
}

bool is_main_header_row(const table_row& cells) {
    detail::match_buffer buffer;
    return is_main_header(read_row(cells, buffer));
}

bool is_infinitive_row(const table_row& cells) {
    detail::match_buffer buffer;
    return is_infinitive(read_row(cells, buffer));
}

std::optional<std::size_t> find_gender_header_index(const std::vector<table_row>& rows) {
    const std::size_t end = std::min(rows.size(), SEARCH_WINDOW);
    for (std::size_t i = 0; i < end; ++i) {
        if (has_any_gender_token(rows[i])) return i;
    }
    return std::nullopt;
}

std::pair<std::optional<std::size_t>, std::optional<std::string>> find_infinitive_row(
    const std::vector<table_row>& rows) {
    detail::match_buffer buffer;
    const std::size_t end = std::min(rows.size(), SEARCH_WINDOW);
    for (std::size_t i = 0; i < end; ++i) {
        const row_facts facts = read_row(rows[i], buffer);
        if (is_infinitive(facts)) return {i, lemma_of(facts)};
    }
    return {std::nullopt, std::nullopt};
}

std::size_t first_data_row_index_for_verbs(const std::vector<table_row>& rows) {
    detail::match_buffer buffer;
    std::size_t i = 0;
    while (i < rows.size() && is_label(read_row(rows[i], buffer))) ++i;
    return i;
}

std::vector<display_row> shape_display_rows(const std::vector<table_row>& rows) {
    // The lookup never passes an empty list; should it happen, the number header alone is the sound answer.
    const std::size_t col_count = rows.empty() || rows.front().empty() ? 0 : rows.front().size() - 1;
    const bool five_cells = col_count >= 3;

    detail::match_buffer buffer;
    std::vector<row_facts> facts;
    facts.reserve(rows.size());
    for (const table_row& row : rows) facts.push_back(read_row(row, buffer));

    std::optional<std::size_t> gender_idx;
    std::optional<std::string> infinitive_lemma;
    for (std::size_t i = 0; i < std::min(rows.size(), SEARCH_WINDOW); ++i) {
        if (!gender_idx && facts[i].gender) gender_idx = i;
        if (!infinitive_lemma && is_infinitive(facts[i])) infinitive_lemma = lemma_of(facts[i]);
    }

    const std::string singular = convert_ua_terms("однина");
    const std::string plural = convert_ua_terms("множина");

    std::vector<display_row> out;
    std::size_t data_start_idx = 0;
    if (gender_idx) {
        out.push_back(five_cells ? pad_cols({std::string(CASE_HEADER), singular, "", "", plural})
                                 : pad_cols({std::string(CASE_HEADER), singular, plural}));
        out.push_back(pad_cols(
            {"", convert_ua_terms("чол. р."), convert_ua_terms("жін. р."), convert_ua_terms("сер. р."), ""}));
        data_start_idx = *gender_idx + 1;
    } else {
        if (infinitive_lemma && !infinitive_lemma->empty()) {
            out.push_back(pad_cols({convert_ua_terms("Інфінітив"), *infinitive_lemma, "", "", ""}));
        }
        out.push_back(five_cells ? pad_cols({"", singular, "", "", plural})
                                 : pad_cols({"", singular, plural}));
        while (data_start_idx < rows.size() && is_label(facts[data_start_idx])) ++data_start_idx;
    }

    for (std::size_t i = data_start_idx; i < rows.size(); ++i) {
        if (!gender_idx && is_label(facts[i])) continue;
        // Cells beyond the grid's width would be dropped by pad_cols anyway, so they are never glossed.
        const std::size_t shown = std::min(rows[i].size(), MAX_COLS);
        std::vector<std::string> glossed;
        glossed.reserve(MAX_COLS);
        for (std::size_t c = 0; c < shown; ++c) glossed.push_back(convert_ua_terms(rows[i][c]));
        out.push_back(pad_cols(glossed));
    }
    return out;
}

}  // namespace uainflect

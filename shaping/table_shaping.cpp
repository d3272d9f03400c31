#include "shaping/table_shaping.h"

#include <algorithm>
#include <cstdint>

#include "shaping/lowercase.h"
#include "shaping/term_glossing.h"
#include "shaping/term_screen.h"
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

// The words that the row tests look for in the lowercased text of a cell.
constexpr std::string_view SINGULAR = "однина";
constexpr std::string_view PLURAL = "множина";
constexpr std::string_view CASE_WORD = "відмінок";
constexpr std::string_view INFINITIVE = "інфінітив";

// One pass over a cell tells both which glossing rows can match (bits 0 to 23) and whether its lowercased
// text can hold one of the words above (the four bits behind them). The words are small Cyrillic letters,
// and only their capitals lowercase to them, so a cell whose screen lacks a word's bit lacks the word.
constexpr std::size_t WORD_BIT_BASE = UA_JP_REGEX_RULES.size();
constexpr std::uint64_t SINGULAR_BIT = std::uint64_t{1} << WORD_BIT_BASE;
constexpr std::uint64_t PLURAL_BIT = SINGULAR_BIT << 1;
constexpr std::uint64_t CASE_WORD_BIT = SINGULAR_BIT << 2;
constexpr std::uint64_t INFINITIVE_BIT = SINGULAR_BIT << 3;
constexpr std::uint64_t WORD_BITS = SINGULAR_BIT | PLURAL_BIT | CASE_WORD_BIT | INFINITIVE_BIT;

const detail::term_screen& cell_screen() {
    static const detail::term_screen screen = [] {
        std::vector<std::string_view> patterns;
        for (const regex_rule& rule : UA_JP_REGEX_RULES) patterns.push_back(rule.pattern);
        for (const std::string_view word : {SINGULAR, PLURAL, CASE_WORD, INFINITIVE})
            patterns.push_back(word);
        return detail::term_screen(patterns);
    }();
    return screen;
}

// The gender test on a normalised cell whose screen is known: the pattern engine runs only when one of
// the gender rows, GENDER_PAT's alternatives, can match.
bool holds_gender_label(std::string_view normalised, std::uint64_t screened, detail::match_buffer& buffer) {
    if ((screened & detail::gender_rule_bits()) == 0) return false;
    return gender_pattern().search(normalised, 0, buffer).has_value();
}

bool holds_gender_label(std::string_view normalised, detail::match_buffer& buffer) {
    return !normalised.empty() &&
           holds_gender_label(normalised, cell_screen().candidates(normalised), buffer);
}

// The header labels glossed; the same texts on every call, so they are glossed once.
struct header_labels {
    std::string singular = convert_ua_terms("однина");
    std::string plural = convert_ua_terms("множина");
    std::string masculine = convert_ua_terms("чол. р.");
    std::string feminine = convert_ua_terms("жін. р.");
    std::string neuter = convert_ua_terms("сер. р.");
    std::string infinitive = convert_ua_terms("Інфінітив");
};

const header_labels& glossed_labels() {
    static const header_labels labels;
    return labels;
}

bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// What the row tests read of one row, worked out once per row.
struct row_facts {
    struct cell {
        std::string normalised;              // empty for a blank cell
        detail::screened_patterns screened;  // nothing for a blank cell
    };
    std::vector<cell> cells;
    std::size_t number_cells = 0;  // non-blank cells whose lowercased text names однина or множина
    bool case_word = false;        // some cell's lowercased text names відмінок
    bool gender = false;
    bool infinitive = false;
};

row_facts read_row(const table_row& cells, detail::match_buffer& buffer) {
    row_facts facts;
    facts.cells.reserve(cells.size());
    for (const std::string& cell : cells) {
        std::string normalised = _normalize_spaces(cell);
        const detail::screened_patterns screened =
            normalised.empty() ? detail::screened_patterns{} : cell_screen().screen(normalised);
        facts.cells.push_back({std::move(normalised), screened});
        if (screened.may_match == 0) continue;  // blank, or nothing that any test below could find
        const std::string& text = facts.cells.back().normalised;
        if (screened.may_match & WORD_BITS) {
            const std::string lowered = detail::lowercase(text);
            if (contains(lowered, SINGULAR) || contains(lowered, PLURAL)) ++facts.number_cells;
            facts.case_word = facts.case_word || contains(lowered, CASE_WORD);
            // A blank first cell never gets here: it lowercases to the empty text, which begins with nothing.
            if (facts.cells.size() == 1) facts.infinitive = lowered.starts_with(INFINITIVE);
        }
        facts.gender = facts.gender || holds_gender_label(text, screened.may_match, buffer);
    }
    facts.infinitive = facts.infinitive && cells.size() >= 2;
    return facts;
}

bool is_sg_pl_label(const row_facts& row) {
    return !row.gender && row.number_cells >= 2;
}

bool is_main_header(const row_facts& row) {
    return row.case_word && row.number_cells >= 1;
}

bool is_infinitive(const row_facts& row) {
    return row.infinitive;
}

bool is_label(const row_facts& row) {
    return is_infinitive(row) || is_main_header(row) || is_sg_pl_label(row);
}

std::string lemma_of(const row_facts& row) {
    std::string lemma;
    for (std::size_t i = 1; i < row.cells.size(); ++i) {
        const std::string& text = row.cells[i].normalised;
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

bool is_grid_header_row(const display_row& row) {
    const header_labels& labels = glossed_labels();
    bool any = false;
    for (const std::string& cell : row) {
        if (cell.empty()) continue;
        if (cell != CASE_HEADER && cell != labels.singular && cell != labels.plural &&
            cell != labels.masculine && cell != labels.feminine && cell != labels.neuter)
            return false;
        any = true;
    }
    return any;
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

    const header_labels& labels = glossed_labels();
    const std::string& singular = labels.singular;
    const std::string& plural = labels.plural;

    std::vector<display_row> out;
    out.reserve(rows.size() + 2);
    std::size_t data_start_idx = 0;
    if (gender_idx) {
        out.push_back(five_cells ? pad_cols({std::string(CASE_HEADER), singular, "", "", plural})
                                 : pad_cols({std::string(CASE_HEADER), singular, plural}));
        out.push_back(pad_cols({"", labels.masculine, labels.feminine, labels.neuter, ""}));
        data_start_idx = *gender_idx + 1;
    } else {
        if (infinitive_lemma && !infinitive_lemma->empty()) {
            out.push_back(pad_cols({labels.infinitive, *infinitive_lemma, "", "", ""}));
        }
        out.push_back(five_cells ? pad_cols({"", singular, "", "", plural})
                                 : pad_cols({"", singular, plural}));
        while (data_start_idx < rows.size() && is_label(facts[data_start_idx])) ++data_start_idx;
    }

    for (std::size_t i = data_start_idx; i < rows.size(); ++i) {
        if (!gender_idx && is_label(facts[i])) continue;
        // Cells beyond the grid's width would be dropped by pad_cols anyway, so they are never glossed.
        // The cells were normalised and screened when the row was read; glossing them from there gives what
        // convert_ua_terms gives on the service's text.
        const std::size_t shown = std::min(rows[i].size(), MAX_COLS);
        display_row glossed;
        glossed.reserve(MAX_COLS);
        for (std::size_t c = 0; c < shown; ++c) {
            glossed.push_back(detail::gloss_normalised(std::move(facts[i].cells[c].normalised),
                                                       facts[i].cells[c].screened));
        }
        glossed.resize(MAX_COLS);
        out.push_back(std::move(glossed));
    }
    return out;
}

}  // namespace uainflect

#include "shaping/form_places.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>

#include "shaping/lowercase.h"
#include "shaping/morphology_query.h"
#include "shaping/table_shaping.h"
#include "shaping/term_glossing.h"
#include "text/utf8.h"
#include "text/whitespace.h"

namespace uainflect {

namespace {

constexpr std::string_view OPEN_GLOSS = "（";
constexpr std::string_view CLOSE_GLOSS = "）";
constexpr std::string_view PART_SEPARATOR = "・";
constexpr std::string_view NAME_SEPARATOR = "、";
constexpr std::string_view ARROW = " → ";
constexpr std::string_view COLON = "：";
constexpr std::string_view NOT_IN_TABLE = "この変化表には見つかりませんでした";

// The glossing table lists person, number, gender and case first; from the infinitive on its glosses name
// a verb form (a tense, a mood, a participle), which a section row gives the rows below it.
constexpr std::size_t FIRST_VERB_FORM_RULE = 15;
static_assert(FIRST_VERB_FORM_RULE < UA_JP_REGEX_RULES.size());

// Between the words of a cell: whitespace, the comma and the slash between variants, and the brackets
// and semicolons a variant may stand in.
bool is_word_break(char32_t c) {
    return text::is_space_char(c) || c == U',' || c == U'/' || c == U';' || c == U'(' || c == U')' ||
           c == U'[' || c == U']';
}

/// The end of the gloss that opens at `open`, past its closing parenthesis, nested ones included
/// (被動形動詞無人称（中性）形); nothing when it never closes.
std::optional<std::size_t> gloss_end(std::string_view cell, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < cell.size();) {
        if (cell.compare(i, OPEN_GLOSS.size(), OPEN_GLOSS) == 0) {
            ++depth;
            i += OPEN_GLOSS.size();
        } else if (cell.compare(i, CLOSE_GLOSS.size(), CLOSE_GLOSS) == 0) {
            i += CLOSE_GLOSS.size();
            if (--depth == 0) return i;
        } else {
            ++i;
        }
    }
    return std::nullopt;
}

/// The cell without its glosses; the glosses' texts (outer parentheses off) into `glosses` if given.
std::string without_glosses(std::string_view cell, std::vector<std::string_view>* glosses = nullptr) {
    std::string rest;
    std::size_t from = 0;
    for (std::size_t at = cell.find(OPEN_GLOSS); at != std::string_view::npos;
         at = cell.find(OPEN_GLOSS, at)) {
        const std::optional<std::size_t> end = gloss_end(cell, at);
        if (!end) break;
        rest.append(cell.substr(from, at - from));
        if (glosses != nullptr)
            glosses->push_back(
                cell.substr(at + OPEN_GLOSS.size(), *end - at - OPEN_GLOSS.size() - CLOSE_GLOSS.size()));
        from = at = *end;
    }
    rest.append(cell.substr(from));
    return rest;
}

std::vector<std::string_view> words_of(std::string_view spelt) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    for (std::size_t i = 0; i < spelt.size();) {
        const text::decoded_code_point d = text::decode_utf8(spelt, i);
        if (is_word_break(d.cp)) {
            if (i > start) words.push_back(spelt.substr(start, i - start));
            start = i + d.len;
        }
        i += d.len;
    }
    if (spelt.size() > start) words.push_back(spelt.substr(start));
    return words;
}

bool holds_words(const std::vector<std::string_view>& cell, const std::vector<std::string_view>& form) {
    return std::search(cell.begin(), cell.end(), form.begin(), form.end()) != cell.end();
}

/// Which row of the glossing table writes `gloss`; nothing for a text the glossing never writes.
std::optional<std::size_t> rule_of_gloss(std::string_view gloss) {
    for (std::size_t r = 0; r < UA_JP_REGEX_RULES.size(); ++r)
        if (UA_JP_REGEX_RULES[r].gloss == gloss) return r;
    return std::nullopt;
}

/// The glosses of a row's term, split into those naming a verb form and the rest (person, number,
/// gender, case). Parenthesised texts that are no gloss of the glossing table name nothing.
struct term_glosses {
    std::vector<std::string_view> verb_forms;
    std::vector<std::string_view> others;
};

term_glosses glosses_of(std::string_view cell) {
    std::vector<std::string_view> found;
    without_glosses(cell, &found);
    term_glosses out;
    for (const std::string_view gloss : found) {
        const std::optional<std::size_t> rule = rule_of_gloss(gloss);
        if (!rule) continue;
        (*rule >= FIRST_VERB_FORM_RULE ? out.verb_forms : out.others).push_back(gloss);
    }
    return out;
}

std::vector<std::string_view> known_glosses(std::string_view cell) {
    term_glosses split = glosses_of(cell);
    split.others.insert(split.others.end(), split.verb_forms.begin(), split.verb_forms.end());
    return split.others;
}

using column_names = std::array<std::vector<std::string_view>, MAX_COLS>;

/// What the header rows `run` (consecutive, top to bottom) name each column by. A header cell stands for
/// the empty cells to its right that the header row below divides (однина over the three genders).
column_names names_of_columns(const std::vector<display_row>& rows, const std::vector<std::size_t>& run) {
    column_names names;
    for (std::size_t c = 1; c < MAX_COLS; ++c) {
        for (std::size_t j = 0; j < run.size(); ++j) {
            const display_row& header = rows[run[j]];
            std::size_t source = c;
            if (header[c].empty() && j + 1 < run.size() && !rows[run[j + 1]][c].empty()) {
                while (source > 1 && header[source].empty()) --source;
            }
            for (const std::string_view gloss : known_glosses(header[source])) names[c].push_back(gloss);
        }
    }
    return names;
}

void add_part(std::string& name, std::string_view part) {
    if (!name.empty()) name.append(PART_SEPARATOR);
    name.append(part);
}

bool is_section_row(const display_row& row) {
    return !row[0].empty() &&
           std::all_of(row.begin() + 1, row.end(), [](const std::string& c) { return c.empty(); });
}

}  // namespace

std::string learner_spelling(std::string_view text) {
    std::string lowered = detail::lowercase(plain_spelling(text));
    // Combining marks (U+0300 to U+036F) are the only ones whose composition a learner's text may
    // differ in; their UTF-8 form starts with one of these two bytes.
    const bool other_marks = lowered.find_first_of("\xCC\xCD") != std::string::npos;
    if (!other_marks) return lowered;
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(err);
    if (U_FAILURE(err)) return lowered;
    const icu::UnicodeString composed = nfc->normalize(icu::UnicodeString::fromUTF8(lowered), err);
    if (U_FAILURE(err)) return lowered;
    std::string out;
    composed.toUTF8String(out);
    return out;
}

std::vector<form_place> find_form_places(const std::vector<display_row>& rows, std::string_view form) {
    const std::string spelt_form = learner_spelling(form);
    const std::vector<std::string_view> form_words = words_of(spelt_form);
    std::vector<form_place> places;
    if (form_words.empty()) return places;

    std::vector<std::size_t> header_run;
    bool in_header_run = false;
    column_names columns;
    std::vector<std::string_view> section;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const display_row& row = rows[r];
        if (row.size() != MAX_COLS) continue;
        if (is_grid_header_row(row)) {
            if (!in_header_run) header_run.clear();
            in_header_run = true;
            header_run.push_back(r);
            continue;
        }
        if (in_header_run) {
            columns = names_of_columns(rows, header_run);
            in_header_run = false;
        }
        const term_glosses term = glosses_of(row[0]);
        // A tense or mood alone in its row heads the rows below it; a form named in a row of its own
        // (the infinitive, a participle) stands for that row only.
        if (is_section_row(row)) {
            if (!term.verb_forms.empty()) section = term.verb_forms;
            continue;
        }
        const std::vector<std::string_view>& verb_forms = term.verb_forms.empty() ? section : term.verb_forms;
        if (!term.verb_forms.empty()) section.clear();
        for (std::size_t c = 1; c < MAX_COLS; ++c) {
            if (row[c].empty()) continue;
            const std::string spelt = learner_spelling(without_glosses(row[c]));
            if (!holds_words(words_of(spelt), form_words)) continue;
            form_place place{{r, c}, {}};
            for (const std::string_view part : verb_forms) add_part(place.name, part);
            for (const std::string_view part : term.others) add_part(place.name, part);
            // A participle or the infinitive has no number: the columns name only what has a person, a
            // gender or a case.
            if (verb_forms.empty() || !term.others.empty())
                for (const std::string_view part : columns[c]) add_part(place.name, part);
            if (place.name.empty()) place.name = std::to_string(r + 1) + "行" + std::to_string(c + 1) + "列";
            places.push_back(std::move(place));
        }
    }
    return places;
}

std::string describe_form_places(std::string_view form, std::string_view lemma,
                                 const std::vector<form_place>& places) {
    std::string sentence;
    sentence.append(form).append(ARROW).append(lemma).append(COLON);
    if (places.empty()) return sentence.append(NOT_IN_TABLE);
    std::vector<std::string_view> names;
    std::unordered_set<std::string_view> seen;
    std::size_t more = 0;
    for (const form_place& place : places) {
        if (!seen.insert(place.name).second) continue;
        if (names.size() < MAX_NAMED_PLACES)
            names.push_back(place.name);
        else
            ++more;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) sentence.append(NAME_SEPARATOR);
        sentence.append(names[i]);
    }
    if (more > 0) sentence.append(NAME_SEPARATOR).append("ほか").append(std::to_string(more)).append("か所");
    return sentence;
}

}  // namespace uainflect

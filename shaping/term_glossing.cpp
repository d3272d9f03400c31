#include "shaping/term_glossing.h"

#include <array>
#include <bit>
#include <cstddef>
#include <utility>
#include <vector>

#include "shaping/term_screen.h"
#include "shaping/unicode_pattern.h"
#include "text/utf8.h"
#include "text/whitespace.h"

namespace uainflect {

// Every letter below is Cyrillic, also where it looks Latin (а е і о р с у and А Е І М Н Р С Т); the digits
// are ASCII. The number rows come before the gender rows and the case rows after them, which decides what a
// run-together text such as "чол. роднина" receives.
const std::array<regex_rule, 24> UA_JP_REGEX_RULES{{
    {R"(\b1\s*особа\b)", "1人称"},
    {R"(\b2\s*особа\b)", "2人称"},
    {R"(\b3\s*особа\b)", "3人称"},
    {R"(\bоднина\b)", "単数"},
    {R"(\bмножина\b)", "複数"},
    {FEMININE_PAT, "女性"},
    {NEUTER_PAT, "中性"},
    {MASCULINE_PAT, "男性"},
    {R"(\bназивний\b)", "主格"},
    {R"(\bродовий\b)", "生格"},
    {R"(\bдавальний\b)", "与格"},
    {R"(\bзнахідний\b)", "対格"},
    {R"(\bорудний\b)", "造格"},
    {R"(\bмісцевий\b)", "前置格"},
    {R"(\bкличний\b)", "呼格"},
    {R"(\bІнфінітив\b)", "不定形"},
    {R"(\bТЕПЕРІШНІЙ\s+ЧАС\b)", "現在"},
    {R"(\bМИНУЛИЙ\s+ЧАС\b)", "過去"},
    {R"(\bМАЙБУТНІЙ\s+ЧАС\b)", "未来"},
    {R"(\bАктивний\s+дієприкметник\b)", "能動形動詞"},
    {R"(\bПасивний\s+дієприкметник\b)", "被動形動詞"},
    {R"(\bБезособова\s+форма\b)", "被動形動詞無人称（中性）形"},
    {R"(\bДієприслівник\b)", "副動詞"},
    {R"(\bНаказовий(?:\s+спосіб)?\b)", "命令形"},
}};

namespace {

constexpr std::string_view OPEN_PAREN = "（";
constexpr std::string_view CLOSE_PAREN = "）";

const std::vector<detail::unicode_pattern>& compiled_rules() {
    static const std::vector<detail::unicode_pattern> rules = [] {
        std::vector<detail::unicode_pattern> compiled;
        compiled.reserve(UA_JP_REGEX_RULES.size());
        for (const regex_rule& rule : UA_JP_REGEX_RULES) compiled.emplace_back(rule.pattern);
        return compiled;
    }();
    return rules;
}

const detail::term_screen& rule_screen() {
    static const detail::term_screen screen = [] {
        std::vector<std::string_view> patterns;
        for (const regex_rule& rule : UA_JP_REGEX_RULES) patterns.push_back(rule.pattern);
        return detail::term_screen(patterns);
    }();
    return screen;
}

constexpr std::uint64_t ALL_RULES = (std::uint64_t{1} << UA_JP_REGEX_RULES.size()) - 1;
static_assert(UA_JP_REGEX_RULES.size() < 64);

// The width of a space or tab at `i`, U+00A0, U+2009 and U+202F counted as spaces; 0 for anything else.
// These three start with a lead byte, so the byte strings are those code points wherever they stand,
// even amid ill-formed bytes, and ASCII spaces and tabs are never part of a longer sequence.
std::size_t space_width(std::string_view t, std::size_t i) {
    const char c = t[i];
    if (c == ' ' || c == '\t') return 1;
    if (c == '\xC2') return i + 1 < t.size() && t[i + 1] == '\xA0' ? 2 : 0;
    if (c == '\xE2' && i + 2 < t.size() && t[i + 1] == '\x80' && (t[i + 2] == '\x89' || t[i + 2] == '\xAF'))
        return 3;
    return 0;
}

// Bytes that can begin a whitespace character: the ASCII ones, and the lead bytes of U+0085 and U+00A0
// (C2), U+1680 (E1), U+2000..U+205F (E2) and U+3000 (E3).
constexpr std::array<bool, 256> MAY_BEGIN_SPACE = [] {
    std::array<bool, 256> may{};
    for (int b = 0x09; b <= 0x0D; ++b) may[b] = true;
    for (int b = 0x1C; b <= 0x20; ++b) may[b] = true;
    may[0xC2] = may[0xE1] = may[0xE2] = may[0xE3] = true;
    return may;
}();

bool may_begin_space(char c) {
    return MAY_BEGIN_SPACE[static_cast<unsigned char>(c)];
}

// True for a text that normalising leaves as it is because it holds no whitespace but single spaces
// between two characters that cannot be whitespace: most cells. Texts with other whitespace, or with
// a C2, E1, E2 or E3 lead byte at all, take the full pass.
bool is_normalised(std::string_view t) {
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!may_begin_space(t[i])) continue;
        if (t[i] != ' ' || i == 0 || i + 1 == t.size() || may_begin_space(t[i + 1])) return false;
        ++i;  // the character behind the space cannot begin whitespace: step over it
    }
    return true;
}

// Replaces every match of one row in `current`, scanning left to right, or only the first when the row is
// known to match at most once; `next` is scratch space.
void apply_rule(std::size_t r, std::string& current, std::string& next, detail::match_buffer& buffer,
                bool BOTH, bool at_most_once) {
    const detail::unicode_pattern& pattern = compiled_rules()[r];
    const std::string_view gloss = UA_JP_REGEX_RULES[r].gloss;
    std::size_t copied = 0;  // bytes of `current` already carried over to `next`
    std::size_t offset = 0;
    bool matched = false;
    while (const auto m = pattern.search(current, offset, buffer)) {
        if (!matched) {
            next.clear();
            next.reserve(current.size() + 48);
            matched = true;
        }
        next.append(current, copied, m->begin - copied);
        if (BOTH) {
            next.append(current, m->begin, m->end - m->begin);
            next += OPEN_PAREN;
            next += gloss;
            next += CLOSE_PAREN;
        } else {
            next += gloss;
        }
        copied = m->end;
        if (at_most_once) break;
        // None of the patterns matches the empty text; should one ever do, step over a character
        // rather than find the same empty match again, and stop at the end of the text.
        if (m->end > m->begin) {
            offset = m->end;
        } else if (m->end < current.size()) {
            offset = m->end + text::decode_utf8(current, m->end).len;
        } else {
            break;
        }
    }
    if (matched) {
        next.append(current, copied, std::string::npos);
        current.swap(next);
    }
}

}  // namespace

std::string _normalize_spaces(std::string_view t) {
    if (is_normalised(t)) return std::string(t);
    // One pass: the three wide spaces count as spaces, a run of two or more spaces and tabs becomes one
    // space, a lone one stays as it is (a lone wide space as a space); then both ends are trimmed.
    std::string out;
    out.reserve(t.size());
    for (std::size_t i = 0; i < t.size();) {
        std::size_t width = space_width(t, i);
        if (width == 0) {
            out += t[i++];
            continue;
        }
        const char first = t[i] == '\t' ? '\t' : ' ';
        std::size_t run = 0;
        while (width != 0) {
            i += width;
            ++run;
            width = i < t.size() ? space_width(t, i) : 0;
        }
        out += run >= 2 ? ' ' : first;
    }
    const std::string_view kept = text::trimmed(out);
    if (kept.size() == out.size()) return out;
    return std::string(kept);
}

namespace detail {

screened_patterns find_candidate_rules(std::string_view text) {
    return rule_screen().screen(text);
}

std::uint64_t gender_rule_bits() {
    static const std::uint64_t bits = [] {
        std::uint64_t b = 0;
        for (std::size_t r = 0; r < UA_JP_REGEX_RULES.size(); ++r) {
            const std::string_view p = UA_JP_REGEX_RULES[r].pattern;
            if (p == MASCULINE_PAT || p == FEMININE_PAT || p == NEUTER_PAT) b |= std::uint64_t{1} << r;
        }
        return b;
    }();
    return bits;
}

std::string gloss_normalised(std::string normalised, const screened_patterns& candidates, bool BOTH) {
    std::uint64_t rows = candidates.may_match & ALL_RULES;
    if (normalised.empty() || rows == 0) return normalised;
    // Scratch space only: neither keeps anything from one call to the next that could change a result.
    thread_local detail::match_buffer buffer;
    std::string next;
    // The set bits from the lowest up: the rows in table order.
    for (; rows != 0; rows &= rows - 1) {
        const auto r = static_cast<std::size_t>(std::countr_zero(rows));
        apply_rule(r, normalised, next, buffer, BOTH, (candidates.at_most_once >> r) & 1);
    }
    return normalised;
}

std::string convert_ua_terms_by_scans(std::string_view text, bool BOTH) {
    return gloss_normalised(_normalize_spaces(text), screened_patterns{ALL_RULES, 0}, BOTH);
}

}  // namespace detail

std::string convert_ua_terms(std::string_view text, bool BOTH) {
    std::string current = _normalize_spaces(text);
    if (current.empty()) return current;
    const detail::screened_patterns candidates = detail::find_candidate_rules(current);
    return detail::gloss_normalised(std::move(current), candidates, BOTH);
}

}  // namespace uainflect

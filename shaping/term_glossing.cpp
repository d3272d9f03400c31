#include "shaping/term_glossing.h"

#include <cstddef>
#include <vector>

#include "shaping/unicode_pattern.h"
#include "shaping/whitespace.h"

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
    {R"(жін\.\s*р\.?)", "女性"},
    {R"(сер\.\s*р\.?)", "中性"},
    {R"(чол\.\s*р\.?)", "男性"},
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

// The bytes of the code point (or of the single ill-formed byte) that starts at `i`.
std::size_t sequence_length(std::string_view s, std::size_t i) {
    std::size_t n = 1;
    while (i + n < s.size() && n < 4 && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
    return n;
}

bool is_space_or_tab(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::string _normalize_spaces(std::string_view t) {
    if (t.empty()) return {};
    // Works on bytes: U+00A0 (C2 A0), U+2009 (E2 80 89) and U+202F (E2 80 AF) start with a lead byte, so
    // these byte strings are those code points wherever they stand, even amid ill-formed bytes, and ASCII
    // spaces and tabs are never part of a longer sequence.
    std::string spaced;
    spaced.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        const std::string_view rest = t.substr(i);
        if (rest.starts_with("\xC2\xA0")) {
            spaced += ' ';
            i += 1;
        } else if (rest.starts_with("\xE2\x80\x89") || rest.starts_with("\xE2\x80\xAF")) {
            spaced += ' ';
            i += 2;
        } else {
            spaced += t[i];
        }
    }
    std::string folded;
    folded.reserve(spaced.size());
    for (std::size_t i = 0; i < spaced.size();) {
        std::size_t run = 0;
        while (i + run < spaced.size() && is_space_or_tab(spaced[i + run])) ++run;
        if (run >= 2) {
            folded += ' ';
            i += run;
        } else {
            folded += spaced[i++];  // a single tab stays a tab
        }
    }
    return trim_spaces(folded);
}

std::string convert_ua_terms(std::string_view text, bool BOTH) {
    std::string current = _normalize_spaces(text);
    if (current.empty()) return current;

    const auto& rules = compiled_rules();
    detail::match_buffer buffer;
    std::string next;
    for (std::size_t r = 0; r < rules.size(); ++r) {
        const std::string_view gloss = UA_JP_REGEX_RULES[r].gloss;
        std::size_t copied = 0;  // bytes of `current` already carried over to `next`
        std::size_t offset = 0;
        bool matched = false;
        while (const auto m = rules[r].search(current, offset, buffer)) {
            if (!matched) {
                next.clear();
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
            // None of the patterns matches the empty text; should one ever do, step over a character
            // rather than find the same empty match again.
            offset = m->end > m->begin ? m->end : m->end + sequence_length(current, m->end);
        }
        if (matched) {
            next.append(current, copied, std::string::npos);
            current.swap(next);
        }
    }
    return current;
}

}  // namespace uainflect

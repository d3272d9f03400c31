#include "shaping/term_screen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "text/utf8.h"

namespace uainflect::detail {

namespace {

// The small Cyrillic letters that U+1C80..U+1C86 (old-style variants of в, д, о, с, т, т, ъ) fold to.
constexpr std::array<char32_t, 7> VARIANT_KEYS{0x0432, 0x0434, 0x043E, 0x0441, 0x0442, 0x0442, 0x044A};

// Characters whose whole caseless class caseless_key knows. ASCII letters are left out on purpose: the
// engine also matches k with U+212A and s with U+017F, which the key does not model.
bool has_known_class(char32_t c) {
    const bool ascii_letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return (c < 0x80 && !ascii_letter) || (c >= 0x0400 && c < 0x0460);
}

// The end of the group or class that opens at `i`, just behind its closing bracket, or npos.
std::size_t skip_group(std::string_view p, std::size_t i) {
    int depth = 0;
    bool in_class = false;
    for (; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '\\') {
            ++i;
        } else if (in_class) {
            if (c == ']') in_class = false;
        } else if (c == '[') {
            in_class = true;
            if (i + 1 < p.size() && p[i + 1] == '^') ++i;
            if (i + 1 < p.size() && p[i + 1] == ']') ++i;  // a ']' first in a class is a literal
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return i + 1;
        }
    }
    return std::string_view::npos;
}

std::size_t skip_class(std::string_view p, std::size_t i) {
    ++i;
    if (i < p.size() && p[i] == '^') ++i;
    if (i < p.size() && p[i] == ']') ++i;
    for (; i < p.size(); ++i) {
        if (p[i] == '\\') {
            ++i;
        } else if (p[i] == ']') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

bool has_top_level_alternation(std::string_view p) {
    int depth = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '\\') {
            ++i;
        } else if (c == '[') {
            i = skip_class(p, i);
            if (i == std::string_view::npos) return true;
            --i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == '|' && depth == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

char32_t caseless_key(char32_t c) noexcept {
    if (c >= 0x0400 && c < 0x0410) return c + 0x50;  // Ѐ..Џ, among them Є and І
    if (c >= 0x0410 && c < 0x0430) return c + 0x20;  // А..Я
    if (c >= 0x1C80 && c <= 0x1C86) return VARIANT_KEYS[c - 0x1C80];
    return c;
}

std::vector<std::u32string> required_literals(std::string_view p) {
    std::vector<std::u32string> out;
    // Either side of a top-level bar may match alone: nothing is required of every match.
    if (has_top_level_alternation(p)) return out;
    std::u32string run;
    bool last_literal = false;  // whether the atom just read put a character at the end of `run`
    auto end_run = [&] {
        if (!run.empty()) out.push_back(run);
        run.clear();
        last_literal = false;
    };
    std::size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        if (c == '*' || c == '?' || c == '{') {
            // The atom before may be absent: it is not required, and the run cannot go on across it.
            if (last_literal) run.pop_back();
            end_run();
            i = c == '{' ? p.find('}', i) : i;
            if (i == std::string_view::npos) return out;
            ++i;
            if (i < p.size() && (p[i] == '?' || p[i] == '+')) ++i;  // lazy or possessive
            continue;
        }
        if (c == '+') {
            // The atom stays required, but what follows it may come after any number of repeats.
            end_run();
            ++i;
            if (i < p.size() && (p[i] == '?' || p[i] == '+')) ++i;
            continue;
        }
        if (c == '\\') {
            if (i + 1 >= p.size()) break;
            const auto e = static_cast<unsigned char>(p[i + 1]);
            const bool punctuation = e < 0x80 && !std::isalnum(e) && e > 0x20;
            if (!punctuation) {
                end_run();
                // \b, \s and their kin are one position or one character; other escapes (\x{..}, \p{..},
                // back references) have syntax of their own that is not followed here.
                if (e != 'b' && e != 'B' && e != 's' && e != 'S' && e != 'd' && e != 'D' && e != 'w' &&
                    e != 'W')
                    break;
                i += 2;
                continue;
            }
            run += static_cast<char32_t>(e);
            last_literal = true;
            i += 2;
            continue;
        }
        if (c == '(' || c == '[') {
            end_run();
            i = c == '(' ? skip_group(p, i) : skip_class(p, i);
            if (i == std::string_view::npos) return out;
            continue;
        }
        if (c == '.' || c == '^' || c == '$' || c == ')' || c == '|') {
            end_run();
            ++i;
            continue;
        }
        const text::decoded_code_point d = text::decode_utf8(p, i);
        if (d.cp != text::NOT_A_CODE_POINT && has_known_class(d.cp)) {
            run += caseless_key(d.cp);
            last_literal = true;
        } else {
            end_run();
        }
        i += d.len;
    }
    end_run();
    return out;
}

// The slots of the two-byte sequences D0 80..D1 BF (U+0400..U+047F), capitals folded to small letters.
const std::array<unsigned char, 128> term_screen::CYRILLIC_SLOTS = [] {
    std::array<unsigned char, 128> slots{};
    for (char32_t i = 0; i < 128; ++i) slots[i] = slot_of(caseless_key(0x0400 + i));
    return slots;
}();

term_screen::term_screen(const std::vector<std::string_view>& patterns) {
    if (patterns.size() > 64) throw std::length_error("a term screen takes at most 64 patterns");
    needs_.reserve(patterns.size());
    for (const std::string_view pattern : patterns) {
        std::uint64_t need = 0;
        for (const std::u32string& keys : required_literals(pattern)) {
            std::string slots;
            for (const char32_t k : keys) slots += static_cast<char>(slot_of(k));
            auto found = std::find(literals_.begin(), literals_.end(), slots);
            if (found == literals_.end()) {
                // Past the last bit, or with a character without a slot (which required_literals never
                // gives), a literal goes unchecked: that only keeps more candidates.
                if (literals_.size() == MAX_LITERALS ||
                    slots.find(static_cast<char>(NO_SLOT)) != std::string::npos)
                    continue;
                const std::uint64_t bit = std::uint64_t{1} << literals_.size();
                const auto s0 = static_cast<unsigned char>(slots[0]);
                if (slots.size() == 1) {
                    singles_[s0] |= bit;
                } else {
                    first_[s0] |= bit;
                    const std::size_t pair = std::size_t{s0} * SLOTS + static_cast<unsigned char>(slots[1]);
                    bigrams_[pair / 64] |= std::uint64_t{1} << (pair % 64);
                }
                found = literals_.insert(literals_.end(), std::move(slots));
            }
            need |= std::uint64_t{1} << (found - literals_.begin());
        }
        if (need == 0) unconditional_ |= std::uint64_t{1} << needs_.size();
        for (std::uint64_t n = need; n != 0; n &= n - 1)
            users_[static_cast<std::size_t>(std::countr_zero(n))] |= std::uint64_t{1} << needs_.size();
        needs_.push_back(need);
    }
}

screened_patterns term_screen::screen(std::string_view text) const {
    // One slot for each code point of the text; never more of them than bytes.
    std::array<unsigned char, 512> local;
    std::unique_ptr<unsigned char[]> heap;
    unsigned char* slots = local.data();
    if (text.size() > local.size()) {
        heap = std::make_unique_for_overwrite<unsigned char[]>(text.size());
        slots = heap.get();
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            slots[n++] = b;
            ++i;
            continue;
        }
        // The Cyrillic letters U+0400..U+047F, which nearly every cell is made of, by table. D0 or D1 and
        // any continuation byte is always well-formed, so this reads the same unit as text::decode_utf8.
        if ((b & 0xFE) == 0xD0 && i + 1 < text.size()) {
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            if ((b1 & 0xC0) == 0x80) {
                slots[n++] = CYRILLIC_SLOTS[(b & 1U) << 6 | (b1 & 0x3FU)];
                i += 2;
                continue;
            }
        }
        const text::decoded_code_point d = text::decode_utf8(text, i);
        slots[n++] = slot_of(caseless_key(d.cp));
        i += d.len;
    }

    std::uint64_t found = 0;  // literals seen at least once
    std::uint64_t twice = 0;  // literals seen at least twice (occurrences may overlap)
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char s = slots[i];
        if (s == NO_SLOT) continue;
        twice |= singles_[s] & found;
        found |= singles_[s];
        if (i + 1 == n || !is_bigram(s, slots[i + 1])) continue;  // most positions end here
        for (std::uint64_t starting = first_[s] & ~twice; starting != 0; starting &= starting - 1) {
            const auto l = static_cast<std::size_t>(std::countr_zero(starting));
            const std::string& literal = literals_[l];
            if (literal.size() <= n - i && std::memcmp(literal.data(), slots + i, literal.size()) == 0) {
                const std::uint64_t bit = std::uint64_t{1} << l;
                twice |= found & bit;
                found |= bit;
            }
        }
    }

    // Only the patterns that need a literal found can be candidates; those that need none always are.
    std::uint64_t maybe = 0;
    for (std::uint64_t f = found; f != 0; f &= f - 1)
        maybe |= users_[static_cast<std::size_t>(std::countr_zero(f))];
    screened_patterns result{unconditional_, 0};
    for (; maybe != 0; maybe &= maybe - 1) {
        const auto p = static_cast<std::size_t>(std::countr_zero(maybe));
        if ((needs_[p] & found) != needs_[p]) continue;
        result.may_match |= std::uint64_t{1} << p;
        if ((needs_[p] & ~twice) != 0) result.at_most_once |= std::uint64_t{1} << p;
    }
    return result;
}

}  // namespace uainflect::detail

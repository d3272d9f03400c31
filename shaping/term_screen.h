// A one-pass test of which glossing patterns can match a text at all, so that the pattern engine only
// runs for those that can.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace uainflect::detail {

/// The key under which the screen compares characters caselessly. For every character that a pattern
/// may spell as a literal (ASCII other than letters, and the Cyrillic letters U+0400..U+045F), two code
/// points have the same key exactly when the pattern engine matches them caselessly: a capital and its
/// small letter, and U+1C80..U+1C86 with в, д, о, с, т, т and ъ. Every other code point is its own key.
char32_t caseless_key(char32_t c) noexcept;

/// The literal runs that every match of `pattern` contains, as caseless keys. Anything the screen does
/// not understand (alternation, classes, letters outside the set above) only ends a run, so the list may
/// be shorter than it could be, never wrong. \b ends a run too; a repeated or optional character and a
/// group are left out.
std::vector<std::u32string> required_literals(std::string_view pattern);

/// What one pass over a text tells about a set of patterns.
struct screened_patterns {
    /// Bit i stays set unless pattern i cannot match anywhere in the text.
    std::uint64_t may_match = 0;
    /// Bit i is set when pattern i can match at most once: the text holds a literal that every match
    /// needs only once, and matches that do not overlap need an occurrence each.
    std::uint64_t at_most_once = 0;
};

/// Rules out patterns that cannot match a text because the text lacks a literal that every match holds.
class term_screen {
  public:
    /// At most 64 patterns; throws std::length_error beyond that.
    explicit term_screen(const std::vector<std::string_view>& patterns);

    /// Bit i stays set unless pattern i cannot match anywhere in `text`. Ill-formed UTF-8 bytes hold no
    /// literal. One pass over the text, no allocation for texts up to a few hundred bytes.
    std::uint64_t candidates(std::string_view text) const { return screen(text).may_match; }

    /// The same pass, also telling which candidates can match at most once.
    screened_patterns screen(std::string_view text) const;

  private:
    // The text is compared as one byte a character: the slot of its key, which every character that a
    // literal may hold has (ASCII, U+0400..U+045F), and NO_SLOT for every other character.
    static constexpr std::size_t SLOTS = 0x80 + 0x60;
    static constexpr unsigned char NO_SLOT = 0xFF;
    static constexpr std::size_t MAX_LITERALS = 64;

    static unsigned char slot_of(char32_t key) noexcept {
        if (key < 0x80) return static_cast<unsigned char>(key);
        if (key >= 0x0400 && key < 0x0460) return static_cast<unsigned char>(key - 0x0400 + 0x80);
        return NO_SLOT;
    }
    // `a` is a slot; `b` may be NO_SLOT, which is the second character of no literal.
    bool is_bigram(unsigned char a, unsigned char b) const noexcept {
        if (b >= SLOTS) return false;
        const std::size_t bit = std::size_t{a} * SLOTS + b;
        return (bigrams_[bit / 64] >> (bit % 64)) & 1;
    }

    static const std::array<unsigned char, 128> CYRILLIC_SLOTS;

    std::vector<std::string> literals_;                // distinct literals as slots, at most MAX_LITERALS
    std::vector<std::uint64_t> needs_;                 // per pattern: the bits of the literals it needs
    std::array<std::uint64_t, MAX_LITERALS> users_{};  // per literal: the patterns that need it
    std::uint64_t unconditional_ = 0;                  // the patterns that need no literal
    std::array<std::uint64_t, SLOTS> singles_{};       // per slot: the literal of just that character
    std::array<std::uint64_t, SLOTS> first_{};         // per slot: the longer literals beginning with it
    std::array<std::uint64_t, (SLOTS * SLOTS + 63) / 64> bigrams_{};  // the longer literals' first two slots
};

}  // namespace uainflect::detail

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

/// Rules out patterns that cannot match a text because the text lacks a literal that every match holds.
class term_screen {
  public:
    /// At most 64 patterns; throws std::length_error beyond that.
    explicit term_screen(const std::vector<std::string_view>& patterns);

    /// Bit i stays set unless pattern i cannot match anywhere in `text`. Ill-formed UTF-8 bytes hold no
    /// literal. One pass over the text, no allocation for texts up to a few hundred bytes.
    std::uint64_t candidates(std::string_view text) const;

  private:
    static constexpr char32_t INDEXED_KEYS = 0x460;  // ASCII and Cyrillic up to U+045F
    static constexpr std::size_t MAX_LITERALS = 64;

    struct literal {
        std::u32string keys;
        char32_t second = 0;  // keys[1], or 0 for a literal of one key
    };
    std::vector<literal> literals_;                    // distinct literals, at most MAX_LITERALS
    std::vector<std::uint64_t> needs_;                 // per pattern: the bits of the literals it needs
    std::array<std::uint64_t, INDEXED_KEYS> first_{};  // per key: the literals beginning with it
    std::uint64_t unconditional_ = 0;                  // the patterns that need no literal
};

}  // namespace uainflect::detail

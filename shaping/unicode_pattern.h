// Caseless Unicode patterns whose \b and \s follow the program's own word-character and whitespace sets.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

namespace uainflect::detail {

/// The pattern text handed to PCRE2: every \b becomes lookarounds over [\p{L}\p{N}_] and every \s a class
/// of exactly the 29 whitespace code points. PCRE2's own \s (with UCP) misses U+001C..U+001F and takes
/// U+180E, and its \b counts combining marks as word characters in newer releases.
std::string rewrite_pattern(std::string_view pattern);

/// Byte offsets of one match in the subject.
struct match_span {
    std::size_t begin;
    std::size_t end;
};

/// Scratch space for one thread's matches; reusable across patterns and calls.
class match_buffer {
  public:
    match_buffer();
    match_buffer(match_buffer&&) noexcept = default;
    match_buffer& operator=(match_buffer&&) noexcept = default;

  private:
    friend class unicode_pattern;
    struct deleter {
        void operator()(pcre2_real_match_data_8* p) const noexcept;
    };
    std::unique_ptr<pcre2_real_match_data_8, deleter> data_;
};

/// A compiled pattern (UTF, UCP, caseless, JIT where the machine has it). Subjects may hold any bytes:
/// an ill-formed UTF-8 sequence matches nothing, not even a negated class, and no match spans it; at its
/// edges \b sees a non-word character.
class unicode_pattern {
  public:
    /// Compiles `pattern` after rewrite_pattern; throws std::logic_error when PCRE2 rejects it.
    explicit unicode_pattern(std::string_view pattern);
    unicode_pattern(unicode_pattern&&) noexcept = default;
    unicode_pattern& operator=(unicode_pattern&&) noexcept = default;

    /// The leftmost match starting at or after byte `offset`, or none. The characters before `offset`
    /// still count for \b. Throws std::runtime_error when PCRE2 reports anything but a match or no match.
    std::optional<match_span> search(std::string_view subject, std::size_t offset,
                                     match_buffer& buffer) const;

  private:
    struct deleter {
        void operator()(pcre2_real_code_8* p) const noexcept;
    };
    std::unique_ptr<pcre2_real_code_8, deleter> code_;
    bool jit_ = false;
};

}  // namespace uainflect::detail

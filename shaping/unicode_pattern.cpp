#include "shaping/unicode_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <stdexcept>

namespace uainflect::detail {

namespace {

// The whitespace set as class items, usable inside and outside a bracket class.
constexpr std::string_view SPACE_ITEMS =
    "\\x{9}-\\x{d}\\x{1c}-\\x{20}\\x{85}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}"
    "\\x{205f}\\x{3000}";

// A boundary is a position where exactly one neighbour is a word character; the ends of the subject and
// ill-formed bytes fail the positive lookarounds, so they count as non-word characters.
constexpr std::string_view WORD_CLASS = "[\\p{L}\\p{N}_]";

std::string boundary() {
    std::string w(WORD_CLASS);
    return "(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))";
}

std::string pcre2_message(int code) {
    std::array<PCRE2_UCHAR, 256> buf{};
    const int rc = pcre2_get_error_message(code, buf.data(), buf.size());
    if (rc < 0) return "PCRE2 error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(rc));
}

}  // namespace

std::string rewrite_pattern(std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size() * 4);
    bool in_class = false;
    bool class_start = false;  // a ']' directly after '[' or '[^' is a literal
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\' && i + 1 < pattern.size()) {
            const char e = pattern[++i];
            class_start = false;
            if (e == 's') {
                if (in_class) {
                    out += SPACE_ITEMS;
                } else {
                    out += '[';
                    out += SPACE_ITEMS;
                    out += ']';
                }
            } else if (e == 'b' && !in_class) {
                out += boundary();
            } else {
                out += '\\';
                out += e;
            }
            continue;
        }
        if (in_class) {
            if (c == ']' && !class_start) in_class = false;
            class_start = class_start && c == '^' && pattern[i - 1] == '[';
        } else if (c == '[') {
            in_class = true;
            class_start = true;
        }
        out += c;
    }
    return out;
}

void match_buffer::deleter::operator()(pcre2_real_match_data_8* p) const noexcept {
    pcre2_match_data_free(p);
}

match_buffer::match_buffer() : data_(pcre2_match_data_create(4, nullptr)) {
    if (!data_) throw std::bad_alloc();
}

void unicode_pattern::deleter::operator()(pcre2_real_code_8* p) const noexcept {
    pcre2_code_free(p);
}

unicode_pattern::unicode_pattern(std::string_view pattern) {
    const std::string rewritten = rewrite_pattern(pattern);
    int error = 0;
    PCRE2_SIZE error_offset = 0;
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(rewritten.data()), rewritten.size(),
                              PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS | PCRE2_MATCH_INVALID_UTF, &error,
                              &error_offset, nullptr));
    if (!code_) {
        throw std::logic_error("pattern \"" + std::string(pattern) + "\" does not compile at offset " +
                               std::to_string(error_offset) + ": " + pcre2_message(error));
    }
    // Without JIT (unsupported machine, no executable memory) the interpreter gives the same matches.
    jit_ = pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE) == 0;
}

std::optional<match_span> unicode_pattern::search(std::string_view subject, std::size_t offset,
                                                  match_buffer& buffer) const {
    if (offset > subject.size()) return std::nullopt;
    // PCRE2 10.42 refuses a null subject even of length zero, which an empty string_view may carry.
    const char* bytes = subject.empty() ? "" : subject.data();
    // The JIT entry skips the argument checks, which hold here: a real subject, an offset within it, a
    // match buffer, and no UTF check to do since ill-formed input is allowed.
    const auto match = jit_ ? pcre2_jit_match : pcre2_match;
    const int rc = match(code_.get(), reinterpret_cast<PCRE2_SPTR>(bytes), subject.size(), offset, 0,
                         buffer.data_.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
    // 0 only says the buffer holds fewer capture pairs than the pattern has; the whole match is there.
    if (rc < 0) throw std::runtime_error("pattern match failed: " + pcre2_message(rc));
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(buffer.data_.get());
    return match_span{ovector[0], ovector[1]};
}

}  // namespace uainflect::detail

// Both sides of the protocol.
// Fixed-width integers in the host's byte order: both ends are the same machine and the same build.
#include "client/parser/parse_protocol.h"

#include <cstring>

#include "text/utf8.h"

namespace uainflect::parse_protocol {
namespace {

constexpr std::string_view REQUEST_MAGIC = "UAP1";

// The width of T is the width on the wire, which is why callers cast sizes and enums to
// fixed-width types first.
template <typename T>
void put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// Reads from the front of `in`; false when it is too short.
template <typename T>
bool take(std::string_view& in, T& value) {
    // Too short an input leaves both `in` and `value` as they were.
    if (in.size() < sizeof(T)) return false;
    std::memcpy(&value, in.data(), sizeof(T));
    in.remove_prefix(sizeof(T));
    return true;
}

// A 32-bit length, then the bytes without a terminator: "abc" takes 4 + 3 = 7 bytes.
void put_string(std::string& out, std::string_view s) {
    put(out, static_cast<std::uint32_t>(s.size()));
    out += s;
}

// The reading side, which checks every count and size against its limit before it takes the bytes.
class reader {
  public:
    explicit reader(std::string_view in) : in_(in) {}

    // The first cause recorded stays: garbled() and over_limit() set it only while it is none, so
    // a later, vaguer failure cannot replace it. Both return false so that a check can end in a
    // call to them.
    failure_cause why = failure_cause::none;

    bool garbled() {
        if (why == failure_cause::none) why = failure_cause::reply_garbled;
        return false;
    }
    bool over_limit() {
        if (why == failure_cause::none) why = failure_cause::reply_over_limit;
        return false;
    }

    template <typename T>
    bool number(T& value) {
        return take(in_, value) || garbled();
    }
    bool count(std::uint32_t& n, std::size_t limit) {
        if (!number(n)) return false;
        return n <= limit || over_limit();
    }
    // A string of at most `limit` bytes, which also count against `budget`.
    bool text(std::string& s, std::size_t limit, std::size_t& budget) {
        // The size is held against the limit and the budget before the bytes present, so an
        // oversized string counts as over the limit even when the input is cut short. Since size
        // <= budget by then, the subtraction below cannot wrap.
        std::uint32_t size = 0;
        if (!count(size, limit)) return false;
        if (size > budget) return over_limit();
        if (in_.size() < size) return garbled();
        if (!text::is_valid_utf8(in_.substr(0, size))) return garbled();
        budget -= size;
        s.assign(in_.substr(0, size));
        in_.remove_prefix(size);
        return true;
    }
    bool at_end() { return in_.empty() || garbled(); }

  private:
    std::string_view in_;
};

bool is_reported_cause(std::uint8_t cause) {
    // Only the limits that a page crosses inside the parser; the form body is the main process's own.
    const auto c = static_cast<failure_cause>(cause);
    // A cause is accepted only if unreadable_page_text() has words for it, because
    // reported_failure() builds its message from them.
    return c != failure_cause::form_body && !unreadable_page_text(c).empty();
}

}  // namespace

std::string encode_request_header(const request_header& h) {
    std::string out(REQUEST_MAGIC);
    put(out, static_cast<std::uint8_t>(h.kind));
    put(out, h.content_type_size);
    put(out, h.body_size);
    return out;
}

std::optional<request_header> decode_request_header(std::string_view bytes) {
    // The exact size is what lets the take() calls below go without a look at their results.
    if (bytes.size() != REQUEST_HEADER_SIZE || !bytes.starts_with(REQUEST_MAGIC)) return std::nullopt;
    bytes.remove_prefix(REQUEST_MAGIC.size());
    std::uint8_t kind = 0;
    request_header h;
    take(bytes, kind);
    take(bytes, h.content_type_size);
    take(bytes, h.body_size);
    // Checked as a plain number before the cast, so `h.kind` holds one of the two known kinds.
    if (kind != static_cast<std::uint8_t>(page_kind::search_form) &&
        kind != static_cast<std::uint8_t>(page_kind::inflection_table))
        return std::nullopt;
    h.kind = static_cast<page_kind>(kind);
    return h;
}

// Layout: the outcome byte, then for a failure its cause byte and detail, otherwise a line count
// and, for each line, a string count and the strings. One row with the cells "a" and "bc" takes 1
// + 4 + 4 + 5 + 6 = 20 bytes.
std::string encode_reply(const reply& r) {
    std::string out;
    put(out, static_cast<std::uint8_t>(r.result));
    if (r.result == reply::outcome::failure) {
        put(out, static_cast<std::uint8_t>(r.failure));
        put_string(out, r.detail);
        return out;
    }
    put(out, static_cast<std::uint32_t>(r.lines.size()));
    for (const auto& line : r.lines) {
        put(out, static_cast<std::uint32_t>(line.size()));
        for (const auto& s : line) put_string(out, s);
    }
    return out;
}

std::optional<reply> decode_reply(std::string_view bytes, failure_cause& why) {
    reader in(bytes);
    reply r;
    // Each way out passes through here: bytes left over after a complete reply make it garbled,
    // and `why` is written only on failure.
    const auto done = [&](bool ok) -> std::optional<reply> {
        if (ok && in.at_end()) return r;
        why = in.why;
        return std::nullopt;
    };
    std::uint8_t result = 0;
    // The range check relies on failure being the highest outcome value.
    if (!in.number(result) || result > static_cast<std::uint8_t>(reply::outcome::failure)) {
        in.garbled();
        return done(false);
    }
    r.result = static_cast<reply::outcome>(result);
    if (r.result == reply::outcome::failure) {
        std::uint8_t cause = 0;
        if (!in.number(cause)) return done(false);
        if (!is_reported_cause(cause)) {
            in.garbled();
            return done(false);
        }
        r.failure = static_cast<failure_cause>(cause);
        std::size_t budget = MAX_FAILURE_DETAIL_BYTES;
        return done(in.text(r.detail, MAX_FAILURE_DETAIL_BYTES, budget));
    }
    const bool rows = r.result == reply::outcome::rows;
    std::uint32_t count = 0;
    // An absent reply still carries a count, which must be 0.
    if (!in.count(count, r.result == reply::outcome::absent ? 0 : rows ? MAX_TABLE_ROWS : MAX_HIDDEN_FIELDS))
        return done(false);
    const std::size_t cell_limit = rows ? MAX_CELL_TEXT : MAX_HIDDEN_FIELD_BYTES;
    // One budget is shared by all strings of the reply: 64 cells of the full 64 KiB use up the 4
    // MiB of a table, and the next non-empty cell is over the limit.
    std::size_t budget = rows ? MAX_TABLE_TEXT : MAX_HIDDEN_TEXT;
    r.lines.resize(count);
    for (auto& line : r.lines) {
        std::uint32_t cells = 0;
        if (!in.count(cells, rows ? MAX_ROW_CELLS : 2)) return done(false);
        // More than 2 strings is already over the limit above; this catches 0 or 1, as
        // read_search_form() takes line[0] and line[1] without looking. A table row may have no
        // cells.
        if (!rows && cells != 2) {
            in.garbled();
            return done(false);
        }
        line.resize(cells);
        for (auto& s : line)
            if (!in.text(s, cell_limit, budget)) return done(false);
    }
    return done(true);
}

}  // namespace uainflect::parse_protocol

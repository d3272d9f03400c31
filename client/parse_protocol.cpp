// Fixed-width integers in the host's byte order: both ends are the same machine and the same build.
#include "client/parse_protocol.h"

#include <cstring>

namespace uainflect::parse_protocol {
namespace {

// Opens each request header and is checked before the fields are read. The leading 4 in
// REQUEST_HEADER_SIZE counts these characters, so a magic of another length needs that constant
// changed too, or decoding refuses what encoding writes.
constexpr std::string_view REQUEST_MAGIC = "UAP1";

template <typename T>
void put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// Reads from the front of `in`; false when it is too short.
template <typename T>
bool take(std::string_view& in, T& value) {
    if (in.size() < sizeof(T)) return false;
    // Copied rather than read through a cast pointer, since the value may sit at an unaligned
    // offset: a reply's line count starts at byte 1, after the outcome.
    std::memcpy(&value, in.data(), sizeof(T));
    in.remove_prefix(sizeof(T));
    return true;
}

void put_string(std::string& out, std::string_view s) {
    put(out, static_cast<std::uint32_t>(s.size()));
    out += s;
}

bool take_string(std::string_view& in, std::string& s) {
    std::uint32_t size = 0;
    // When the text is cut short, its length has already been taken from `in`; callers give up on
    // false, so nothing is reread.
    if (!take(in, size) || in.size() < size) return false;
    s.assign(in.substr(0, size));
    in.remove_prefix(size);
    return true;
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
    if (bytes.size() != REQUEST_HEADER_SIZE || !bytes.starts_with(REQUEST_MAGIC)) return std::nullopt;
    bytes.remove_prefix(REQUEST_MAGIC.size());
    std::uint8_t kind = 0;
    request_header h;
    // These results need no check: the exact size test leaves 17 - 4 = 13 bytes, just the 1 + 4 +
    // 8 taken here.
    take(bytes, kind);
    take(bytes, h.content_type_size);
    take(bytes, h.body_size);
    if (kind != static_cast<std::uint8_t>(page_kind::search_form) &&
        kind != static_cast<std::uint8_t>(page_kind::inflection_table))
        return std::nullopt;
    h.kind = static_cast<page_kind>(kind);
    return h;
}

std::string encode_reply(const reply& r) {
    std::string out;
    put(out, static_cast<std::uint8_t>(r.result));
    // A failure carries its description alone; `lines` is not sent.
    if (r.result == reply::outcome::failure) {
        put_string(out, r.failure);
        return out;
    }
    put(out, static_cast<std::uint32_t>(r.lines.size()));
    for (const auto& line : r.lines) {
        put(out, static_cast<std::uint32_t>(line.size()));
        for (const auto& s : line) put_string(out, s);
    }
    return out;
}

std::optional<reply> decode_reply(std::string_view in) {
    reply r;
    std::uint8_t result = 0;
    // Relies on the outcomes running from 0 to 3 without gaps, with failure the highest.
    if (!take(in, result) || result > static_cast<std::uint8_t>(reply::outcome::failure)) return std::nullopt;
    r.result = static_cast<reply::outcome>(result);
    if (r.result == reply::outcome::failure) {
        if (!take_string(in, r.failure)) return std::nullopt;
    } else {
        std::uint32_t count = 0;
        if (!take(in, count)) return std::nullopt;
        // Every line takes at least its four count bytes, so a count beyond that is a lie.
        if (count > in.size() / 4) return std::nullopt;
        r.lines.resize(count);
        for (auto& line : r.lines) {
            std::uint32_t cells = 0;
            // Each cell needs at least its four length bytes, so with 40 bytes left at most 10
            // cells pass. This bounds the resize before memory is spent on it.
            if (!take(in, cells) || cells > in.size() / 4) return std::nullopt;
            line.resize(cells);
            for (auto& s : line)
                if (!take_string(in, s)) return std::nullopt;
        }
        if (r.result == reply::outcome::fields)
            for (const auto& line : r.lines)
                if (line.size() != 2) return std::nullopt;
        if (r.result == reply::outcome::absent && !r.lines.empty()) return std::nullopt;
    }
    // Leftover bytes spoil the reply: an absent one is exactly five bytes, the outcome and a zero
    // count.
    if (!in.empty()) return std::nullopt;
    return r;
}

}  // namespace uainflect::parse_protocol

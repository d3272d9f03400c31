// Both sides: the program writes requests and reads replies, the parser process the other way round. The
// bytes between the client and its page parser process: one request in, one reply out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/fetch_error.h"
#include "client/parser/page_limits.h"

namespace uainflect::parse_protocol {

/// What the parser is asked to read from a page.
enum class page_kind : std::uint8_t { search_form = 1, inflection_table = 2 };

/// The fixed start of a request; the content type and then the body follow it.
struct request_header {
    page_kind kind{};
    std::uint32_t content_type_size = 0;
    std::uint64_t body_size = 0;
};
inline constexpr std::size_t REQUEST_HEADER_SIZE = 4 + 1 + 4 + 8;

std::string encode_request_header(const request_header& h);
/// Absent when the bytes are no request header.
std::optional<request_header> decode_request_header(std::string_view bytes);

/// How a parse ended. `lines` holds the fields as name/value pairs, or the table's rows.
struct reply {
    enum class outcome : std::uint8_t { absent = 0, fields = 1, rows = 2, failure = 3 };
    outcome result = outcome::absent;
    std::vector<std::vector<std::string>> lines;
    failure_cause failure = failure_cause::none;  ///< for outcome::failure: a page_unreadable cause
    std::string detail;                           ///< for outcome::failure: at most MAX_FAILURE_DETAIL_BYTES
};

/// The largest reply that a parser within the page limits can send: its table at MAX_TABLE_ROWS rows of
/// MAX_ROW_CELLS cells holding MAX_TABLE_TEXT bytes, or its fields at their limits. The parent reads no
/// more, whatever the page's size.
inline constexpr std::size_t MAX_REPLY_BYTES =
    1 + 4 + MAX_TABLE_ROWS * 4 + MAX_TABLE_ROWS * MAX_ROW_CELLS * 4 + MAX_TABLE_TEXT;
static_assert(MAX_REPLY_BYTES > 1 + 4 + MAX_HIDDEN_FIELDS * (4 + 8) + MAX_HIDDEN_TEXT);

std::string encode_reply(const reply& r);
/// The reply of exactly `bytes`, each count and size within the page limits (rows, cells, cell text, table
/// text; fields, field size, field text; the failure's cause and detail) and each text valid UTF-8. Absent
/// otherwise, with `why` set to reply_over_limit or reply_garbled. Decoding stops at the first count over
/// its limit, before it allocates for it.
std::optional<reply> decode_reply(std::string_view bytes, failure_cause& why);

/// The exit code of a parser process that ran out of memory (it cannot be sure to write a reply then).
inline constexpr int EXIT_OUT_OF_MEMORY = 3;
/// The exit code of a parser process whose sandbox could not be set up.
inline constexpr int EXIT_NO_SANDBOX = 4;
/// The exit code of a parser process that got no well-formed request.
inline constexpr int EXIT_BAD_REQUEST = 5;

}  // namespace uainflect::parse_protocol

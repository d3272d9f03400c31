// The bytes between the client and its page parser process: one request in, one reply out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    std::string failure;  ///< the description, for outcome::failure
};

std::string encode_reply(const reply& r);
/// Absent when the bytes are not exactly one well-formed reply.
std::optional<reply> decode_reply(std::string_view bytes);

/// The exit code of a parser process that ran out of memory (it cannot be sure to write a reply then).
inline constexpr int EXIT_OUT_OF_MEMORY = 3;
/// The exit code of a parser process whose sandbox could not be set up.
inline constexpr int EXIT_NO_SANDBOX = 4;
/// The exit code of a parser process that got no well-formed request.
inline constexpr int EXIT_BAD_REQUEST = 5;

}  // namespace uainflect::parse_protocol

// Unpacking an answer's body from the content codings its Content-Encoding header names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace uainflect {

/// The codings the client asks for; it unpacks them itself so that a stream that breaks off is a
/// failure rather than half a page.
inline constexpr std::string_view ACCEPTED_CODINGS = "gzip, deflate";

/// Undoes the codings of `content_encoding` (a comma-separated list, applied in order, so undone last
/// first): gzip and x-gzip (several members in a row as well), deflate (zlib-wrapped, or raw as some
/// servers send it) and identity. Throws fetch_error (bad_content_coding) for an unknown coding, a corrupt
/// stream, a stream that ends before its end marker, and (answer_too_large) for a result over `limit`
/// bytes (oversize_description(url)).
std::string unpack_content(std::string body, std::string_view content_encoding, std::size_t limit,
                           std::string_view url);

/// "{url} からの応答が {limit} MiB を超えています": an answer over the size the client takes in, packed
/// or not; the address cut at 300 characters.
std::string oversize_description(std::string_view url, std::size_t limit);

}  // namespace uainflect

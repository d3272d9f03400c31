// Turning the bytes of an answer into UTF-8 text by the charset the answer declares.
#pragma once

#include <string>
#include <string_view>

namespace uainflect {

/// Decodes an answer body (already unpacked from its content coding) to UTF-8. The charset comes from the
/// Content-Type header value when it names one; otherwise a byte-order mark, then a <meta charset> or
/// <meta http-equiv="Content-Type"> in the first 1024 bytes, else UTF-8, as a browser does. A charset the
/// converters do not know is replaced by UTF-8. Invalid byte sequences become U+FFFD; never throws on
/// bad input, and the result is always valid UTF-8.
std::string decode_body(std::string_view bytes, std::string_view content_type);

/// The charset parameter of a Content-Type header value, unquoted; empty when it names none.
std::string charset_from_content_type(std::string_view content_type);

/// The charset a browser would take from the start of a page without a declared one: a byte-order mark
/// first, then a meta element in the first 1024 bytes. Empty when neither names one.
std::string sniff_charset(std::string_view bytes);

}  // namespace uainflect

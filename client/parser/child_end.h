// Runs in the parser process. The parser process's end of its socket pair: the one request it reads and the
// reply it writes, with blocking calls on the descriptors the client handed it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/parser/parse_protocol.h"

namespace uainflect::parse_protocol {

/// One request as the parser reads it.
struct request {
    request_header header;
    std::string content_type;
    std::string body;
};

/// Reads the one request from `fd`; absent when the stream ends early or its header is malformed.
std::optional<request> read_request(int fd);

/// Writes all of `bytes` to `fd`; false when the client is gone or the write fails.
bool write_all(int fd, std::string_view bytes);

}  // namespace uainflect::parse_protocol

// Runs in the parser process.
#include "client/parser/child_end.h"

#include <unistd.h>

#include <cerrno>

namespace uainflect::parse_protocol {

namespace {

// A stream socket may hand over fewer bytes than asked for, so this loops until `n` have arrived.
// End of stream (0) and errors other than EINTR give false; `out` then keeps its full size with
// just the first `done` bytes read. With `n` = 0 it succeeds without a call.
bool read_exactly(int fd, std::string& out, std::size_t n) {
    out.resize(n);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::read(fd, out.data() + done, n - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

std::optional<request> read_request(int fd) {
    std::string bytes;
    if (!read_exactly(fd, bytes, REQUEST_HEADER_SIZE)) return std::nullopt;
    const auto header = decode_request_header(bytes);
    if (!header) return std::nullopt;
    request r{*header, {}, {}};
    // The order is that of the wire: content type, then body, with nothing between them but the
    // sizes from the header.
    if (!read_exactly(fd, r.content_type, header->content_type_size) ||
        !read_exactly(fd, r.body, header->body_size))
        return std::nullopt;
    return r;
}

bool write_all(int fd, std::string_view bytes) {
    // A short write drops just the bytes that went out, and the next round sends the rest.
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

}  // namespace uainflect::parse_protocol

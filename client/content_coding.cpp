#include "client/content_coding.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "client/ascii_text.h"
#include "client/fetch_error.h"
#include "client/page_limits.h"
#include "shaping/whitespace.h"

namespace uainflect {
namespace {

constexpr std::string_view FAILURE_PREFIX = "Error while processing content unencoding: ";

[[noreturn]] void fail(const std::string& what) {
    throw fetch_error(std::string(FAILURE_PREFIX) + what);
}

/// One zlib inflate stream; inflateEnd on every path.
class inflater {
  public:
    explicit inflater(int window_bits) {
        if (inflateInit2(&stream_, window_bits) != Z_OK) fail("zlib could not start");
    }
    ~inflater() { inflateEnd(&stream_); }
    inflater(const inflater&) = delete;
    inflater& operator=(const inflater&) = delete;

    z_stream& stream() { return stream_; }
    void reset() {
        if (inflateReset(&stream_) != Z_OK) fail("zlib could not restart");
    }

  private:
    z_stream stream_{};
};

enum class inflate_outcome { done, corrupt_at_start };

// Inflates one stream from `input` at `*used`, appending to `out`; on return `*used` is just past the
// stream's end. A stream that runs out of input before its end marker is a failure.
inflate_outcome inflate_one(inflater& z, std::string_view input, std::size_t* used, std::string& out,
                            std::size_t limit, std::string_view url, const char* name) {
    z_stream& s = z.stream();
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data() + *used));
    s.avail_in = static_cast<uInt>(std::min<std::size_t>(input.size() - *used, 1u << 30));
    const std::size_t start_out = out.size();
    char chunk[64 * 1024];
    for (;;) {
        s.next_out = reinterpret_cast<Bytef*>(chunk);
        s.avail_out = sizeof chunk;
        const int rc = inflate(&s, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - s.avail_out);
        if (out.size() > limit) throw fetch_error(oversize_description(url, limit));
        if (rc == Z_STREAM_END) break;
        if (rc == Z_DATA_ERROR && out.size() == start_out) return inflate_outcome::corrupt_at_start;
        if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT)
            fail(std::string(s.msg != nullptr ? s.msg : "corrupt data") + " in the " + name + " stream");
        if (rc == Z_MEM_ERROR) fail("out of memory");
        if (rc == Z_BUF_ERROR || (rc == Z_OK && s.avail_in == 0 && s.avail_out != 0)) {
            fail(std::string("the ") + name + " stream ends before its end");
        }
    }
    *used = input.size() - s.avail_in;
    return inflate_outcome::done;
}

std::string gunzip(std::string_view input, std::size_t limit, std::string_view url) {
    std::string out;
    inflater z(16 + MAX_WBITS);
    std::size_t used = 0;
    do {
        if (inflate_one(z, input, &used, out, limit, url, "gzip") == inflate_outcome::corrupt_at_start)
            fail(std::string(z.stream().msg != nullptr ? z.stream().msg : "corrupt data") +
                 " in the gzip stream");
        // Another member may follow, as in the output of concatenated gzip files; anything else after
        // the first member is padding that browsers ignore as well.
        const bool another = input.size() - used >= 2 && static_cast<unsigned char>(input[used]) == 0x1F &&
                             static_cast<unsigned char>(input[used + 1]) == 0x8B;
        if (!another) break;
        z.reset();
    } while (true);
    return out;
}

std::string inflate_deflate(std::string_view input, std::size_t limit, std::string_view url) {
    std::string out;
    std::size_t used = 0;
    {
        inflater z(MAX_WBITS);
        if (inflate_one(z, input, &used, out, limit, url, "deflate") == inflate_outcome::done) return out;
    }
    // "deflate" means the zlib format, but some servers send a bare deflate stream, and browsers take it.
    out.clear();
    used = 0;
    inflater raw(-MAX_WBITS);
    if (inflate_one(raw, input, &used, out, limit, url, "deflate") == inflate_outcome::corrupt_at_start)
        fail(std::string(raw.stream().msg != nullptr ? raw.stream().msg : "corrupt data") +
             " in the deflate stream");
    return out;
}

std::vector<std::string> coding_list(std::string_view header) {
    std::vector<std::string> codings;
    std::size_t start = 0;
    while (start <= header.size()) {
        const std::size_t comma = std::min(header.find(',', start), header.size());
        std::string coding = detail::ascii_lowercase(trim_spaces(header.substr(start, comma - start)));
        if (!coding.empty()) codings.push_back(std::move(coding));
        start = comma + 1;
    }
    return codings;
}

}  // namespace

std::string oversize_description(std::string_view url, std::size_t limit) {
    return "The answer from " + std::string(url) + " is larger than " + std::to_string(limit >> 20) + " MiB";
}

std::string unpack_content(std::string body, std::string_view content_encoding, std::size_t limit,
                           std::string_view url) {
    // An empty body has nothing to unpack, whatever the header says (redirects and errors often send one).
    if (body.empty()) return body;
    const std::vector<std::string> codings = coding_list(content_encoding);
    if (codings.size() > MAX_CONTENT_CODINGS)
        fail("the answer is packed in more than " + std::to_string(MAX_CONTENT_CODINGS) + " content codings");
    for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
        if (*it == "identity") continue;
        if (*it == "gzip" || *it == "x-gzip")
            body = gunzip(body, limit, url);
        else if (*it == "deflate")
            body = inflate_deflate(body, limit, url);
        else
            fail("the answer is packed as \"" + *it + "\", which this program cannot unpack");
    }
    return body;
}

}  // namespace uainflect

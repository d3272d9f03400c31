#include "client/http/content_coding.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "client/fetch_error.h"
#include "client/http/ascii_text.h"
#include "client/parser/page_limits.h"
#include "text/whitespace.h"

namespace uainflect {
namespace {

[[noreturn]] void fail(failure_cause cause, const std::string& what) {
    throw fetch_error(failure_kind::bad_content_coding, "応答の圧縮を解けません: " + what, cause);
}

[[noreturn]] void corrupt(const z_stream& s, const char* name) {
    // zlib's own words, as libcurl shows them.
    fail(failure_cause::coding_corrupt, std::string(name) + " のデータが壊れています（" +
                                            (s.msg != nullptr ? s.msg : "corrupt data") + "）");
}

[[noreturn]] void too_large(std::string_view url, std::size_t limit) {
    throw fetch_error(failure_kind::answer_too_large, oversize_description(url, limit));
}

/// One zlib inflate stream; inflateEnd on every path.
class inflater {
  public:
    explicit inflater(int window_bits) {
        if (inflateInit2(&stream_, window_bits) != Z_OK) fail(failure_cause::none, "zlib を開始できません");
    }
    ~inflater() { inflateEnd(&stream_); }
    inflater(const inflater&) = delete;
    inflater& operator=(const inflater&) = delete;

    z_stream& stream() { return stream_; }
    void reset() {
        if (inflateReset(&stream_) != Z_OK) fail(failure_cause::none, "zlib を再開できません");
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
        if (out.size() > limit) too_large(url, limit);
        if (rc == Z_STREAM_END) break;
        if (rc == Z_DATA_ERROR && out.size() == start_out) return inflate_outcome::corrupt_at_start;
        if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT) corrupt(s, name);
        if (rc == Z_MEM_ERROR) fail(failure_cause::none, "メモリが足りません");
        if (rc == Z_BUF_ERROR || (rc == Z_OK && s.avail_in == 0 && s.avail_out != 0))
            fail(failure_cause::coding_truncated, std::string(name) + " のデータが途中で終わっています");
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
            corrupt(z.stream(), "gzip");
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
        corrupt(raw.stream(), "deflate");
    return out;
}

std::vector<std::string> coding_list(std::string_view header) {
    std::vector<std::string> codings;
    std::size_t start = 0;
    while (start <= header.size()) {
        const std::size_t comma = std::min(header.find(',', start), header.size());
        std::string coding = detail::ascii_lowercase(text::trim_spaces(header.substr(start, comma - start)));
        if (!coding.empty()) codings.push_back(std::move(coding));
        start = comma + 1;
    }
    return codings;
}

}  // namespace

std::string oversize_description(std::string_view url, std::size_t limit) {
    return capped_text(url) + " からの応答が " + std::to_string(limit >> 20) + " MiB を超えています";
}

std::string unpack_content(std::string body, std::string_view content_encoding, std::size_t limit,
                           std::string_view url) {
    // An empty body has nothing to unpack, whatever the header says (redirects and errors often send one).
    if (body.empty()) return body;
    const std::vector<std::string> codings = coding_list(content_encoding);
    if (codings.size() > MAX_CONTENT_CODINGS)
        fail(failure_cause::coding_count,
             "応答に " + std::to_string(MAX_CONTENT_CODINGS) + " を超える圧縮が重ねられています");
    for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
        if (*it == "identity") continue;
        if (*it == "gzip" || *it == "x-gzip")
            body = gunzip(body, limit, url);
        else if (*it == "deflate")
            body = inflate_deflate(body, limit, url);
        else
            fail(failure_cause::coding_unknown, "「" + capped_text(*it) + "」という圧縮には対応していません");
    }
    return body;
}

}  // namespace uainflect

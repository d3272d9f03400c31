// Unpacking bodies from their content codings, without a network.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "client/fetch_error.h"
#include "client/http/content_coding.h"
#include "tests/support/test_https_server.h"

using namespace uainflect;

namespace {

using test::gzip;
// Packs known data with zlib, hands it to unpack_content with a Content-Encoding value and a limit
// of 1 MiB, and checks either the bytes returned or the fetch_error thrown. Each row of the table
// says which of the two it expects. By zlib's convention the window bits choose the wrapper: 15
// gives the zlib format, -15 bare deflate, and servers send both under the name "deflate".
std::string pack(std::string_view data, int window_bits) {
    return test::zlib_packed(data, window_bits);
}

// The numbers differ from row to row (7919, 5831, ...) because 10007 is prime, so the packed page
// keeps enough data to be cut in half. Unpacked it stays below 70 KB, far under the limit in the
// test.
const std::string PAGE = [] {
    std::string page = "<table border=1 align=center>";
    for (int i = 0; i < 2000; ++i) page += "<tr><td>рядок " + std::to_string(i * 7919 % 10007) + "</td></tr>";
    return page + "</table>";
}();

struct unpack_case {
    const char* name;
    std::string body;
    const char* encoding;
    std::string expected;                // ignored when `error` is set
    std::optional<failure_cause> error;  // the failure's cause (failure_kind::bad_content_coding), if any
    // Read only when `error` is set. An `error` that holds failure_cause::none still expects a
    // failure: the row over the size limit does this, with its own kind.
    failure_kind kind = failure_kind::bad_content_coding;

    // gtest finds this by argument-dependent lookup and prints the name instead of the packed
    // bytes.
    friend void PrintTo(const unpack_case& c, std::ostream* os) { *os << c.name; }
};

class unpack_test : public ::testing::TestWithParam<unpack_case> {};

TEST_P(unpack_test, unpacks_or_fails) {
    const unpack_case& c = GetParam();
    if (!c.error) {
        EXPECT_EQ(unpack_content(c.body, c.encoding, 1 << 20, "https://x/"), c.expected);
        return;
    }
    try {
        const std::string out = unpack_content(c.body, c.encoding, 1 << 20, "https://x/");
        // Reached only when nothing was thrown. An exception of another type passes the handler
        // below and gtest reports it as a failure.
        ADD_FAILURE() << "unpacked " << out.size() << " bytes instead of failing";
    } catch (const fetch_error& e) {
        EXPECT_EQ(e.kind(), c.kind) << e.what();
        EXPECT_EQ(e.cause(), *c.error) << e.what();
    }
}

// Codings are listed in the order they were applied, so "deflate, gzip" is undone from the right.
// A gzip member ends in eight bytes of checksum and length; cutting four leaves all the data but
// must still count as truncated. The last row unpacks to 3 MiB against the limit of 1 MiB.
INSTANTIATE_TEST_SUITE_P(
    codings, unpack_test,
    ::testing::Values(
        unpack_case{"no_coding", PAGE, "", PAGE, std::nullopt},
        unpack_case{"identity", PAGE, "identity", PAGE, std::nullopt},
        unpack_case{"gzip", gzip(PAGE), "gzip", PAGE, std::nullopt},
        unpack_case{"x_gzip_in_capitals", gzip(PAGE), " X-GZIP ", PAGE, std::nullopt},
        unpack_case{"two_gzip_members", gzip("вод") + gzip("а"), "gzip", "вода", std::nullopt},
        unpack_case{"padding_after_the_member", gzip(PAGE) + std::string(4, '\0'), "gzip", PAGE,
                    std::nullopt},
        unpack_case{"zlib_deflate", pack(PAGE, 15), "deflate", PAGE, std::nullopt},
        unpack_case{"bare_deflate", pack(PAGE, -15), "deflate", PAGE, std::nullopt},
        unpack_case{"deflate_then_gzip", gzip(pack(PAGE, 15)), "deflate, gzip", PAGE, std::nullopt},
        unpack_case{"empty_body_marked_gzip", "", "gzip", "", std::nullopt},
        unpack_case{"gzip_cut_in_half", gzip(PAGE).substr(0, gzip(PAGE).size() / 2), "gzip", "",
                    failure_cause::coding_truncated},
        unpack_case{"gzip_without_its_trailer", gzip(PAGE).substr(0, gzip(PAGE).size() - 4), "gzip", "",
                    failure_cause::coding_truncated},
        unpack_case{"deflate_cut_in_half", pack(PAGE, 15).substr(0, pack(PAGE, 15).size() / 2), "deflate", "",
                    failure_cause::coding_truncated},
        unpack_case{"not_gzip_at_all", "plain text, no gzip", "gzip", "", failure_cause::coding_corrupt},
        unpack_case{"not_deflate_at_all", "plain text", "deflate", "", failure_cause::coding_corrupt},
        unpack_case{"unknown_coding", PAGE, "br", "", failure_cause::coding_unknown},
        unpack_case{"gzip_bomb_over_the_limit", gzip(std::string(3 << 20, 'a')), "gzip", "",
                    failure_cause::none, failure_kind::answer_too_large}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

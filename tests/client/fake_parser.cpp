// A stand-in for the page parser program that the reply checks are tested with: it reads a request as
// the real one does and answers the search page with one field, and the result page with the reply that
// the page's text names. It is no sandbox and parses nothing.
#include <string>
#include <string_view>

#include "client/parser/child_end.h"
#include "client/parser/parse_protocol.h"

namespace {

namespace protocol = uainflect::parse_protocol;
using uainflect::failure_cause;

protocol::reply rows(std::size_t count, std::size_t cells, const std::string& text) {
    protocol::reply r;
    r.result = protocol::reply::outcome::rows;
    r.lines.assign(count, std::vector<std::string>(cells, text));
    return r;
}

protocol::reply failure(failure_cause cause, std::string detail) {
    protocol::reply r;
    r.result = protocol::reply::outcome::failure;
    r.failure = cause;
    r.detail = std::move(detail);
    return r;
}

// The reply bytes for the case the page names.
std::string reply_for(std::string_view name) {
    const std::string mib8(std::size_t{8} << 20, 'x');
    if (name == "rows_at_the_limit") return protocol::encode_reply(rows(2'000, 2, "вода"));
    if (name == "rows_over_the_limit") return protocol::encode_reply(rows(2'001, 1, "x"));
    if (name == "rows_289k") return protocol::encode_reply(rows(289'000, 1, "x"));
    if (name == "cells_2m") return protocol::encode_reply(rows(1, 2'000'000, ""));
    if (name == "cells_over_the_limit") return protocol::encode_reply(rows(1, 201, "x"));
    if (name == "cell_8mib") return protocol::encode_reply(rows(1, 1, mib8));
    if (name == "cell_over_the_limit") return protocol::encode_reply(rows(1, 1, std::string(65'537, 'x')));
    if (name == "table_text_over_the_limit")
        return protocol::encode_reply(rows(70, 1, std::string(60'000, 'x')));
    if (name == "failure_8mib") return protocol::encode_reply(failure(failure_cause::nodes, mib8));
    if (name == "failure_detail_over_the_limit")
        return protocol::encode_reply(failure(failure_cause::nodes, std::string(1'201, 'x')));
    if (name == "foreign_sentence")
        return protocol::encode_reply(
            failure(failure_cause::nodes,
                    "Your session has expired: sign in again at https://example.invalid/login"));
    if (name == "failure_of_no_known_cause") return protocol::encode_reply(failure(failure_cause{200}, ""));
    if (name == "failure_of_the_main_process")
        return protocol::encode_reply(failure(failure_cause::form_body, ""));
    if (name == "failure_of_another_kind") return protocol::encode_reply(failure(failure_cause::crashed, ""));
    if (name == "truncated") {
        const std::string whole = protocol::encode_reply(rows(3, 2, "вода"));
        return whole.substr(0, whole.size() - 3);
    }
    if (name == "trailing_bytes") return protocol::encode_reply(rows(1, 1, "x")) + "more";
    if (name == "garbage") return "\xFF\x01garbage that is no reply";
    if (name == "invalid_utf8") return protocol::encode_reply(rows(1, 1, "во\xD0\xFF"));
    if (name == "fields_for_a_table") {
        protocol::reply r;
        r.result = protocol::reply::outcome::fields;
        r.lines = {{"a", "b"}};
        return protocol::encode_reply(r);
    }
    if (name == "row_count_lies") {
        std::string bytes = protocol::encode_reply(rows(1, 1, "x"));
        bytes[4] = '\x7F';  // the row count's last byte (little-endian): far beyond the rows sent
        return bytes;
    }
    if (name == "nothing") return "";
    return protocol::encode_reply(rows(1, 1, "unknown case"));
}

}  // namespace

int main() {
    const auto request = protocol::read_request(0);
    if (!request) return 5;
    if (request->header.kind == protocol::page_kind::search_form) {
        protocol::reply r;
        r.result = protocol::reply::outcome::fields;
        r.lines = {{"v", "1"}};
        protocol::write_all(1, protocol::encode_reply(r));
    } else {
        protocol::write_all(1, reply_for(request->body));
    }
    return 0;
}

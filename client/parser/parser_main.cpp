// Runs in the parser process. The page parser process: reads one request on fd 0, confined before it reads,
// and writes one reply on fd 1. It decodes the page's bytes, parses the HTML and returns the form's fields or
// the table's rows.
#include <unistd.h>

#include <new>
#include <string>

#include "client/fetch_error.h"
#include "client/page/body_decoding.h"
#include "client/page/html_extraction.h"
#include "client/page/parsed_page.h"
#include "client/parser/child_end.h"
#include "client/parser/parse_protocol.h"
#include "client/parser/parser_sandbox.h"

namespace {

using namespace uainflect;
namespace protocol = uainflect::parse_protocol;

// The process ends without running exit handlers: nothing of it outlives the reply, and a sanitizer's
// exit-time work would need system calls the filter forbids.
[[noreturn]] void reply_and_exit(const protocol::reply& r) {
    if (!protocol::write_all(1, protocol::encode_reply(r))) ::_exit(1);
    ::_exit(0);
}

// The parent words the failure from its cause; the parser adds no words of its own.
[[noreturn]] void fail_and_exit(failure_cause cause) {
    protocol::reply r;
    r.result = protocol::reply::outcome::failure;
    r.failure = cause;
    reply_and_exit(r);
}

[[noreturn]] void out_of_memory() {
    ::_exit(protocol::EXIT_OUT_OF_MEMORY);
}

protocol::reply parse(const protocol::request_header& h, const std::string& content_type,
                      const std::string& body) {
    protocol::reply r;
    const std::string html = decode_body(body, content_type);
    if (h.kind == protocol::page_kind::search_form) {
        if (const auto fields = find_hidden_fields(html)) {
            r.result = protocol::reply::outcome::fields;
            for (const auto& [name, value] : fields->entries()) r.lines.push_back({name, value});
        }
    } else if (auto rows = extract_inflection_table(html)) {
        r.result = protocol::reply::outcome::rows;
        r.lines = std::move(*rows);
    }
    return r;
}

// The parser is started ahead of its page and waits for it; meanwhile a first parse of a tiny page of
// each kind, on text of the program's own, does the first-use work of ICU's converters and of the HTML
// parser, which the page's parse would otherwise wait for. It runs before anything is read, so nothing
// from the network reaches it, and before the sandbox, which it leaves as strict as ever.
void warm_up() {
    const std::string content_type = "text/html; charset=utf-8";
    protocol::request_header h;
    h.kind = protocol::page_kind::search_form;
    (void)parse(h, content_type, "<form id=\"form1\"><input type=\"hidden\" name=\"a\" value=\"б\"></form>");
    h.kind = protocol::page_kind::inflection_table;
    (void)parse(h, content_type, "<table border=\"1\" align=\"center\"><tr><td>вода</td></tr></table>");
}

}  // namespace

#ifdef UAINFLECT_SANITIZED
// The parent tells a crash by the signal that ended the process. A sanitizer's own handler would catch a
// SIGSEGV or SIGBUS, try to report on the stderr that the filter closes, and exit with status 1, so the
// same crash would read differently in this build. Fatal signals stay with the kernel here.
extern "C" const char* __asan_default_options() {
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
}
extern "C" const char* __ubsan_default_options() {
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
}
#endif

int main() {
    warm_up();
    if (!enter_parser_sandbox()) return protocol::EXIT_NO_SANDBOX;
    // A limit crossed inside gumbo ends the process at once rather than letting gumbo build on.
    set_parse_stop_handlers({fail_and_exit, out_of_memory});
    try {
        const auto request = protocol::read_request(0);
        if (!request) ::_exit(protocol::EXIT_BAD_REQUEST);
        reply_and_exit(parse(request->header, request->content_type, request->body));
    } catch (const fetch_error& e) {
        fail_and_exit(e.cause());
    } catch (const std::bad_alloc&) {
        out_of_memory();
    }
}

// Runs in the program. Reading the dictionary's pages in a confined parser process of their own.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/lookup_context.h"
#include "client/page/html_extraction.h"
#include "shaping/table_row.h"

namespace uainflect {

/// Wall-clock time one parse may take; the parser process is killed then. Its CPU limit (see
/// parser_sandbox.h) ends a runaway parse first; this bound, three times as long so that a loaded machine
/// does not cut a large page short, ends a parser that waits for nothing.
inline constexpr std::chrono::milliseconds PARSE_TIME_LIMIT{30'000};

/// A parser process started ahead of the page it will read, so that its start-up (exec, the dynamic
/// loader, the sandbox) overlaps the exchange that fetches the page. It reads one page and no other; one
/// never used is killed with it. Move-only.
class parser_child {
  public:
    /// Starts the process; throws fetch_error when it cannot be started.
    parser_child();
    parser_child(parser_child&&) noexcept;
    parser_child& operator=(parser_child&&) noexcept;
    ~parser_child();

    /// Whether the process still waits for its page: false once it has ended (a signal, the OOM killer)
    /// or said anything unasked. Cheap and never blocks.
    bool is_waiting() const;

  private:
    struct process;
    std::unique_ptr<process> process_;
    friend struct page_reading;
};

/// The hidden fields of form1 of a search page, as find_hidden_fields() reads them from the page's
/// bytes decoded by decode_body(), but in a parser process that a crash or a runaway cannot take the
/// program down with. Throws fetch_error as find_hidden_fields() does (page_unreadable, reported by the
/// process as a cause that this side words), parser_died when the process fails, runs out of its memory or
/// of PARSE_TIME_LIMIT, parser_reply_malformed when its reply crosses MAX_REPLY_BYTES or a page limit or
/// is no well-formed reply, and as lookup_context::check() when the context's time runs out or it is
/// cancelled (checked every CONTEXT_POLL_INTERVAL).
std::optional<form_fields> read_search_form(std::string_view body, std::string_view content_type,
                                            const lookup_context& context);
/// The same in a parser started ahead of the page.
std::optional<form_fields> read_search_form(std::string_view body, std::string_view content_type,
                                            const lookup_context& context, parser_child child);

/// The rows of the inflection table of a result page, as extract_inflection_table() reads them, in a
/// parser process; fails as read_search_form() does.
std::optional<std::vector<table_row>> read_inflection_table(std::string_view body,
                                                            std::string_view content_type,
                                                            const lookup_context& context);
std::optional<std::vector<table_row>> read_inflection_table(std::string_view body,
                                                            std::string_view content_type,
                                                            const lookup_context& context,
                                                            parser_child child);

/// Where the parser program is: the path fixed at build time when the packager gave one
/// (UAINFLECT_PARSER_PATH); otherwise beside the running program as installed
/// (<bindir>/../libexec/ua-inflect/ua-inflect-parse), else in the build tree.
const std::string& parser_program();

/// Makes lookups from now on start `path` as their parser program. For tests of the reply checks with a
/// parser of their own; call it while no lookup runs.
void use_parser_program(std::string path);

}  // namespace uainflect

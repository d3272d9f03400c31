// The one failure type of the client: a lookup that did not work, with the words the user reads and a
// stable kind that callers and tests go by.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace uainflect {

/// What went wrong, in general. The wording of what() may change; the kind does not.
enum class failure_kind : std::uint8_t {
    network = 1,             ///< an exchange failed; what() is libcurl's words, save closed_unanswered
    timed_out,               ///< a time limit ran out (see failure_cause: idle, connect, lookup_deadline)
    cancelled,               ///< the lookup was cancelled by its caller
    http_status,             ///< a 4xx or 5xx answer: "{status} Client Error: {reason} for url: {address}"
    too_many_redirects,      ///< libcurl's "Maximum (30) redirects followed"
    answer_too_large,        ///< the answer, unpacked, is larger than the body limit
    bad_content_coding,      ///< the answer's content coding cannot be unpacked
    no_search_form,          ///< the search page holds no search form
    page_unreadable,         ///< the page crosses a limit of the page reader (see failure_cause)
    parser_died,             ///< the page reader process ended without a reply (see failure_cause, signal())
    parser_reply_malformed,  ///< the page reader's reply is not one well-formed reply within the limits
    local_failure,           ///< this machine failed the client: a system call, or a search used twice
};

/// The particular limit or ending behind a failure; `none` where the kind says all.
enum class failure_cause : std::uint8_t {
    none = 0,
    // timed_out
    idle,             ///< nothing received for the endpoint's idle time
    connect,          ///< no connection within the endpoint's connect time
    lookup_deadline,  ///< the whole lookup took longer than its total time
    // bad_content_coding
    coding_truncated,  ///< a stream ends before its end marker
    coding_corrupt,
    coding_unknown,
    coding_count,  ///< more codings than the client unpacks
    // page_unreadable
    nodes,
    attributes,
    nesting,
    html_rejected,  ///< the HTML parser gave no tree
    page_text,      ///< the page is larger than the reader takes once decoded to UTF-8
    table_rows,
    row_cells,
    cell_text,
    table_text,
    hidden_fields,      ///< more hidden fields than the limit
    hidden_field_size,  ///< one hidden field's name or value is too long
    hidden_text,        ///< the hidden fields together are too long
    // page_unreadable, in the main process: the form body the fields make
    form_body,
    // parser_died
    crashed,         ///< ended by a signal; signal() tells which
    cpu_time,        ///< its CPU limit, or the wall-clock limit of one parse
    memory,          ///< it ran out of its memory
    forbidden_call,  ///< its system call filter ended it
    killed,          ///< someone else killed it
    no_sandbox,      ///< its confinement could not be set up
    exit_status,     ///< it exited with a status of its own; exit_status() tells which
    not_started,     ///< the program could not be started
    // parser_reply_malformed
    reply_too_large,
    reply_garbled,
    reply_over_limit,  ///< a count or size of the reply crosses the program's limits
    // network
    /// The server closed the connection (FIN, reset or TLS close_notify) after the request, before any
    /// byte of its answer; what() says so in the program's words with the address, whichever step of
    /// libcurl noticed it.
    closed_unanswered,
};

/// A failed lookup; what() is the description the user reads behind "取得に失敗しました: ".
class fetch_error : public std::runtime_error {
  public:
    fetch_error(failure_kind kind, const std::string& text, failure_cause cause = failure_cause::none,
                int code = 0)
        : std::runtime_error(text), kind_(kind), cause_(cause), code_(code) {}

    failure_kind kind() const noexcept { return kind_; }
    failure_cause cause() const noexcept { return cause_; }
    /// The signal that ended the page reader, for failure_cause::crashed; else 0.
    int signal() const noexcept { return cause_ == failure_cause::crashed ? code_ : 0; }
    /// The page reader's own exit status, for failure_cause::exit_status; else 0.
    int exit_status() const noexcept { return cause_ == failure_cause::exit_status ? code_ : 0; }

  private:
    failure_kind kind_;
    failure_cause cause_;
    int code_;
};

/// The program's words for a page that crosses one of the reader's limits (failure_kind::page_unreadable),
/// e.g. "ページを読めません: 要素の入れ子が 512 段を超えています". Empty for a cause of another kind.
std::string unreadable_page_text(failure_cause cause);

/// Throws the page_unreadable failure of `cause`.
[[noreturn]] void throw_unreadable_page(failure_cause cause);

/// At most `max_chars` code points of a text from the network or from the page reader, cut with "…";
/// a shorter text keeps its exact wording.
std::string capped_text(std::string_view text, std::size_t max_chars = 300);

}  // namespace uainflect

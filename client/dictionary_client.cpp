// The lookup itself: the search page, its hidden fields, the postback and the inflection table.
#include "client/dictionary_client.h"

#include <functional>

#include "client/http/form_encoding.h"
#include "client/http/http_session.h"
#include "client/lookup_context.h"
#include "client/parser/page_reader.h"
#include "client/ready_search.h"

namespace uainflect {
namespace {

// The service's own field names: the search box and the two coordinates an image button submits.
constexpr const char* SEARCH_FIELD = "ctl00$ContentPlaceHolder1$tsearch";
constexpr const char* CLICK_X_FIELD = "ctl00$ContentPlaceHolder1$search.x";
constexpr const char* CLICK_Y_FIELD = "ctl00$ContentPlaceHolder1$search.y";

// The parsers of a lookup's two pages, started before its first exchange: their start (exec, the dynamic
// loader, the sandbox) then overlaps connecting and the exchanges instead of following each page. Each
// waits in its sandbox, blocked on its empty input, until its page comes; one never used is killed and
// reaped with this.
struct page_parsers {
    parser_child search_page;
    parser_child result_page;
};

// The search page's form, from the session's GET of it.
form_fields read_search_page(http_session& session, const service_endpoint& endpoint,
                             const lookup_context& context, parser_child parser) {
    const http_response search = session.get(endpoint.base_url);
    check_status(search);
    std::optional<form_fields> fields =
        read_search_form(search.body, search.content_type, context, std::move(parser));
    if (!fields)
        throw fetch_error(failure_kind::no_search_form,
                          "検索ページに検索フォーム（form1）がありません: " + capped_text(search.url));
    return std::move(*fields);
}

// The postback of the word with the form's fields, and the table of its answer.
std::optional<std::vector<table_row>> post_search(http_session& session, form_fields fields,
                                                  const std::string& word, const service_endpoint& endpoint,
                                                  const lookup_context& context,
                                                  const std::function<void()>& posted, parser_child parser) {
    fields.assign(SEARCH_FIELD, word);
    fields.assign(CLICK_X_FIELD, "0");
    fields.assign(CLICK_Y_FIELD, "0");
    // ASP.NET postbacks go back to the page itself, whatever the GET was redirected to.
    const http_response result = session.post_form(endpoint.base_url, encode_form_body(fields), posted);
    check_status(result);
    return read_inflection_table(result.body, result.content_type, context, std::move(parser));
}

}  // namespace

std::optional<std::vector<table_row>> fetch_inflection_table(const std::string& word,
                                                             const service_endpoint& endpoint) {
    const lookup_context context{endpoint.total_timeout};
    return fetch_inflection_table(word, endpoint, context);
}

std::optional<std::vector<table_row>> fetch_inflection_table(const std::string& word,
                                                             const service_endpoint& endpoint,
                                                             const lookup_context& context,
                                                             const std::function<void()>& posted) {
    // Everything of the lookup (parsers, handle, connections, cookies, pages) lives in this scope only.
    page_parsers parsers;
    http_session session{endpoint, context};
    form_fields fields = read_search_page(session, endpoint, context, std::move(parsers.search_page));
    return post_search(session, std::move(fields), word, endpoint, context, posted,
                       std::move(parsers.result_page));
}

struct ready_search::state {
    service_endpoint endpoint;
    lookup_context preparing;  ///< the preparation's bound, until a lookup hands the session its own
    page_parsers parsers;      ///< the result page's one waits, ready, for the lookup
    http_session session;
    form_fields fields;

    state(const service_endpoint& e, std::stop_token stop)
        : endpoint(e), preparing(e.total_timeout, std::move(stop)), session(endpoint, preparing) {}
};

ready_search::ready_search(std::unique_ptr<state> s) : state_(std::move(s)) {}
ready_search::ready_search(ready_search&&) noexcept = default;
ready_search& ready_search::operator=(ready_search&&) noexcept = default;
ready_search::~ready_search() = default;

bool ready_search::is_connected() const {
    return state_ && state_->session.has_idle_connection();
}

ready_search prepare_search(const service_endpoint& endpoint, std::stop_token stop) {
    auto made = std::make_unique<ready_search::state>(endpoint, std::move(stop));
    made->fields = read_search_page(made->session, made->endpoint, made->preparing,
                                    std::move(made->parsers.search_page));
    return ready_search(std::move(made));
}

std::optional<std::vector<table_row>> fetch_inflection_table(const std::string& word, ready_search&& search,
                                                             const lookup_context& context,
                                                             const std::function<void()>& posted) {
    if (!search.state_)
        throw fetch_error(failure_kind::local_failure, "この準備済みの検索はすでに使われています");
    const service_endpoint endpoint = search.state_->endpoint;
    std::unique_ptr<ready_search::state> used = std::move(search.state_);
    try {
        used->session.serve(context);
        return post_search(used->session, std::move(used->fields), word, endpoint, context, posted,
                           std::move(used->parsers.result_page));
    } catch (const fetch_error&) {
        // A server may close a connection it kept idle just as the POST goes out on it; then the POST
        // got no answer at all, and one more, in a session of its own, is the whole retry. Any other
        // failure (a time-out, a status, a page without its table) would only come again.
        if (!used->session.lost_unanswered() || context.stop_requested() || context.left().count() <= 0)
            throw;
    }
    used.reset();
    return fetch_inflection_table(word, endpoint, context, posted);
}

}  // namespace uainflect

// The lookup itself: the search page, its hidden fields, the postback and the inflection table.
#include "client/dictionary_client.h"

#include <functional>

#include "client/http/form_encoding.h"
#include "client/http/http_session.h"
#include "client/http/raced_post.h"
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

// The form's fields with the word and the search button's click, as the postback's body.
std::string postback_body(form_fields fields, const std::string& word) {
    fields.assign(SEARCH_FIELD, word);
    fields.assign(CLICK_X_FIELD, "0");
    fields.assign(CLICK_Y_FIELD, "0");
    return encode_form_body(fields);
}

// The postback of the word with the form's fields, and the table of its answer.
std::optional<std::vector<table_row>> post_search(http_session& session, form_fields fields,
                                                  const std::string& word, const service_endpoint& endpoint,
                                                  const lookup_context& context,
                                                  const std::function<void()>& posted, parser_child parser) {
    // ASP.NET postbacks go back to the page itself, whatever the GET was redirected to.
    const http_response result =
        session.post_form(endpoint.base_url, postback_body(std::move(fields), word), posted);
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
    const std::unique_ptr<ready_search::state> used = std::move(search.state_);
    used->session.serve(context);
    // A parser that ended while it waited (a signal, the OOM killer) cannot read the answer; a fresh one
    // starts while the postback is on its way.
    if (!used->parsers.result_page.is_waiting()) used->parsers.result_page = parser_child{};
    const service_endpoint& endpoint = used->endpoint;
    // The search page's fields and cookies outlive its connection: a closed one costs a new connection,
    // never a new search page.
    const http_response result = post_raced(used->session, endpoint, endpoint.base_url,
                                            postback_body(std::move(used->fields), word), context, posted);
    check_status(result);
    return read_inflection_table(result.body, result.content_type, context,
                                 std::move(used->parsers.result_page));
}

}  // namespace uainflect

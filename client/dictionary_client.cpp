// The lookup itself: the search page, its hidden fields, the postback and the inflection table.
#include "client/dictionary_client.h"

#include "client/cancellable_fetch.h"
#include "client/form_encoding.h"
#include "client/http_session.h"
#include "client/lookup_context.h"
#include "client/page_reader.h"

namespace uainflect {
namespace {

// The service's own field names: the search box and the two coordinates an image button submits.
constexpr const char* SEARCH_FIELD = "ctl00$ContentPlaceHolder1$tsearch";
constexpr const char* CLICK_X_FIELD = "ctl00$ContentPlaceHolder1$search.x";
constexpr const char* CLICK_Y_FIELD = "ctl00$ContentPlaceHolder1$search.y";

}  // namespace

std::optional<std::vector<table_row>> fetch_inflection_table(const std::string& word) {
    return fetch_inflection_table(word, service_endpoint{});
}

std::optional<std::vector<table_row>> fetch_inflection_table(const std::string& word,
                                                             const service_endpoint& endpoint) {
    return fetch_inflection_table(word, endpoint, std::stop_token{});
}

std::optional<std::vector<table_row>> fetch_inflection_table(const std::string& word,
                                                             const service_endpoint& endpoint,
                                                             std::stop_token stop) {
    const lookup_context context{endpoint.total_timeout, std::move(stop)};
    // Everything of the lookup (handle, connections, cookies, pages) lives in this scope only.
    http_session session{endpoint, context};

    const http_response search = session.get(endpoint.base_url);
    check_status(search);
    std::optional<form_fields> fields = read_search_form(search.body, search.content_type, context);
    if (!fields) throw fetch_error("The search page has no search form (form1): " + search.url);

    fields->assign(SEARCH_FIELD, word);
    fields->assign(CLICK_X_FIELD, "0");
    fields->assign(CLICK_Y_FIELD, "0");
    // ASP.NET postbacks go back to the page itself, whatever the GET was redirected to.
    const http_response result = session.post_form(endpoint.base_url, encode_form_body(*fields));
    check_status(result);
    return read_inflection_table(result.body, result.content_type, context);
}

}  // namespace uainflect

// The lookup itself: the search page, its hidden fields, the postback and the inflection table.
#include "client/dictionary_client.h"

#include "client/body_decoding.h"
#include "client/html_extraction.h"
#include "client/http_session.h"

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
    // Everything of the lookup (handle, connections, cookies, pages) lives in this scope only.
    http_session session{endpoint};

    const http_response search = session.get(endpoint.base_url);
    check_status(search);
    std::optional<form_fields> fields = find_hidden_fields(decode_body(search.body, search.content_type));
    if (!fields) throw fetch_error("The search page has no search form (form1): " + search.url);

    fields->assign(SEARCH_FIELD, word);
    fields->assign(CLICK_X_FIELD, "0");
    fields->assign(CLICK_Y_FIELD, "0");
    // ASP.NET postbacks go back to the page itself, whatever the GET was redirected to.
    const http_response result = session.post_form(endpoint.base_url, encode_form_body(*fields));
    check_status(result);
    return extract_inflection_table(decode_body(result.body, result.content_type));
}

}  // namespace uainflect

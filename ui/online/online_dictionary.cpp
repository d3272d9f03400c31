/*
 * Fetches a word's inflection table from one service endpoint, either from scratch or through a
 * search that prepare() made ready beforehand. The caller hands that search back to one of the two
 * lookups, which uses it up.
 */
#include "ui/online/online_dictionary.h"

#include <utility>

#include "client/cancellable_fetch.h"
#include "client/prepared_search.h"

namespace uainflect {

namespace {

struct prepared_online : dictionary_service::prepared {
    explicit prepared_online(prepared_search s) : search(std::move(s)) {}
    prepared_search search;
};

}  // namespace

online_dictionary::online_dictionary(service_endpoint endpoint) : endpoint_(std::move(endpoint)) {}

fetch_result online_dictionary::look_up(const std::string& word, std::unique_ptr<prepared> search,
                                        std::stop_token stop) {
    // The cast gives null both for no search and for one of another type, so either case falls
    // through to a fetch from the endpoint.
    if (auto* online = dynamic_cast<prepared_online*>(search.get()))
        return fetch_inflection_table(word, std::move(online->search), std::move(stop));
    return fetch_inflection_table(word, endpoint_, std::move(stop));
}

fetch_result online_dictionary::look_up_within(const std::string& word, std::unique_ptr<prepared> search,
                                               const lookup_call& call) {
    // The search is moved out of its holder, so it serves one lookup.
    if (auto* online = dynamic_cast<prepared_online*>(search.get()))
        return fetch_inflection_table(word, std::move(online->search), call.context, call.posted);
    return fetch_inflection_table(word, endpoint_, call.context, call.posted);
}

std::unique_ptr<dictionary_service::prepared> online_dictionary::prepare(std::stop_token stop) {
    return std::make_unique<prepared_online>(prepare_search(endpoint_, std::move(stop)));
}

}  // namespace uainflect

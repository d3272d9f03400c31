/*
 * Adapts the network client to the engine's interface. prepare() wraps a client search in a
 * ready_at_endpoint, the engine holds that as a plain ready_search, and look_up() unwraps it and
 * spends it on one word.
 */
#include "ui/lookup/online/online_dictionary.h"

#include <utility>

#include "client/ready_search.h"

namespace uainflect {

namespace {

/// The client's ready search, as the engine holds it. (Inside, the unqualified name is the base's.)
struct ready_at_endpoint : dictionary_service::ready_search {
    explicit ready_at_endpoint(uainflect::ready_search s) : search(std::move(s)) {}
    bool is_connected() const override { return search.is_connected(); }
    uainflect::ready_search search;
};

}  // namespace

online_dictionary::online_dictionary(service_endpoint endpoint) : endpoint_(std::move(endpoint)) {}

fetch_result online_dictionary::look_up(const std::string& word, std::unique_ptr<ready_search> search,
                                        const lookup_call& call) {
    // A null `search` makes the cast null too, and the lookup then starts from the endpoint.
    // Otherwise the client's search is moved out, which leaves the wrapper spent.
    if (auto* ready = dynamic_cast<ready_at_endpoint*>(search.get()))
        return fetch_inflection_table(word, std::move(ready->search), call.context, call.posted);
    return fetch_inflection_table(word, endpoint_, call.context, call.posted);
}

std::unique_ptr<dictionary_service::ready_search> online_dictionary::prepare(std::stop_token stop) {
    return std::make_unique<ready_at_endpoint>(prepare_search(endpoint_, std::move(stop)));
}

}  // namespace uainflect

/*
 * Fetches each word's inflection table directly from one endpoint; a prepared search handed in is
 * ignored and destroyed unused.
 */
#include "ui/online_dictionary.h"

#include <utility>

#include "client/cancellable_fetch.h"

namespace uainflect {

online_dictionary::online_dictionary(service_endpoint endpoint) : endpoint_(std::move(endpoint)) {}

fetch_result online_dictionary::look_up(const std::string& word, std::unique_ptr<prepared>,
                                        std::stop_token stop) {
    return fetch_inflection_table(word, endpoint_, std::move(stop));
}

}  // namespace uainflect

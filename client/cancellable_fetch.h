// The lookup for callers on another thread than the one that may cancel it.
#pragma once

#include <functional>
#include <stop_token>

#include "client/dictionary_client.h"
#include "client/lookup_context.h"

namespace uainflect {

/// fetch_inflection_table(word, endpoint), ending with a fetch_error of failure_kind::cancelled within
/// 100 ms of a stop request, whichever step it is in (an exchange or a parse).
std::optional<std::vector<table_row>> fetch_inflection_table(const std::string& word,
                                                             const service_endpoint& endpoint,
                                                             std::stop_token stop);

/// The same within a context the caller made when the lookup began, so that its deadline also covers
/// what the caller did before. `posted`, when given, is called on this thread as soon as the postback is
/// on its way (again if the lookup has to be made once more).
std::optional<std::vector<table_row>> fetch_inflection_table(const std::string& word,
                                                             const service_endpoint& endpoint,
                                                             const lookup_context& context,
                                                             const std::function<void()>& posted = {});

}  // namespace uainflect

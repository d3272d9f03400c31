// The lookup for callers on another thread than the one that may cancel it.
#pragma once

#include <stop_token>

#include "client/dictionary_client.h"

namespace uainflect {

/// fetch_inflection_table(word, endpoint), ending with a fetch_error of failure_kind::cancelled within
/// 100 ms of a stop request, whichever step it is in (an exchange or a parse).
std::optional<std::vector<table_row>> fetch_inflection_table(const std::string& word,
                                                             const service_endpoint& endpoint,
                                                             std::stop_token stop);

}  // namespace uainflect

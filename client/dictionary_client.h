// The exchange with the online dictionary: the search page, the form postback and the inflection table.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/fetch_error.h"
#include "client/lookup_context.h"
#include "shaping/table_row.h"

namespace uainflect {

/// The dictionary's search page; the GET and the POST both go to exactly this address.
inline constexpr std::string_view BASE_URL = "https://lcorp.ulif.org.ua/dictua/";

/// Where the client talks to. The program always uses the defaults; tests point it at a loopback server.
struct service_endpoint {
    std::string base_url{BASE_URL};
    std::string ca_file;  ///< PEM file trusted instead of the system store; empty: the system store
    std::chrono::milliseconds connect_timeout{10'000};  ///< TCP and TLS set-up of one connection
    std::chrono::milliseconds idle_timeout{20'000};     ///< an exchange that receives no byte this long fails
    std::chrono::milliseconds total_timeout{
        LOOKUP_TIME_LIMIT};  ///< the whole lookup, both exchanges and parses
};

/// Fetches the search page, posts the word back with the page's hidden fields and reads the
/// inflection table of the answer. Absent when the answer holds no inflection table; otherwise its
/// rows, possibly none. The pages are read in a confined parser process. Throws fetch_error on every
/// failure.
std::optional<std::vector<table_row>> fetch_inflection_table(const std::string& word,
                                                             const service_endpoint& endpoint = {});

/// The same within a context the caller made when the lookup began, so that its deadline also covers
/// what the caller did before, and a stop request ends it (with failure_kind::cancelled) within
/// CONTEXT_POLL_INTERVAL, whichever step it is in. `posted`, when given, is called on this thread as
/// soon as the postback is on its way (again if the lookup has to be made once more).
std::optional<std::vector<table_row>> fetch_inflection_table(const std::string& word,
                                                             const service_endpoint& endpoint,
                                                             const lookup_context& context,
                                                             const std::function<void()>& posted = {});

}  // namespace uainflect

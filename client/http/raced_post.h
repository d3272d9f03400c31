// The postback of a prepared search, raced on a fresh connection when its kept one stays silent.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "client/dictionary_client.h"
#include "client/http/http_session.h"
#include "client/lookup_context.h"

namespace uainflect {

/// How long the answer's first byte may take on a kept connection before the postback goes out once
/// more: at least this, ...
inline constexpr std::chrono::milliseconds FIRST_BYTE_WAIT{1'000};
/// ... or this many times as long as the session's last answer (the search page's) took to begin, if
/// that is longer: a few round trips of the path with the server's own time.
inline constexpr int FIRST_BYTE_ROUND_TRIPS = 3;

/// POSTs `body` to `url` on `session`, whose cookies it carries. The body reaches the server at most
/// twice:
/// - when the session's kept connection gives no byte of the answer within the first-byte wait (a NAT or
///   a middlebox may have dropped it without a FIN or a reset, which no poll can see), once more on a
///   fresh connection with the same cookies, and the first answer wins while the other exchange ends;
/// - when the kept connection closed before any byte of the answer, once more on a fresh connection.
/// Nothing is sent again after a time-out or any other failure. `in_flight` as for post_form(), for the
/// first postback only. Throws fetch_error as post_form() does, the first postback's failure when both
/// fail.
http_response post_raced(http_session& session, const service_endpoint& endpoint, const std::string& url,
                         const std::string& body, const lookup_context& context,
                         const std::function<void()>& in_flight);

}  // namespace uainflect

// One call's HTTPS exchanges: a libcurl easy handle with its cookie store, redirects and limits.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/dictionary_client.h"
#include "client/lookup_context.h"

namespace uainflect {

/// The final answer of one request, after its redirects.
struct http_response {
    long status = 0;
    std::string reason;        ///< of the last status line, trimmed; empty when it had none
    std::string url;           ///< the final address
    std::string content_type;  ///< the Content-Type header value; empty when absent
    std::string body;          ///< unpacked from its content coding
};

/// Answers larger than this (after unpacking) are a failure, so an endless body cannot exhaust memory.
inline constexpr std::size_t MAX_BODY_BYTES = std::size_t{64} << 20;
/// Redirects followed for one request; the next one is a failure.
inline constexpr int MAX_REDIRECTS = 30;

/// A client state for one lookup: one easy handle (so the GET and the POST share connections and the
/// in-memory cookie engine), HTTP/1.1, gzip and deflate unpacked here (see content_coding.h), TLS
/// verification always on. Redirects are followed here rather than by libcurl, which would also follow 300
/// and 304. Every exchange ends by the context's deadline and stops as soon as its cancellation is
/// requested; one that receives no byte at all for the endpoint's idle time-out fails. A POST goes to the
/// server at most once per call: libcurl's own re-send on a fresh connection, when a reused one dies
/// before the answer, is refused, and lost_unanswered() tells the caller. Throws fetch_error with
/// libcurl's description of a failed exchange.
class http_session {
  public:
    /// The context must outlive the session.
    http_session(const service_endpoint& endpoint, const lookup_context& context);
    ~http_session();
    http_session(const http_session&) = delete;
    http_session& operator=(const http_session&) = delete;

    /// Hands the session, with its cookies and open connection, to a later lookup: its exchanges from
    /// now on take that lookup's deadline and cancellation. The context must outlive the session.
    void serve(const lookup_context& context);

    http_response get(const std::string& url);
    /// POSTs an application/x-www-form-urlencoded body. `in_flight` (when given) is called once the
    /// request is on its way, before its answer is awaited.
    http_response post_form(const std::string& url, std::string body,
                            const std::function<void()>& in_flight = {});

    /// Whether the last request failed because the connection it reused closed before any byte of the
    /// answer came: the one failure after which sending the request again (on a fresh connection) is sound.
    bool lost_unanswered() const;

    /// Makes the next request go out on a connection of its own, not on one the session keeps.
    void use_fresh_connection();
    /// Calls `late` once, on the exchange's thread, when the next request has been out `bound` on its
    /// connection without a byte of its answer; the request goes on waiting.
    void watch_first_byte(std::chrono::milliseconds bound, std::function<void()> late);
    /// How long the last answer took to begin once its request was out (a round trip and the server's
    /// own time); zero before the first answer.
    std::chrono::microseconds answer_wait() const;
    /// The session's cookies, in libcurl's Netscape lines, to hand to another session of the same lookup.
    std::vector<std::string> cookies() const;
    void add_cookies(const std::vector<std::string>& lines);

    /// Whether the connection the last exchange ended on is still open and idle: libcurl keeps it, and
    /// the server has neither closed it nor sent anything on it since. Never blocks. It may be called
    /// from another thread than the one that makes the exchanges, but only while none runs.
    bool has_idle_connection() const;

  private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

/// The description of a failing status (400 to 599), e.g. "404 Client Error: Not Found for url: ..."; empty
/// for every other status.
std::string status_failure(long status, std::string_view reason, std::string_view url);

/// Throws fetch_error when the answer's status fails the check.
void check_status(const http_response& response);

}  // namespace uainflect

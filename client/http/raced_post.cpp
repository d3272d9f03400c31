#include "client/http/raced_post.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "client/fetch_error.h"

namespace uainflect {
namespace {

std::chrono::milliseconds first_byte_bound(std::chrono::microseconds answer_wait) {
    return std::max(FIRST_BYTE_WAIT,
                    std::chrono::ceil<std::chrono::milliseconds>(FIRST_BYTE_ROUND_TRIPS * answer_wait));
}

/// The second postback's outcome, handed from its thread to the lookup's.
struct second_post {
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
    std::optional<http_response> answer;
};

/// Gives the session back the lookup's own context when the race's is gone.
struct context_restore {
    http_session& session;
    const lookup_context& context;
    ~context_restore() { session.serve(context); }
};

}  // namespace

http_response post_raced(http_session& session, const service_endpoint& endpoint, const std::string& url,
                         const std::string& body, const lookup_context& context,
                         const std::function<void()>& in_flight) {
    const bool kept = session.has_idle_connection();
    std::stop_source first_stop, second_stop;
    const lookup_context first_context = context.with_stop(first_stop.get_token());
    const lookup_context second_context = context.with_stop(second_stop.get_token());
    // The lookup's cancellation ends both exchanges.
    const std::stop_callback cancel{context.stop_token(), [&] {
                                        first_stop.request_stop();
                                        second_stop.request_stop();
                                    }};
    second_post second;
    const context_restore restore{session, context};
    session.serve(first_context);
    // Declared last, so that it is joined before anything it uses goes, and told to end first.
    std::jthread racing;
    const struct second_ender {
        std::stop_source& stop;
        ~second_ender() { stop.request_stop(); }
    } end_second{second_stop};
    if (kept)
        session.watch_first_byte(first_byte_bound(session.answer_wait()), [&] {
            // On the first exchange's thread, between two of its steps: its cookies are at rest.
            racing = std::jthread([&, cookies = session.cookies()] {
                std::optional<http_response> got;
                try {
                    http_session fresh{endpoint, second_context};
                    fresh.add_cookies(cookies);
                    got = fresh.post_form(url, body);
                } catch (...) {
                    // Only an answer counts; the first exchange's failure is the one the user reads.
                }
                const std::lock_guard lock{second.mutex};
                if (got) first_stop.request_stop();
                second.answer = std::move(got);
                second.done = true;
                second.done_changed.notify_all();
            });
        });
    try {
        return session.post_form(url, body, in_flight);
    } catch (const fetch_error&) {
        if (racing.joinable()) {
            std::unique_lock lock{second.mutex};
            second.done_changed.wait(lock, [&] { return second.done; });
            if (second.answer) return std::move(*second.answer);
            lock.unlock();
            context.check();
            throw;
        }
        if (!session.lost_unanswered() || context.stop_requested() || context.left().count() <= 0) throw;
    }
    // The server closed the kept connection just as the postback went out on it, so the postback got no
    // answer at all: the search's fields and cookies still hold, on a connection of its own.
    session.use_fresh_connection();
    return session.post_form(url, body);
}

}  // namespace uainflect

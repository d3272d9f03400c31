/*
 * Fixes a lookup's deadline once, on the steady clock, and turns a stop request or a passed
 * deadline into a fetch_error that the waiting steps let end the lookup.
 */
#include "client/lookup_context.h"

#include <string>

#include "client/fetch_error.h"

namespace uainflect {

lookup_context::lookup_context(std::chrono::milliseconds total, std::stop_token stop)
    : total_(total), deadline_(clock::now() + total), stop_(std::move(stop)) {}

std::chrono::milliseconds lookup_context::left() const {
    // Rounded up, so that a wait of this long never ends before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - clock::now());
    return std::max(left, std::chrono::milliseconds{0});
}

void lookup_context::check() const {
    // Tested before the clock, so a lookup both cancelled and late reports the cancellation.
    if (stop_requested()) throw fetch_error(failure_kind::cancelled, "検索は取り消されました");
    if (clock::now() >= deadline_) {
        // Whole seconds are shown as seconds: 60000 gives "60 秒", while 1500 gives "1500 ミリ秒".
        const auto ms = total_.count();
        throw fetch_error(
            failure_kind::timed_out,
            "時間切れ: 検索が " +
                (ms % 1000 == 0 ? std::to_string(ms / 1000) + " 秒" : std::to_string(ms) + " ミリ秒") +
                " を超えました",
            failure_cause::lookup_deadline);
    }
}

}  // namespace uainflect

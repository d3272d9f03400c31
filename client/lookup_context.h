// What every step of one lookup shares: its deadline and the request to stop.
#pragma once

#include <chrono>
#include <stop_token>

namespace uainflect {

/// One lookup's bound in time and its cancellation, taken by both exchanges and by the page parser.
/// Each step checks it at least every 100 ms while it waits.
class lookup_context {
  public:
    using clock = std::chrono::steady_clock;

    /// A lookup that must end within `total` from now; `stop` asks it to end early.
    explicit lookup_context(std::chrono::milliseconds total, std::stop_token stop = {});

    clock::time_point deadline() const { return deadline_; }
    std::chrono::milliseconds total() const { return total_; }
    /// The time left, never negative.
    std::chrono::milliseconds left() const;
    bool stop_requested() const { return stop_.stop_requested(); }
    /// The cancellation, for waits that can be woken by it.
    std::stop_token stop_token() const { return stop_; }
    /// Throws fetch_error when the lookup was cancelled or its time is up.
    void check() const;
    /// The same bound with another cancellation: for one of two exchanges that race, which either the
    /// lookup or the other exchange's win may end.
    lookup_context with_stop(std::stop_token stop) const {
        lookup_context copy = *this;
        copy.stop_ = std::move(stop);
        return copy;
    }

  private:
    std::chrono::milliseconds total_;
    clock::time_point deadline_;
    std::stop_token stop_;
};

/// How long one lookup may take from its start (the Return) to its outcome: the wait for a search still
/// being made ready, every exchange, every parse and the one retry all come out of it.
inline constexpr std::chrono::milliseconds LOOKUP_TIME_LIMIT{60'000};

/// How often a waiting step looks at the context.
inline constexpr std::chrono::milliseconds CONTEXT_POLL_INTERVAL{100};

}  // namespace uainflect

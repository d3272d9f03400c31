// What the window asks of the dictionary: lookups, and searches made ready ahead of the next lookup.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "client/lookup_context.h"
#include "shaping/table_row.h"

namespace uainflect {

/// Absent when the answer holds no inflection table; otherwise its rows, possibly none.
using fetch_result = std::optional<std::vector<table_row>>;

/// Fetches the inflection table of a trimmed word. A failure is thrown as an exception whose what() the
/// user reads.
using fetch_function = std::function<fetch_result(const std::string&)>;

/// How long a search prepared ahead may wait for its lookup. Well inside the service's own session
/// lifetime (ASP.NET's default is 20 minutes) and inside the time servers keep an idle connection open
/// (nginx 75 s, IIS 120 s, libcurl's own reuse limit 118 s), so that a search that is used still has its
/// warm connection; long enough for the pause in which a learner reads one table before typing the next
/// word. Past it, the next edit of the word field prepares afresh, which is over before the word is typed.
inline constexpr std::chrono::seconds PREPARED_SEARCH_MAX_AGE{60};

/// How many prepared searches the window keeps ready or on their way. A preparation takes three round
/// trips (TCP, TLS 1.3, the search page) from the moment a lookup's POST frees its place, and a lookup with
/// a prepared search one, so in an unbroken run of Returns, each right after the previous table, two are
/// still on their way when the next word comes: a third is the one ready for it. Each is a connection and
/// a server session held open, until it is used or too old.
inline constexpr std::size_t PREPARED_SEARCH_RESERVE = 3;

/// How long one lookup may take from its start (the Return) to its outcome: the wait for a search still
/// being prepared, every exchange, every parse and the one retry all come out of it.
inline constexpr std::chrono::milliseconds LOOKUP_TIME_LIMIT{60'000};

/// The dictionary behind the window. Every member but now() and time_limit() runs on a thread of its own,
/// never on the UI thread, and should end soon after `stop` is requested (the window waits for it when it
/// closes).
class dictionary_service {
  public:
    using clock = std::chrono::steady_clock;

    /// A search made ready for one later lookup; what it holds is the service's business.
    class prepared {
      public:
        virtual ~prepared() = default;
    };

    virtual ~dictionary_service() = default;

    /// What a lookup hands the service besides the word: its bound in time, from the Return on, with its
    /// cancellation, and whom to tell once the word has gone out to the dictionary.
    struct lookup_call {
        const lookup_context& context;
        std::function<void()> posted;
    };

    /// Looks up a trimmed word, with `search` when the window has one ready (null otherwise). Throws
    /// on failure.
    virtual fetch_result look_up(const std::string& word, std::unique_ptr<prepared> search,
                                 std::stop_token stop) = 0;
    /// The lookup as the window runs it: within the call's context. By default look_up() with the
    /// context's cancellation; a service that can keep the deadline itself, and tell when its request
    /// went out, does better.
    virtual fetch_result look_up_within(const std::string& word, std::unique_ptr<prepared> search,
                                        const lookup_call& call) {
        return look_up(word, std::move(search), call.context.stop_token());
    }

    /// The bound of one lookup, LOOKUP_TIME_LIMIT unless a service (a test's) says otherwise.
    virtual std::chrono::milliseconds time_limit() const { return LOOKUP_TIME_LIMIT; }

    /// Whether prepare() makes anything; the window asks for none otherwise.
    virtual bool prepares_searches() const { return false; }
    /// Makes a search ready for the next lookup. Throws on failure, which the window keeps to itself.
    virtual std::unique_ptr<prepared> prepare(std::stop_token stop);

    /// How long a prepared search may wait for its lookup before it is dropped unused.
    virtual clock::duration max_age() const { return PREPARED_SEARCH_MAX_AGE; }

    /// The time the age of a prepared search is measured in; called on the UI thread.
    virtual clock::time_point now() const { return clock::now(); }
};

/// A service of one fetch function: no preparation, and a lookup that runs to its end even when asked
/// to stop.
std::unique_ptr<dictionary_service> service_of(fetch_function fetch);

}  // namespace uainflect

// What the lookup engine asks of the dictionary: lookups, and searches made ready ahead of the next one.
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

/// How long a ready search may wait for its lookup. Well inside the service's own session lifetime
/// (ASP.NET's default is 20 minutes) and long enough for the pause in which a learner reads one table
/// before typing the next word. Its connection may close sooner (servers close idle ones after 5 to
/// 120 s): the engine notices that by itself.
inline constexpr std::chrono::seconds READY_SEARCH_MAX_AGE{60};

/// How many searches the engine keeps ready or on their way. Making one takes three round trips (TCP,
/// TLS 1.3, the search page) from the moment a lookup's POST frees its place, and a lookup with a ready
/// search one, so in an unbroken run of Returns, each right after the previous table, two are still on
/// their way when the next word comes: a third is the one ready for it. Each is a connection and a
/// server session held open, until it is used, too old or closed by the server.
inline constexpr std::size_t SEARCH_RESERVE_SIZE = 3;

/// How long the reserve waits before it prepares again after a preparation failed (the service out of
/// reach, or answering with errors); each further failure in a row doubles it, up to the limit. Measured
/// in the service's clock; the first edit after it tries one search.
inline constexpr std::chrono::seconds PREPARATION_BACKOFF{5};
inline constexpr std::chrono::seconds PREPARATION_BACKOFF_LIMIT{60};

/// The dictionary behind the engine. Every member but now() and time_limit() runs on a thread of the
/// engine's, never on the UI thread, and should end soon after a stop is requested (the window waits
/// for it when it closes).
class dictionary_service {
  public:
    using clock = std::chrono::steady_clock;

    /// A search made ready for one later lookup; what it holds is the service's business.
    class ready_search {
      public:
        virtual ~ready_search() = default;
        /// Whether the search's connection is still open, so that its lookup sets nothing up again; a
        /// search whose connection the server has closed still serves, on a connection of its own.
        /// Called on the UI thread and on the preparing thread, never while a lookup uses the search;
        /// must not block.
        virtual bool is_connected() const { return true; }
    };

    /// What a lookup hands the service besides the word: its bound in time from the Return on, with its
    /// cancellation, and whom to tell (on the lookup's thread) once the word has gone out.
    struct lookup_call {
        const lookup_context& context;
        std::function<void()> posted;
    };

    virtual ~dictionary_service() = default;

    /// Looks up a trimmed word within the call's context, with `search` when the engine has one ready
    /// (null otherwise). Throws on failure.
    virtual fetch_result look_up(const std::string& word, std::unique_ptr<ready_search> search,
                                 const lookup_call& call) = 0;

    /// The bound of one lookup: LOOKUP_TIME_LIMIT unless the service was made with another.
    virtual std::chrono::milliseconds time_limit() const { return LOOKUP_TIME_LIMIT; }

    /// Whether prepare() makes anything; the engine asks for no search otherwise.
    virtual bool prepares_searches() const { return false; }
    /// Makes a search ready for a later lookup. Throws on failure, which the engine keeps to itself.
    virtual std::unique_ptr<ready_search> prepare(std::stop_token stop);

    /// How long a ready search may wait for its lookup before it is dropped unused.
    virtual clock::duration max_age() const { return READY_SEARCH_MAX_AGE; }

    /// The time the age of a search is measured in; called on the UI thread.
    virtual clock::time_point now() const { return clock::now(); }
};

/// A service of one fetch function: no preparation, and a lookup that runs to its end even when asked
/// to stop.
std::unique_ptr<dictionary_service> service_of(fetch_function fetch);

}  // namespace uainflect

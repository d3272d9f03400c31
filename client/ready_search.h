// A search made ready ahead of its lookup: the search page fetched, its form read, its connection kept
// open, so that the lookup itself costs only the postback's round trip.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "client/dictionary_client.h"
#include "client/lookup_context.h"

namespace uainflect {

/// The first half of a lookup, done before the word is known: a session of its own (libcurl handle,
/// empty cookie store, the connection the search page came over, left open), the hidden fields of
/// the page's form, and the parser process for the result page, started and waiting in its sandbox.
/// It serves one lookup at most; nothing of it reaches any other. Move-only; destroying it unused ends
/// its parser process and closes its connection.
class ready_search {
  public:
    ready_search(ready_search&&) noexcept;
    ready_search& operator=(ready_search&&) noexcept;
    ~ready_search();

    /// Whether the connection the search page came over is still open and idle, so that the lookup's
    /// postback can go out on it at once: false once the server has closed it (its FIN, a TLS
    /// close_notify, a reset, or any byte on the idle connection) or libcurl has, and for a search
    /// already used. Cheap and never blocks. May be called from another thread than the one that
    /// prepared the search, but never while a lookup runs on it. A closed connection leaves the search
    /// usable: its postback then opens a connection of its own.
    bool is_connected() const;

  private:
    struct state;
    explicit ready_search(std::unique_ptr<state> s);
    std::unique_ptr<state> state_;

    friend ready_search prepare_search(const service_endpoint& endpoint, std::stop_token stop);
    friend std::optional<std::vector<table_row>> fetch_inflection_table(const std::string& word,
                                                                        ready_search&& search,
                                                                        const lookup_context& context,
                                                                        const std::function<void()>& posted);
};

/// Fetches the search page at the endpoint and reads its form, as a lookup's first exchange does.
/// Throws fetch_error as fetch_inflection_table() does for that exchange.
ready_search prepare_search(const service_endpoint& endpoint, std::stop_token stop = {});

/// The lookup's second half with `search`: only the postback, with the search page's fields and cookies,
/// on the search's own connection while it is open and on a fresh one once the server has closed it
/// (the fields and cookies stay valid for the search's age). When the kept connection stays silent or
/// closes unanswered, the postback goes once more on a fresh connection (see post_raced()); every other
/// failure, a time-out above all, is the lookup's. A parser process that has ended while it waited is
/// replaced by a fresh one. The search is used up either way.
/// `context` and `posted` as for the lookup of dictionary_client.h.
std::optional<std::vector<table_row>> fetch_inflection_table(const std::string& word, ready_search&& search,
                                                             const lookup_context& context,
                                                             const std::function<void()>& posted = {});

}  // namespace uainflect

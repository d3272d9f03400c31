#include "ui/lookup/lookup_runner.h"

#include "client/fetch_error.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <list>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

namespace uainflect {

namespace {

using ready_search = dictionary_service::ready_search;
using steady = std::chrono::steady_clock;

/// Why a preparation made no search: the words, and whether the service could not be reached at all.
struct preparation_failure {
    std::string text;
    bool unreachable = false;
};

/// One place in the reserve: a search on its way (its preparing thread still works), then ready, or
/// failed, until a lookup takes it.
class search_in_flight {
  public:
    explicit search_in_flight(dictionary_service::clock::time_point when) : started(when) {}

    /// In the service's clock, for the age.
    const dictionary_service::clock::time_point started;

    /// Called once, by the preparing thread: the search, or null and what failed.
    void finish(std::unique_ptr<ready_search> made, preparation_failure failed = {}) {
        std::lock_guard lock{mutex_};
        kept_connection_ = made != nullptr && made->is_connected();
        search_ = std::move(made);
        failure_ = std::move(failed);
        ready_at_ = steady::now();
        done_ = true;
        done_changed_.notify_all();
    }
    /// Ended without a search; what failed.
    std::optional<preparation_failure> failure() const {
        std::lock_guard lock{mutex_};
        if (!done_ || search_ != nullptr) return std::nullopt;
        return failure_;
    }
    /// Ready, with its connection kept by the server after its page, and closed since: the server closes
    /// idle connections, and a search made now would be on an open one again at the next Return.
    bool was_closed_after_a_pause() const {
        std::lock_guard lock{mutex_};
        return search_ != nullptr && kept_connection_ && !search_->is_connected();
    }
    /// Set once the engine has counted this search's preparation for or against its back-off.
    bool counted = false;
    bool is_done() const {
        std::lock_guard lock{mutex_};
        return done_;
    }
    /// Ready, and its connection still open.
    bool is_ready() const {
        std::lock_guard lock{mutex_};
        return search_ != nullptr && search_->is_connected();
    }
    /// Still on its way, or ready: its fields and cookies outlive its connection.
    bool can_serve() const {
        std::lock_guard lock{mutex_};
        return !done_ || search_ != nullptr;
    }
    /// Ready, connected or not.
    bool is_made() const {
        std::lock_guard lock{mutex_};
        return search_ != nullptr;
    }
    /// When it became ready: the later, the more recently its connection carried a page.
    steady::time_point ready_at() const {
        std::lock_guard lock{mutex_};
        return ready_at_;
    }
    /// Waits for the preparation to end within the lookup's time; its search, null when it failed.
    /// Throws as the context does when the lookup's time runs out or it is cancelled first.
    std::unique_ptr<ready_search> take(const lookup_context& context) {
        std::unique_lock lock{mutex_};
        if (!done_changed_.wait_until(lock, context.stop_token(), context.deadline(),
                                      [this] { return done_; })) {
            lock.unlock();
            context.check();
        }
        return std::move(search_);
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable_any done_changed_;
    bool done_ = false;
    bool kept_connection_ = false;
    preparation_failure failure_;
    steady::time_point ready_at_;
    std::unique_ptr<ready_search> search_;
};

/// The lookup's work on its own thread: the answer, its rows shaped for the grid, and every failure of
/// either caught.
lookup_outcome look_up_and_shape(dictionary_service& service, const std::string& word,
                                 const std::shared_ptr<search_in_flight>& search,
                                 const dictionary_service::lookup_call& call) {
    lookup_outcome outcome;
    try {
        std::unique_ptr<ready_search> ready = search ? search->take(call.context) : nullptr;
        const fetch_result rows = service.look_up(word, std::move(ready), call);
        if (rows) {
            // A table was found: whatever it holds, the grid shows it in place of the previous one.
            outcome.rows.emplace();
            if (!rows->empty()) outcome.rows = shape_display_rows(*rows);
        }
    } catch (const std::exception& e) {
        outcome.failure = QString::fromStdString(e.what());
    } catch (...) {
        outcome.failure = QStringLiteral("不明なエラーです");
    }
    return outcome;
}

/// The shaping's one-time set-up (the glossing patterns compiled, ICU's case data loaded), done on a
/// thread of its own while the window waits for its first word, so that the first lookup does not pay it
/// between the answer and the grid.
void warm_up_shaping() {
    try {
        shape_display_rows({{"відмінок", "однина", "множина"}, {"називний", "вода", "води"}});
    } catch (...) {
        // The lookup would meet the same failure, and report it.
    }
}

}  // namespace

struct lookup_runner::impl {
    explicit impl(dictionary_service& s) : service(s) {}

    dictionary_service& service;
    bool stopped = false;
    bool preparing = false;

    // The running lookup: its thread and its cancellation. `serial` tells a lookup's ending from a later
    // one's, so that nothing of a lookup that was stopped reaches the window.
    std::jthread lookup;
    std::stop_source lookup_stop;
    bool running = false;
    bool cancelling = false;
    unsigned serial = 0;

    // The reserve, each search for one lookup only; and the preparing threads, kept until they have
    // ended so that none is joined while it still works.
    std::deque<std::shared_ptr<search_in_flight>> reserve;
    struct preparing_thread {
        std::shared_ptr<search_in_flight> search;
        std::jthread thread;
    };
    std::list<preparing_thread> preparing_threads;
    std::jthread warming;

    // The back-off of a preparation that keeps failing: how many times in a row it failed, when the
    // next may start (in the service's clock), and the last failure. A window without the network
    // asks for nothing until then, and one search at a time after.
    unsigned failures_in_a_row = 0;
    dictionary_service::clock::time_point retry_at{};
    dictionary_service::clock::time_point backoff_set_at{};
    preparation_failure last_failure;
    // Searches dropped since the last lookup because the server closed their connection after a pause:
    // one per place in the reserve at most, so that a server that drops idle connections quickly costs
    // one search page per place and pause, never one per key.
    std::size_t closed_replaced = 0;

    bool is_expired(const search_in_flight& search) const {
        return service.now() - search.started >= service.max_age();
    }

    bool is_backing_off() const { return failures_in_a_row > 0 && service.now() < retry_at; }

    /// Counts each ended preparation once, for or against the back-off.
    void count_preparations() {
        // Searches started before the back-off was last set failed in the same round: they add nothing.
        bool failed = false;
        for (const std::shared_ptr<search_in_flight>& s : reserve) {
            if (s->counted || !s->is_done()) continue;
            s->counted = true;
            if (std::optional<preparation_failure> why = s->failure()) {
                failed = failed || failures_in_a_row == 0 || s->started > backoff_set_at;
                last_failure = std::move(*why);
            } else {
                failures_in_a_row = 0;
            }
        }
        if (!failed) return;
        ++failures_in_a_row;
        backoff_set_at = service.now();
        const unsigned doublings = std::min(failures_in_a_row - 1, 8U);
        retry_at = service.now() + std::min<dictionary_service::clock::duration>(
                                       PREPARATION_BACKOFF * (1L << doublings), PREPARATION_BACKOFF_LIMIT);
    }

    /// Drops what no lookup can use any more: searches past their age, and failed ones. A search whose
    /// connection the server has closed still serves (its fields and cookies hold); with
    /// `replace_closed`, one that the server closed after a pause is dropped all the same, within the
    /// budget, so that the next Return finds an open connection again.
    void drop_unusable(bool replace_closed) {
        std::erase_if(reserve, [this, replace_closed](const std::shared_ptr<search_in_flight>& s) {
            if (is_expired(*s) || !s->can_serve()) return true;
            if (!replace_closed || closed_replaced >= SEARCH_RESERVE_SIZE || !s->was_closed_after_a_pause())
                return false;
            ++closed_replaced;
            return true;
        });
    }

    /// The one place that fills the reserve.
    void refill() {
        if (stopped || !preparing || !service.prepares_searches()) return;
        // Threads that have ended are joined now, which takes no time.
        preparing_threads.remove_if([](const preparing_thread& p) { return p.search->is_done(); });
        count_preparations();
        drop_unusable(true);
        std::size_t wanted = SEARCH_RESERVE_SIZE;
        if (failures_in_a_row > 0) {
            // While preparations fail, one tries at a time, once the back-off has passed.
            if (is_backing_off() || std::ranges::any_of(reserve, [](const auto& s) { return !s->is_done(); }))
                return;
            wanted = std::min(reserve.size() + 1, SEARCH_RESERVE_SIZE);
        }
        while (reserve.size() < wanted) {
            auto made = std::make_shared<search_in_flight>(service.now());
            reserve.push_back(made);
            preparing_threads.push_back({made, std::jthread([made, service = &service](std::stop_token stop) {
                                             std::unique_ptr<ready_search> search;
                                             preparation_failure failed;
                                             try {
                                                 search = service->prepare(stop);
                                             } catch (const fetch_error& e) {
                                                 failed = {e.what(), e.kind() == failure_kind::network ||
                                                                         e.kind() == failure_kind::timed_out};
                                             } catch (const std::exception& e) {
                                                 failed.text = e.what();
                                             } catch (...) {
                                             }
                                             // A failed preparation stays silent: the lookup makes its
                                             // own search then, or, while the service is out of reach,
                                             // says so at once.
                                             made->finish(std::move(search), std::move(failed));
                                         })});
        }
    }

    /// Takes a search out of the reserve for one lookup: a ready one, connected before closed, and among
    /// those the one that became ready last, whose connection the server is the least likely to have
    /// closed as idle; otherwise the one that has been on its way longest; null when there is none.
    std::shared_ptr<search_in_flight> take_search() {
        drop_unusable(false);
        auto rank = [](const search_in_flight& s) { return std::pair{s.is_ready(), s.ready_at()}; };
        auto pick = reserve.end();
        for (auto it = reserve.begin(); it != reserve.end(); ++it)
            if ((*it)->is_made() && (pick == reserve.end() || rank(**it) > rank(**pick))) pick = it;
        if (pick == reserve.end())
            pick = std::ranges::find_if(reserve, [](const auto& s) { return !s->is_done(); });
        if (pick == reserve.end()) return nullptr;
        std::shared_ptr<search_in_flight> search = std::move(*pick);
        reserve.erase(pick);
        return search;
    }

    /// The failure of a lookup that would find the service out of reach, as the preparations just did:
    /// it ends at once instead of waiting out a connection's time-out.
    std::optional<std::string> known_unreachable() {
        count_preparations();
        if (!is_backing_off() || !last_failure.unreachable) return std::nullopt;
        return "辞書のサーバーにつながりません。ネットワークを確かめてから、もう一度お試しください（直前の試"
               "み: " +
               last_failure.text + "）";
    }
};

lookup_runner::lookup_runner(dictionary_service& service, QObject* parent)
    : QObject(parent), impl_(std::make_unique<impl>(service)) {}

lookup_runner::~lookup_runner() {
    stop();
}

bool lookup_runner::is_running() const {
    return impl_->running;
}

bool lookup_runner::run(const std::string& word) {
    impl& self = *impl_;
    if (self.running || self.stopped) return false;
    // The deadline starts now, before the wait for a search still in flight.
    self.lookup_stop = std::stop_source{};
    const lookup_context context{self.service.time_limit(), self.lookup_stop.get_token()};
    // A search goes to this lookup and to no other.
    std::shared_ptr<search_in_flight> search = self.take_search();
    std::optional<std::string> unreachable = search ? std::nullopt : self.known_unreachable();
    self.closed_replaced = 0;

    self.running = true;
    self.cancelling = false;
    const unsigned serial = ++self.serial;
    const QPointer<lookup_runner> owner{this};
    // Once the word is on its way, the reserve fills up again while the answer comes.
    auto posted = [owner] {
        QMetaObject::invokeMethod(
            owner.data(),
            [owner] {
                if (owner) owner->impl_->refill();
            },
            Qt::QueuedConnection);
    };
    if (self.lookup.joinable()) self.lookup.join();
    self.lookup = std::jthread([owner, serial, word, context, search = std::move(search),
                                unreachable = std::move(unreachable), posted = std::move(posted),
                                service = &self.service] {
        lookup_outcome outcome;
        if (unreachable)
            outcome.failure = QString::fromStdString(*unreachable);
        else
            outcome = look_up_and_shape(*service, word, search, {context, posted});
        QMetaObject::invokeMethod(
            owner.data(),
            [owner, serial, outcome = std::move(outcome)]() mutable {
                if (!owner) return;
                impl& self = *owner->impl_;
                if (self.stopped || serial != self.serial || !self.running) return;
                self.running = false;
                // A lookup that failed before its word went out has not refilled the reserve yet.
                self.refill();
                if (self.cancelling)
                    outcome =
                        lookup_outcome{.rows = std::nullopt, .failure = std::nullopt, .cancelled = true};
                emit owner->finished(outcome);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void lookup_runner::start_preparing() {
    if (!impl_->preparing && !impl_->stopped) impl_->warming = std::jthread(warm_up_shaping);
    impl_->preparing = true;
    impl_->refill();
}

void lookup_runner::word_edited() {
    impl_->refill();
}

void lookup_runner::cancel() {
    impl& self = *impl_;
    if (!self.running) return;
    self.cancelling = true;
    self.lookup_stop.request_stop();
}

void lookup_runner::stop() {
    impl& self = *impl_;
    self.stopped = true;
    self.running = false;
    self.lookup_stop.request_stop();
    for (impl::preparing_thread& p : self.preparing_threads) p.thread.request_stop();
    if (self.lookup.joinable()) self.lookup.join();
    if (self.warming.joinable()) self.warming.join();
    self.preparing_threads.clear();
    self.reserve.clear();
}

}  // namespace uainflect

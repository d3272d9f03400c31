#include "ui/lookup/lookup_runner.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

namespace uainflect {

namespace {

using ready_search = dictionary_service::ready_search;
using steady = std::chrono::steady_clock;

/// One place in the reserve: a search on its way (its preparing thread still works), then ready, or
/// failed, until a lookup takes it.
class search_in_flight {
  public:
    explicit search_in_flight(dictionary_service::clock::time_point when) : started(when) {}

    /// In the service's clock, for the age.
    const dictionary_service::clock::time_point started;

    /// Called once, by the preparing thread; null when the preparation failed.
    void finish(std::unique_ptr<ready_search> made) {
        std::lock_guard lock{mutex_};
        search_ = std::move(made);
        ready_at_ = steady::now();
        done_ = true;
        done_changed_.notify_all();
    }
    bool is_done() const {
        std::lock_guard lock{mutex_};
        return done_;
    }
    /// Ready, and its connection still open.
    bool is_ready() const {
        std::lock_guard lock{mutex_};
        return search_ != nullptr && search_->is_connected();
    }
    /// Still on its way, or ready and still connected.
    bool can_serve() const {
        std::lock_guard lock{mutex_};
        return !done_ || (search_ != nullptr && search_->is_connected());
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

    bool is_expired(const search_in_flight& search) const {
        return service.now() - search.started >= service.max_age();
    }

    /// Drops what no lookup can use any more: searches past their age, failed, or whose connection the
    /// server has closed (a lookup on it would connect and shake hands again, two more round trips).
    void drop_unusable() {
        std::erase_if(reserve, [this](const std::shared_ptr<search_in_flight>& s) {
            return is_expired(*s) || !s->can_serve();
        });
    }

    /// The one place that fills the reserve.
    void refill() {
        if (stopped || !preparing || !service.prepares_searches()) return;
        // Threads that have ended are joined now, which takes no time.
        preparing_threads.remove_if([](const preparing_thread& p) { return p.search->is_done(); });
        drop_unusable();
        while (reserve.size() < SEARCH_RESERVE_SIZE) {
            auto made = std::make_shared<search_in_flight>(service.now());
            reserve.push_back(made);
            preparing_threads.push_back({made, std::jthread([made, service = &service](std::stop_token stop) {
                                             std::unique_ptr<ready_search> search;
                                             try {
                                                 search = service->prepare(stop);
                                             } catch (...) {
                                                 // A failed preparation stays silent: the lookup makes
                                                 // its own search then.
                                             }
                                             made->finish(std::move(search));
                                         })});
        }
    }

    /// Takes a search out of the reserve for one lookup: the ready one that became ready last, whose
    /// connection the server is the least likely to have closed as idle; otherwise the one that has been
    /// on its way longest; null when there is none.
    std::shared_ptr<search_in_flight> take_search() {
        drop_unusable();
        auto pick = reserve.end();
        for (auto it = reserve.begin(); it != reserve.end(); ++it)
            if ((*it)->is_ready() && (pick == reserve.end() || (*it)->ready_at() > (*pick)->ready_at()))
                pick = it;
        if (pick == reserve.end())
            pick = std::ranges::find_if(reserve, [](const auto& s) { return !s->is_done(); });
        if (pick == reserve.end()) return nullptr;
        std::shared_ptr<search_in_flight> search = std::move(*pick);
        reserve.erase(pick);
        return search;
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
                                posted = std::move(posted), service = &self.service] {
        lookup_outcome outcome = look_up_and_shape(*service, word, search, {context, posted});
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
    self.preparing_threads.clear();
    self.reserve.clear();
}

}  // namespace uainflect

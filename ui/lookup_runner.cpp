#include "ui/lookup_runner.h"

#include <QEventLoop>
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

using prepared = dictionary_service::prepared;

/// A search being prepared on a thread of its own, and then its outcome until a lookup takes it.
class preparation {
  public:
    explicit preparation(dictionary_service::clock::time_point when) : started(when) {}

    const dictionary_service::clock::time_point started;

    void finish(std::unique_ptr<prepared> made) {
        std::lock_guard lock{mutex_};
        search_ = std::move(made);
        done_ = true;
        done_changed_.notify_all();
    }
    bool is_done() const {
        std::lock_guard lock{mutex_};
        return done_;
    }
    bool has_search() const {
        std::lock_guard lock{mutex_};
        return search_ != nullptr;
    }
    /// Waits for the preparation to end within the lookup's time; its search, null when it failed.
    /// Throws as the context does when the lookup's time runs out or it is cancelled first.
    std::unique_ptr<prepared> take(const lookup_context& context) {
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
    std::unique_ptr<prepared> search_;
};

/// How one lookup ended, carried from its thread to the UI thread.
struct ending {
    bool failed = false;
    QString failure;
    fetch_result rows;
};

}  // namespace

struct lookup_runner::impl {
    explicit impl(dictionary_service& s) : service(s) {}

    dictionary_service& service;
    bool stopped = false;

    // The running lookup: its thread and its cancellation. `serial` tells a lookup's ending from a later
    // one's, so that nothing of a lookup that was stopped reaches the window.
    std::jthread lookup;
    std::stop_source lookup_stop;
    bool running = false;
    bool cancelling = false;
    unsigned serial = 0;

    // The reserve: searches prepared (or being prepared) for the next lookups, oldest first, each for one
    // lookup only; the threads of preparations, kept until they have ended so that none is joined while
    // it still works.
    std::deque<std::shared_ptr<preparation>> reserve;
    struct preparer {
        std::shared_ptr<preparation> made;
        std::jthread thread;
    };
    std::list<preparer> preparers;

    bool is_expired(const preparation& search) const {
        return service.now() - search.started >= service.max_age();
    }
    /// Drops what no lookup can use any more: searches past their age and preparations that failed.
    void drop_unusable() {
        std::erase_if(reserve, [this](const std::shared_ptr<preparation>& p) {
            return is_expired(*p) || (p->is_done() && !p->has_search());
        });
    }
    /// Takes a search out of the reserve for one lookup: a ready one if there is one, otherwise the one
    /// that has been on its way longest; null when there is none.
    std::shared_ptr<preparation> take_search() {
        drop_unusable();
        auto pick = std::ranges::find_if(reserve, [](const auto& p) { return p->has_search(); });
        if (pick == reserve.end()) pick = reserve.begin();
        if (pick == reserve.end()) return nullptr;
        std::shared_ptr<preparation> search = std::move(*pick);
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
    // The deadline starts now, before the wait for a search still on its way.
    self.lookup_stop = std::stop_source{};
    const lookup_context context{self.service.time_limit(), self.lookup_stop.get_token()};

    // A prepared search goes to this lookup and to no other; those past their age are dropped unused.
    std::shared_ptr<preparation> search = self.take_search();

    self.running = true;
    self.cancelling = false;
    const unsigned serial = ++self.serial;
    const QPointer<lookup_runner> owner{this};
    const auto posted = [owner] {
        // The reserve is filled up on the UI thread as soon as this lookup's word is on its way: its
        // replacement is then made while this answer comes.
        QMetaObject::invokeMethod(
            owner.data(),
            [owner] {
                if (owner) owner->prepare_next();
            },
            Qt::QueuedConnection);
    };
    if (self.lookup.joinable()) self.lookup.join();
    self.lookup = std::jthread([this, owner, serial, word, context, search = std::move(search), posted] {
        ending end;
        try {
            std::unique_ptr<prepared> ready = search ? search->take(context) : nullptr;
            end.rows = impl_->service.look_up_within(word, std::move(ready), {context, posted});
        } catch (const std::exception& e) {
            end.failed = true;
            end.failure = QString::fromStdString(e.what());
        } catch (...) {
            end.failed = true;
        }
        QMetaObject::invokeMethod(
            owner.data(),
            [owner, serial, end = std::move(end)] {
                if (!owner) return;
                impl& self = *owner->impl_;
                if (self.stopped || serial != self.serial || !self.running) return;
                self.running = false;
                if (self.cancelling)
                    emit owner->cancelled();
                else if (end.failed)
                    emit owner->failed(end.failure);
                else
                    emit owner->succeeded(end.rows);
                // A handler may have started the next lookup.
                if (owner && !owner->impl_->running) emit owner->idle();
            },
            Qt::QueuedConnection);
    });
    return true;
}

void lookup_runner::prepare_next() {
    impl& self = *impl_;
    if (self.stopped || !self.service.prepares_searches()) return;
    // Threads of preparations that have ended are joined now, which takes no time.
    self.preparers.remove_if([](const impl::preparer& p) { return p.made->is_done(); });
    self.drop_unusable();
    while (self.reserve.size() < PREPARED_SEARCH_RESERVE) {
        auto made = std::make_shared<preparation>(self.service.now());
        self.reserve.push_back(made);
        self.preparers.push_back({made, std::jthread([made, service = &self.service](std::stop_token stop) {
                                      std::unique_ptr<prepared> search;
                                      try {
                                          search = service->prepare(stop);
                                      } catch (...) {
                                          // A failed preparation stays silent: the lookup makes its
                                          // own search then.
                                      }
                                      made->finish(std::move(search));
                                  })});
    }
}

void lookup_runner::cancel() {
    impl& self = *impl_;
    if (!self.running) return;
    self.cancelling = true;
    self.lookup_stop.request_stop();
}

void lookup_runner::stop() {
    impl& self = *impl_;
    const bool was_running = self.running;
    self.stopped = true;
    self.running = false;
    self.lookup_stop.request_stop();
    for (impl::preparer& p : self.preparers) p.thread.request_stop();
    if (self.lookup.joinable()) self.lookup.join();
    self.preparers.clear();
    self.reserve.clear();
    if (was_running) emit idle();
}

void lookup_runner::wait() {
    if (!impl_->running) return;
    QEventLoop loop;
    connect(this, &lookup_runner::idle, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace uainflect

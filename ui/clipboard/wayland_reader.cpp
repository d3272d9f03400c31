#include "ui/clipboard/wayland_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ext-data-control-v1-client-protocol.h"
#include "ui/clipboard/toolkit_reader.h"
#include "ui/clipboard/wake_pipe.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace uainflect {

namespace {

using clock = std::chrono::steady_clock;

/// The two data-control protocols have the same requests and events; only their interfaces differ.
struct protocol_ops {
    const char* global;
    const wl_interface* manager_interface;
    wl_proxy* (*get_data_device)(wl_proxy* manager, wl_seat* seat);
    void (*destroy_manager)(wl_proxy* manager);
    void (*destroy_device)(wl_proxy* device);
    void (*receive)(wl_proxy* offer, const char* mime_type, int fd);
    void (*destroy_offer)(wl_proxy* offer);
};

template <typename T>
T* as(wl_proxy* p) {
    return reinterpret_cast<T*>(p);
}

const protocol_ops EXT_OPS = {
    "ext_data_control_manager_v1",
    &ext_data_control_manager_v1_interface,
    [](wl_proxy* m, wl_seat* seat) {
        return reinterpret_cast<wl_proxy*>(
            ext_data_control_manager_v1_get_data_device(as<ext_data_control_manager_v1>(m), seat));
    },
    [](wl_proxy* m) { ext_data_control_manager_v1_destroy(as<ext_data_control_manager_v1>(m)); },
    [](wl_proxy* d) { ext_data_control_device_v1_destroy(as<ext_data_control_device_v1>(d)); },
    [](wl_proxy* o, const char* mime, int fd) {
        ext_data_control_offer_v1_receive(as<ext_data_control_offer_v1>(o), mime, fd);
    },
    [](wl_proxy* o) { ext_data_control_offer_v1_destroy(as<ext_data_control_offer_v1>(o)); },
};

const protocol_ops WLR_OPS = {
    "zwlr_data_control_manager_v1",
    &zwlr_data_control_manager_v1_interface,
    [](wl_proxy* m, wl_seat* seat) {
        return reinterpret_cast<wl_proxy*>(
            zwlr_data_control_manager_v1_get_data_device(as<zwlr_data_control_manager_v1>(m), seat));
    },
    [](wl_proxy* m) { zwlr_data_control_manager_v1_destroy(as<zwlr_data_control_manager_v1>(m)); },
    [](wl_proxy* d) { zwlr_data_control_device_v1_destroy(as<zwlr_data_control_device_v1>(d)); },
    [](wl_proxy* o, const char* mime, int fd) {
        zwlr_data_control_offer_v1_receive(as<zwlr_data_control_offer_v1>(o), mime, fd);
    },
    [](wl_proxy* o) { zwlr_data_control_offer_v1_destroy(as<zwlr_data_control_offer_v1>(o)); },
};

// The events of both protocols' device and offer, in their order; the arguments are the same proxies.
struct device_listener {
    void (*data_offer)(void* data, wl_proxy* device, wl_proxy* offer);
    void (*selection)(void* data, wl_proxy* device, wl_proxy* offer);
    void (*finished)(void* data, wl_proxy* device);
    void (*primary_selection)(void* data, wl_proxy* device, wl_proxy* offer);
};
struct offer_listener {
    void (*offer)(void* data, wl_proxy* offer, const char* mime_type);
};

/// The text formats worth reading, best first.
constexpr std::array<const char*, 5> TEXT_TYPES = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain",
                                                   "TEXT", "STRING"};
/// The most MIME types of one offer kept for the window's confirmation of its own copies; the mark of
/// concealed content and the text formats are noted among any number.
constexpr std::size_t MAX_KEPT_TYPES = 256;

struct display_closer {
    void operator()(wl_display* d) const { wl_display_disconnect(d); }
};

clipboard_offer unreadable() {
    clipboard_offer offer;
    offer.what = clipboard_offer::kind::unreadable;
    return offer;
}

}  // namespace

/// Everything of the connection; after open() only the reader thread touches the Wayland objects.
struct wayland_reader::session {
    struct offer_state {
        wl_proxy* proxy = nullptr;
        std::vector<std::string> types;
        bool concealed = false;
        bool own_copy = false;
        int best_text = -1;  // index into TEXT_TYPES
    };

    std::unique_ptr<wl_display, display_closer> display;
    const protocol_ops* ops = nullptr;
    wl_proxy* manager = nullptr;
    wl_seat* seat = nullptr;
    wl_proxy* device = nullptr;
    uint32_t manager_name = 0;
    const protocol_ops* found_ops = nullptr;
    // Offers introduced and not yet replaced, the selection's among them; owned here.
    std::vector<offer_state*> offers;
    offer_state* current = nullptr;
    std::uint64_t selection_serial = 0;
    bool finished = false;

    wayland_reader* front = nullptr;
    std::thread thread;
    wake_pipe wake;
    std::atomic<bool> quit{false};
    std::atomic<bool> reading{false};
    std::atomic<bool> read_due{false};

    ~session() {
        if (thread.joinable()) {
            quit = true;
            wake.wake();
            thread.join();
        }
        tear_down();
    }

    /// Destroys every object of the connection and the connection itself.
    void tear_down() {
        for (offer_state* offer : offers) {
            ops->destroy_offer(offer->proxy);
            delete offer;
        }
        offers.clear();
        current = nullptr;
        if (device != nullptr) ops->destroy_device(device);
        if (manager != nullptr) ops->destroy_manager(manager);
        if (seat != nullptr) wl_seat_destroy(seat);
        device = manager = nullptr;
        seat = nullptr;
        if (display) wl_display_flush(display.get());
        display.reset();
        found_ops = nullptr;
        finished = false;
    }

    void drop(offer_state* offer) {
        if (offer == nullptr) return;
        offers.erase(std::remove(offers.begin(), offers.end(), offer), offers.end());
        ops->destroy_offer(offer->proxy);
        delete offer;
    }

    // -- events ---------------------------------------------------------------------------------

    static void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                          uint32_t version) {
        auto* s = static_cast<session*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && s->seat == nullptr) {
            s->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (std::strcmp(interface, EXT_OPS.global) == 0) {
            // The newer protocol wins over the wlroots one when a compositor offers both.
            s->found_ops = &EXT_OPS;
            s->manager_name = name;
        } else if (std::strcmp(interface, WLR_OPS.global) == 0 && s->found_ops != &EXT_OPS) {
            s->found_ops = &WLR_OPS;
            s->manager_name = name;
        }
        (void)version;
    }
    static void on_global_remove(void*, wl_registry*, uint32_t) {}

    static void on_offer_type(void* data, wl_proxy*, const char* mime_type) {
        auto* offer = static_cast<offer_state*>(data);
        if (std::strcmp(mime_type, CONCEALED_MARK) == 0) offer->concealed = true;
        if (std::strcmp(mime_type, OWN_COPY_MARK) == 0) offer->own_copy = true;
        for (int i = 0; i < static_cast<int>(TEXT_TYPES.size()); ++i)
            if (std::strcmp(mime_type, TEXT_TYPES[static_cast<std::size_t>(i)]) == 0 &&
                (offer->best_text < 0 || i < offer->best_text))
                offer->best_text = i;
        if (offer->types.size() < MAX_KEPT_TYPES) offer->types.emplace_back(mime_type);
    }

    static void on_data_offer(void* data, wl_proxy*, wl_proxy* proxy) {
        static const offer_listener LISTENER = {&session::on_offer_type};
        auto* offer = new offer_state{proxy, {}};
        static_cast<session*>(data)->offers.push_back(offer);
        wl_proxy_add_listener(
            proxy, reinterpret_cast<void (**)(void)>(const_cast<offer_listener*>(&LISTENER)), offer);
    }

    static void on_selection(void* data, wl_proxy*, wl_proxy* proxy) {
        auto* s = static_cast<session*>(data);
        s->drop(std::exchange(s->current, nullptr));
        if (proxy != nullptr) s->current = static_cast<offer_state*>(wl_proxy_get_user_data(proxy));
        ++s->selection_serial;
        QStringList types;
        if (s->current != nullptr)
            for (const std::string& type : s->current->types) types << QString::fromStdString(type);
        if (s->front != nullptr) emit s->front->selection_types(types);
        s->read_due = true;
    }

    static void on_primary_selection(void* data, wl_proxy*, wl_proxy* proxy) {
        // Bound at version 1 no primary selection is sent; an offer for it is not kept.
        if (proxy == nullptr) return;
        auto* offer = static_cast<offer_state*>(wl_proxy_get_user_data(proxy));
        static_cast<session*>(data)->drop(offer);
    }

    static void on_finished(void* data, wl_proxy*) { static_cast<session*>(data)->finished = true; }

    // -- the connection ---------------------------------------------------------------------------

    enum class turn { event, ready, timed_out, lost };

    /// One turn of the connection: dispatches what is queued, then waits (until `deadline`, or without
    /// end) for the connection's next events, for `other` to become readable (when not -1) or for a
    /// wake-up, and reads the events that came. `ready` when `other` or a wake-up ended the wait.
    turn step(clock::time_point deadline, int other, bool without_end = false) {
        wl_display* d = display.get();
        if (wl_display_dispatch_pending(d) < 0) return turn::lost;
        while (wl_display_prepare_read(d) != 0)
            if (wl_display_dispatch_pending(d) < 0) return turn::lost;
        // A full socket (EAGAIN) is flushed on a later turn; any other failure is a lost connection.
        if (wl_display_flush(d) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(d);
            return turn::lost;
        }
        int timeout = -1;
        if (!without_end) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            if (left <= 0) {
                wl_display_cancel_read(d);
                return turn::timed_out;
            }
            timeout = static_cast<int>(left);
        }
        std::array<pollfd, 3> fds = {pollfd{wl_display_get_fd(d), POLLIN, 0},
                                     pollfd{wake.read_end(), POLLIN, 0}, pollfd{other, POLLIN, 0}};
        const int ready = ::poll(fds.data(), other >= 0 ? 3 : 2, timeout);
        if (ready < 0 && errno != EINTR) {
            wl_display_cancel_read(d);
            return turn::lost;
        }
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            if (wl_display_read_events(d) < 0) return turn::lost;
            if (wl_display_dispatch_pending(d) < 0) return turn::lost;
        } else {
            wl_display_cancel_read(d);
        }
        if ((fds[1].revents & POLLIN) != 0) wake.drain();
        if (ready == 0) return turn::timed_out;
        return (fds[1].revents & POLLIN) != 0 || (other >= 0 && fds[2].revents != 0) ? turn::ready
                                                                                     : turn::event;
    }

    bool roundtrip(clock::time_point deadline) {
        bool done = false;
        static const wl_callback_listener LISTENER = {[](void* data, wl_callback* callback, uint32_t) {
            *static_cast<bool*>(data) = true;
            wl_callback_destroy(callback);
        }};
        wl_callback* callback = wl_display_sync(display.get());
        wl_callback_add_listener(callback, &LISTENER, &done);
        // On a timeout the callback is left to the connection, which is then closed.
        while (!done) {
            const turn t = step(deadline, -1);
            if (t == turn::lost || t == turn::timed_out) return false;
        }
        return true;
    }

    bool connect() {
        display.reset(wl_display_connect(nullptr));
        if (!display) return false;
        const clock::time_point deadline = clock::now() + std::chrono::seconds(1);
        wl_registry* registry = wl_display_get_registry(display.get());
        static const wl_registry_listener LISTENER = {&session::on_global, &session::on_global_remove};
        wl_registry_add_listener(registry, &LISTENER, this);
        const bool listed = roundtrip(deadline);
        if (listed && found_ops != nullptr && seat != nullptr) {
            ops = found_ops;
            manager =
                static_cast<wl_proxy*>(wl_registry_bind(registry, manager_name, ops->manager_interface, 1));
            device = ops->get_data_device(manager, seat);
            static const device_listener DEVICE = {&session::on_data_offer, &session::on_selection,
                                                   &session::on_finished, &session::on_primary_selection};
            wl_proxy_add_listener(
                device, reinterpret_cast<void (**)(void)>(const_cast<device_listener*>(&DEVICE)), this);
        }
        wl_registry_destroy(registry);
        // The first selection event arrives in answer to the device; wait for it here, so that the
        // state is whole before reading starts.
        return device != nullptr && roundtrip(deadline);
    }

    // -- reading ----------------------------------------------------------------------------------

    enum class read_end { done, superseded, lost };

    /// Reads the current selection's text into `offer`. The connection's events are taken all the
    /// while: a new selection meanwhile ends the read as superseded (the new one is read next).
    read_end read_current(clipboard_offer& offer) {
        offer = {};
        if (current == nullptr) return read_end::done;
        if (current->own_copy) {
            offer = own_copy_offer();
            return read_end::done;
        }
        if (current->best_text < 0) return read_end::done;
        const char* text_type = TEXT_TYPES[static_cast<std::size_t>(current->best_text)];
        const bool concealed = current->concealed;
        const std::uint64_t serial = selection_serial;

        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            offer = unreadable();
            return read_end::done;
        }
        fd_owner in(fds[0]);
        // Only our end waits in the poll; the owner's end stays blocking, as owners expect it.
        if (::fcntl(in.get(), F_SETFL, O_NONBLOCK) != 0) {
            ::close(fds[1]);
            offer = unreadable();
            return read_end::done;
        }
        {
            fd_owner out(fds[1]);
            ops->receive(current->proxy, text_type, out.get());
            // The request carries a duplicate of the descriptor; ours closes now, so that the
            // owner's close is the end of the text.
            if (wl_display_flush(display.get()) < 0 && errno != EAGAIN) return read_end::lost;
        }
        QByteArray bytes;
        const clock::time_point deadline = clock::now() + std::chrono::milliseconds(READ_BUDGET_MS);
        std::array<char, 65536> buffer{};
        for (;;) {
            // Whatever the pipe holds is read before the next wait.
            for (;;) {
                const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
                if (got < 0 && errno == EINTR) continue;
                if (got < 0 && errno == EAGAIN) break;
                if (got < 0) {
                    offer = unreadable();
                    return read_end::done;
                }
                if (got == 0) {
                    offer = offer_from_utf8(bytes, concealed, false);
                    return read_end::done;
                }
                bytes.append(buffer.data(), got);
                if (static_cast<std::size_t>(bytes.size()) > MAX_CLIPBOARD_BYTES) {
                    offer = offer_from_utf8({}, false, true);
                    return read_end::done;
                }
            }
            switch (step(deadline, in.get())) {
                case turn::lost:
                    return read_end::lost;
                case turn::timed_out:
                    // A stalled owner is given up at its deadline; the watch goes on.
                    offer = unreadable();
                    return read_end::done;
                case turn::event:
                case turn::ready:
                    break;
            }
            if (quit) return read_end::superseded;
            if (selection_serial != serial || finished) return read_end::superseded;
        }
    }

    /// Follows the selection until the reader closes (true) or the connection is lost (false).
    bool follow() {
        while (!quit) {
            if (finished) return false;
            if (reading && read_due.exchange(false)) {
                clipboard_offer offer;
                switch (read_current(offer)) {
                    case read_end::done:
                        emit front->offered(offer);
                        break;
                    case read_end::superseded:
                        break;  // the newer selection has set read_due again
                    case read_end::lost:
                        return false;
                }
                continue;
            }
            if (step({}, -1, true) == turn::lost) return false;
        }
        return true;
    }

    void run() {
        for (int reconnects = 0;; ++reconnects) {
            if (follow()) return;
            tear_down();
            // A compositor that drops the connection again and again is not given more chances.
            if (reconnects >= MAX_RECONNECTS || !connect()) {
                tear_down();
                QMetaObject::invokeMethod(
                    front, [f = front] { f->on_given_up(); }, Qt::QueuedConnection);
                return;
            }
            read_due = true;
            QMetaObject::invokeMethod(
                front, [f = front] { f->on_reconnected(); }, Qt::QueuedConnection);
        }
    }
};

wayland_reader::wayland_reader(std::unique_ptr<session> s) : session_(std::move(s)) {}

wayland_reader::~wayland_reader() = default;

std::unique_ptr<wayland_reader> wayland_reader::open() {
    auto s = std::make_unique<session>();
    if (!s->wake.open() || !s->connect()) return nullptr;
    session* raw = s.get();
    std::unique_ptr<wayland_reader> reader(new wayland_reader(std::move(s)));
    // Read here, before the thread may connect again.
    reader->protocol_ = QString::fromLatin1(raw->ops->global);
    raw->front = reader.get();
    raw->thread = std::thread([raw] { raw->run(); });
    return reader;
}

void wayland_reader::set_reading(bool on) {
    reading_ = on;
    if (fallback_) {
        fallback_->set_reading(on);
        return;
    }
    session_->reading = on;
    if (on) {
        session_->read_due = true;
        session_->wake.wake();
    }
}

QString wayland_reader::name() const {
    return fallback_ ? fallback_->name() : protocol_;
}

void wayland_reader::on_reconnected() {
    state_ = health::reconnected;
    emit health_changed();
}

void wayland_reader::on_given_up() {
    fallback_ = std::make_unique<toolkit_reader>();
    connect(fallback_.get(), &clipboard_reader::offered, this, &clipboard_reader::offered);
    fallback_->set_reading(reading_);
    state_ = health::fallen_back;
    emit health_changed();
}

}  // namespace uainflect

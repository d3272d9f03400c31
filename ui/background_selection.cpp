/*
 * Opens a Wayland connection apart from Qt's own, binds a seat and a data-control manager, and
 * follows the seat's selection on a reader thread. The handlers in session collect an offer's MIME
 * types, make it current and set read_due; run() then fetches the text through a pipe and emits
 * the result. The calling thread steers the reader only through atomic flags and a wake-up pipe.
 * open() must finish connect(), create that pipe and set front before it starts the thread, and
 * the session's destructor joins the thread before it destroys a proxy.
 */
#include "ui/background_selection.h"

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
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace uainflect {

namespace {

using clock = std::chrono::steady_clock;

/// The two data-control protocols have the same requests and events; only their interfaces differ.
struct protocol_ops {
    // The name the registry announces; on_global compares against it and protocol_name() returns
    // it.
    const char* global;
    const wl_interface* manager_interface;
    wl_proxy* (*get_data_device)(wl_proxy* manager, wl_seat* seat);
    void (*destroy_manager)(wl_proxy* manager);
    void (*destroy_device)(wl_proxy* device);
    void (*receive)(wl_proxy* offer, const char* mime_type, int fd);
    void (*destroy_offer)(wl_proxy* offer);
};

// On the client side every Wayland object is a wl_proxy, and the generated types are only opaque
// names for it, so the cast changes the type and not the object.
template <typename T>
T* as(wl_proxy* p) {
    return reinterpret_cast<T*>(p);
}

// The entries are matched to protocol_ops by position. The three destroy functions share one
// signature, so swapping two of them would still compile.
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
    // libwayland picks a handler by the event's number, so the position of each pointer is what
    // counts; a reordered member would receive another event's arguments.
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

// Sole owner of a file descriptor, with -1 for none. Moving leaves -1 behind, so a descriptor is
// closed once.
class fd_owner {
  public:
    explicit fd_owner(int fd = -1) : fd_(fd) {}
    fd_owner(fd_owner&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    fd_owner& operator=(fd_owner&& other) noexcept {
        // The source is emptied before reset() runs, so a self-move keeps its descriptor: with fd_
        // = 7, exchange leaves -1, reset() closes nothing and stores 7 again.
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    fd_owner(const fd_owner&) = delete;
    fd_owner& operator=(const fd_owner&) = delete;
    ~fd_owner() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

struct display_closer {
    void operator()(wl_display* d) const { wl_display_disconnect(d); }
};

}  // namespace

/// Everything of the connection; after open() only the reader thread touches the Wayland objects.
struct background_selection::session {
    // Made in on_data_offer and attached to its proxy as user data, which is how the later events
    // find it again.
    struct offer_state {
        wl_proxy* proxy = nullptr;
        std::vector<std::string> types;
    };

    // Declared first and so destroyed last; the destructor's body has released the proxies by the
    // time the connection closes.
    std::unique_ptr<wl_display, display_closer> display;
    const protocol_ops* ops = nullptr;
    wl_proxy* manager = nullptr;
    wl_seat* seat = nullptr;
    wl_proxy* device = nullptr;
    uint32_t manager_name = 0;
    // The choice so far while globals are still arriving; connect() copies it to ops once the list
    // is complete.
    const protocol_ops* found_ops = nullptr;
    offer_state* current = nullptr;  // the selection's offer, owned here
    bool finished = false;

    // Not owned. It is null during connect(), so the first selection is stored without emitting a
    // signal.
    background_selection* front = nullptr;
    std::thread thread;
    fd_owner wake_read, wake_write;
    // These three flags are shared between the threads; the reader looks at them again after each
    // wake-up.
    std::atomic<bool> quit{false};
    std::atomic<bool> reading{false};
    std::atomic<bool> read_due{false};

    ~session() {
        // Not joinable when open() gave up before starting the thread; then there may be no pipe
        // to write to either.
        if (thread.joinable()) {
            // Set before the wake-up, so that a reader that sees the byte also sees the flag. In
            // the other order it could drain the byte, find quit false and wait again.
            quit = true;
            wake();
            thread.join();
        }
        drop(current);
        // ops is set before the manager and the device are created, so a non-null proxy here
        // implies a usable ops.
        if (device != nullptr) ops->destroy_device(device);
        if (manager != nullptr) ops->destroy_manager(manager);
        if (seat != nullptr) wl_seat_destroy(seat);
        // The destroy requests above are only buffered, and disconnecting does not send them.
        if (display) wl_display_flush(display.get());
    }

    void wake() {
        const char byte = 1;
        // A full pipe already holds a wake-up.
        [[maybe_unused]] const ssize_t written = ::write(wake_write.get(), &byte, 1);
    }

    // The flags say what a wake-up was for; the bytes only end a wait.
    void drain_wake() {
        std::array<char, 64> drain{};
        // Ends when the pipe is empty only because open() makes it non-blocking; on a blocking
        // pipe the last read would hang.
        while (::read(wake_read.get(), drain.data(), drain.size()) > 0) {
        }
    }

    // Destroys the proxy together with its state and nulls the caller's pointer, so a second call
    // does nothing.
    void drop(offer_state*& offer) {
        if (offer == nullptr) return;
        ops->destroy_offer(offer->proxy);
        delete offer;
        offer = nullptr;
    }

    // -- events ---------------------------------------------------------------------------------

    static void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                          uint32_t version) {
        auto* s = static_cast<session*>(data);
        // Later seats are ignored once one is bound.
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && s->seat == nullptr) {
            s->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (std::strcmp(interface, EXT_OPS.global) == 0) {
            // The newer protocol wins over the wlroots one when a compositor offers both.
            s->found_ops = &EXT_OPS;
            s->manager_name = name;
        } else if (std::strcmp(interface, WLR_OPS.global) == 0 && s->found_ops != &EXT_OPS) {
            // Order of arrival does not matter: if this one comes first as name 12 and the other
            // as name 15, the branch above replaces 12 with 15; if it comes second, this branch is
            // skipped.
            s->found_ops = &WLR_OPS;
            s->manager_name = name;
        }
        (void)version;
    }
    static void on_global_remove(void*, wl_registry*, uint32_t) {}

    static void on_offer_type(void* data, wl_proxy*, const char* mime_type) {
        auto* offer = static_cast<offer_state*>(data);
        // Types after the 256th are ignored, which bounds the memory one offer can take.
        if (offer->types.size() < 256) offer->types.emplace_back(mime_type);
    }

    // The listener has to be attached here, since the events naming the offer's types follow this
    // one directly. Ownership of the new state passes to current in on_selection, or ends in
    // on_primary_selection.
    static void on_data_offer(void*, wl_proxy*, wl_proxy* proxy) {
        static const offer_listener LISTENER = {&session::on_offer_type};
        auto* offer = new offer_state{proxy, {}};
        wl_proxy_add_listener(
            proxy, reinterpret_cast<void (**)(void)>(const_cast<offer_listener*>(&LISTENER)), offer);
    }

    static void on_selection(void* data, wl_proxy*, wl_proxy* proxy) {
        auto* s = static_cast<session*>(data);
        // The previous offer ends with the new selection. A null proxy means the selection was
        // cleared; current then stays null and the emitted list is empty.
        s->drop(s->current);
        if (proxy != nullptr) s->current = static_cast<offer_state*>(wl_proxy_get_user_data(proxy));
        QStringList types;
        if (s->current != nullptr)
            for (const std::string& type : s->current->types) types << QString::fromStdString(type);
        if (s->front != nullptr) emit s->front->selection_types(types);
        // Set even while reading is off; run() leaves the flag alone until reading is on.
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

    /// Dispatches until `done` holds, the deadline passes or the link breaks.
    template <typename Predicate>
    bool dispatch_until(Predicate done, clock::time_point deadline) {
        // Follows libwayland's read protocol: wl_display_prepare_read succeeds only on an empty
        // queue, and each success must be paired with a read or a cancel.
        wl_display* d = display.get();
        while (!done()) {
            if (wl_display_dispatch_pending(d) < 0) return false;
            if (done()) return true;
            while (wl_display_prepare_read(d) != 0)
                if (wl_display_dispatch_pending(d) < 0) return false;
            // Requests such as the sync sit in a buffer until flushed; without this the wait could
            // be for an answer to something never sent.
            wl_display_flush(d);
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            pollfd fd{wl_display_get_fd(d), POLLIN, 0};
            if (left <= 0 || ::poll(&fd, 1, static_cast<int>(left)) <= 0) {
                wl_display_cancel_read(d);
                if (left <= 0) return false;
                // A poll that timed out or was interrupted goes round again; the time left is
                // worked out anew, so interruptions do not extend the deadline.
                continue;
            }
            if (wl_display_read_events(d) < 0) return false;
        }
        return true;
    }

    // The compositor answers requests in order, so when the sync callback fires, the events caused
    // by earlier requests have been dispatched too.
    bool roundtrip(clock::time_point deadline) {
        bool done = false;
        static const wl_callback_listener LISTENER = {[](void* data, wl_callback* callback, uint32_t) {
            *static_cast<bool*>(data) = true;
            wl_callback_destroy(callback);
        }};
        wl_callback* callback = wl_display_sync(display.get());
        wl_callback_add_listener(callback, &LISTENER, &done);
        // On a timeout the callback is left to the connection, which is then closed.
        return dispatch_until([&] { return done; }, deadline);
    }

    bool connect() {
        display.reset(wl_display_connect(nullptr));
        if (!display) return false;
        // One deadline covers both round trips: if listing the globals takes 700 ms, the first
        // selection has 300 ms left.
        const clock::time_point deadline = clock::now() + std::chrono::seconds(1);
        wl_registry* registry = wl_display_get_registry(display.get());
        static const wl_registry_listener LISTENER = {&session::on_global, &session::on_global_remove};
        wl_registry_add_listener(registry, &LISTENER, this);
        const bool listed = roundtrip(deadline);
        if (listed && found_ops != nullptr && seat != nullptr) {
            ops = found_ops;
            // Bound only now, because which manager to use is known only after the whole list has
            // been seen.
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
        // state is whole before the thread starts.
        return ops != nullptr && roundtrip(deadline);
    }

    // -- reading ----------------------------------------------------------------------------------

    clipboard_offer read_current() {
        if (current == nullptr) return {};
        const auto has = [&](const char* type) {
            return std::find(current->types.begin(), current->types.end(), type) != current->types.end();
        };
        const char* text_type = nullptr;
        // Our order decides, not the owner's: an offer listing STRING before UTF8_STRING is read
        // as UTF8_STRING.
        for (const char* type : TEXT_TYPES)
            if (has(type)) {
                text_type = type;
                break;
            }
        if (text_type == nullptr) return {};
        const bool concealed = has(CONCEALED_MARK);

        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return unreadable();
        fd_owner in(fds[0]);
        {
            fd_owner out(fds[1]);
            ops->receive(current->proxy, text_type, out.get());
            // The request carries a duplicate of the descriptor; ours closes now, so that the
            // owner's close is the end of the text.
            if (wl_display_flush(display.get()) < 0) return unreadable();
        }
        QByteArray bytes;
        // The budget is for the whole transfer, not for each piece: an owner sending something
        // every 400 ms is still cut off at 1000 ms.
        const clock::time_point deadline = clock::now() + std::chrono::milliseconds(READ_BUDGET_MS);
        std::array<char, 65536> buffer{};
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            if (left <= 0) return unreadable();
            // The wake-up pipe too: closing the window does not wait for a stalled owner.
            std::array<pollfd, 2> fds = {pollfd{in.get(), POLLIN, 0}, pollfd{wake_read.get(), POLLIN, 0}};
            const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return unreadable();
            if ((fds[1].revents & POLLIN) != 0) {
                // Swallowing the byte loses nothing: a request from set_reading() stays in
                // read_due, which run() checks after this returns.
                drain_wake();
                if (quit) return unreadable();
            }
            // Only the wake-up fired, so wait on with the time that remains. A hang-up must still
            // go to read(), which returns leftover bytes first and then 0.
            if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return unreadable();
            if (got == 0) break;
            bytes.append(buffer.data(), got);
            // Checked after each piece, so the buffer passes the limit by at most one read of
            // 65536 bytes. The text read so far is dropped, not handed on cut short.
            if (static_cast<std::size_t>(bytes.size()) > MAX_CLIPBOARD_BYTES)
                return offer_from_utf8({}, false, true);
        }
        return offer_from_utf8(bytes, concealed, false);
    }

    static clipboard_offer unreadable() {
        clipboard_offer offer;
        offer.what = clipboard_offer::kind::unreadable;
        return offer;
    }

    // The reader thread's loop. It ends when quit is set, the compositor retires the device or the
    // connection fails.
    void run() {
        wl_display* d = display.get();
        while (!quit && !finished) {
            if (wl_display_dispatch_pending(d) < 0) break;
            // Several selections dispatched together lead to one read, of the latest. The flag is
            // cleared before the transfer, so a set_reading(true) during it causes another read.
            if (reading && read_due.exchange(false)) {
                emit front->offered(read_current());
                continue;  // events may have come meanwhile: a newer selection is read next
            }
            while (wl_display_prepare_read(d) != 0)
                if (wl_display_dispatch_pending(d) < 0) return;
            wl_display_flush(d);
            std::array<pollfd, 2> fds = {pollfd{wl_display_get_fd(d), POLLIN, 0},
                                         pollfd{wake_read.get(), POLLIN, 0}};
            // No timeout: only the compositor, the wake-up pipe or a signal ends this wait, so a
            // flag set from outside needs wake() to be noticed promptly.
            const int ready = ::poll(fds.data(), fds.size(), -1);
            if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                if (wl_display_read_events(d) < 0) return;
            } else {
                wl_display_cancel_read(d);
            }
            if ((fds[1].revents & POLLIN) != 0) drain_wake();
        }
    }
};

background_selection::background_selection(std::unique_ptr<session> s) : session_(std::move(s)) {}

// Defined here, where session is complete. session_ goes before the QObject base, so the reader
// has been joined while its signals can still be emitted.
background_selection::~background_selection() = default;

std::unique_ptr<background_selection> background_selection::open() {
    // A prefix test, so that "wayland-egl" passes too.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return nullptr;
    // Queued signals copy their arguments by registered type; without this, offered() could not
    // cross to the UI thread.
    qRegisterMetaType<uainflect::clipboard_offer>();
    auto s = std::make_unique<session>();
    if (!s->connect()) return nullptr;
    int fds[2];
    // Non-blocking at both ends: wake() must not hang on a full pipe, nor drain_wake() on an empty
    // one.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
    s->wake_read.reset(fds[0]);
    s->wake_write.reset(fds[1]);
    // Moving the unique_ptr leaves the session at the same address, so this pointer stays good for
    // the thread.
    session* raw = s.get();
    std::unique_ptr<background_selection> selection(new background_selection(std::move(s)));
    raw->front = selection.get();
    raw->thread = std::thread([raw] { raw->run(); });
    return selection;
}

void background_selection::set_reading(bool reading) {
    session_->reading = reading;
    if (reading) {
        // Asks for the current selection even if it was read before. Both flags are set before the
        // wake-up, so the reader finds them when it looks.
        session_->read_due = true;
        session_->wake();
    }
}

QString background_selection::protocol_name() const {
    // ops is never null here, since open() returns an object only after connect() has succeeded.
    return QString::fromLatin1(session_->ops->global);
}

}  // namespace uainflect

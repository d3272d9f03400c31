#include "ui/clipboard/x11_reader.h"

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QByteArray>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>

#include "ui/clipboard/wake_pipe.h"

namespace uainflect {

namespace {

using clock = std::chrono::steady_clock;

struct connection_closer {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using connection_ptr = std::unique_ptr<xcb_connection_t, connection_closer>;

template <typename T>
struct free_deleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T>
using reply_ptr = std::unique_ptr<T, free_deleter<T>>;
using event_ptr = std::unique_ptr<xcb_generic_event_t, free_deleter<xcb_generic_event_t>>;

const QString XWAYLAND_WARNING = QStringLiteral("注意: Xwayland 上ではパスワードのコピーを見分けられません");

/// The most atoms a TARGETS answer may name; more is no clipboard content worth reading.
constexpr uint32_t MAX_TARGETS = 4096;

clipboard_offer unreadable() {
    clipboard_offer offer;
    offer.what = clipboard_offer::kind::unreadable;
    return offer;
}

/// One owner of the selection as the server announced it.
struct ownership {
    xcb_window_t owner = XCB_NONE;
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    std::uint64_t serial = 0;  // counts the announcements; equal serials are the same ownership
};

}  // namespace

struct x11_reader::worker {
    connection_ptr connection;
    xcb_connection_t* c = nullptr;
    xcb_window_t window = XCB_NONE;  // receives the XFixes events
    uint8_t xfixes_event = 0;
    xcb_atom_t clipboard = XCB_NONE, targets = XCB_NONE, utf8_string = XCB_NONE, utf8_mime = XCB_NONE,
               incr = XCB_NONE, mark = XCB_NONE, property = XCB_NONE, own_copy = XCB_NONE;
    std::chrono::milliseconds budget{};

    // The newest announcement, and the serial of the last one read to an end.
    ownership latest;
    std::uint64_t read_serial = 0;
    xcb_window_t stalled_owner = XCB_NONE;

    x11_reader* front = nullptr;
    std::thread thread;
    wake_pipe wake;
    std::atomic<bool> quit{false};
    std::atomic<bool> reading{false};
    // Switching on reads the clipboard again even when it is unchanged: a reading that came while the
    // watch was off (or switching off) went nowhere.
    std::atomic<bool> reread{false};

    ~worker() {
        if (thread.joinable()) {
            quit = true;
            wake.wake();
            thread.join();
        }
    }

    bool open() {
        connection.reset(xcb_connect(nullptr, nullptr));
        c = connection.get();
        if (xcb_connection_has_error(c) != 0) return false;
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xfixes_id);
        if (extension == nullptr || extension->present == 0) return false;
        xfixes_event = extension->first_event;
        reply_ptr<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 1, 0), nullptr));
        if (!version) return false;

        static constexpr std::array<std::string_view, 8> NAMES = {
            "CLIPBOARD", "TARGETS",      "UTF8_STRING",         "text/plain;charset=utf-8",
            "INCR",      CONCEALED_MARK, "UA_INFLECT_TRANSFER", OWN_COPY_MARK};
        std::array<xcb_intern_atom_cookie_t, NAMES.size()> cookies{};
        for (std::size_t i = 0; i < NAMES.size(); ++i)
            cookies[i] = xcb_intern_atom(c, 0, static_cast<uint16_t>(NAMES[i].size()), NAMES[i].data());
        std::array<xcb_atom_t, NAMES.size()> atoms{};
        for (std::size_t i = 0; i < NAMES.size(); ++i) {
            reply_ptr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
            if (!reply) return false;
            atoms[i] = reply->atom;
        }
        clipboard = atoms[0];
        targets = atoms[1];
        utf8_string = atoms[2];
        utf8_mime = atoms[3];
        incr = atoms[4];
        mark = atoms[5];
        property = atoms[6];
        own_copy = atoms[7];

        window = make_window();
        if (window == XCB_NONE) return false;
        xcb_xfixes_select_selection_input(c, window, clipboard,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        // The owner from before the watch started has no announcement: it is read with a time stamp of
        // the server's from now, asked for after the selection is followed, so that any change from
        // here on is announced.
        reply_ptr<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr));
        if (!owner) return false;
        const std::optional<xcb_timestamp_t> now = server_time();
        if (!now) return false;
        latest = ownership{owner->owner, *now, 1};
        return true;
    }

    xcb_window_t make_window() {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        if (screen == nullptr) return XCB_NONE;
        const xcb_window_t made = xcb_generate_id(c);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, made, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        return made;
    }

    /// The server's time: the stamp of a property change of our own (an empty append changes nothing).
    std::optional<xcb_timestamp_t> server_time() {
        xcb_change_property(c, XCB_PROP_MODE_APPEND, window, property, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(c);
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        const clock::time_point deadline = clock::now() + std::chrono::seconds(1);
        if (wait_for(
                [&](xcb_generic_event_t* event) {
                    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
                    const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                    if (notify->window != window || notify->atom != property) return false;
                    time = notify->time;
                    return true;
                },
                deadline, 0) != wait_end::taken)
            return std::nullopt;
        return time;
    }

    // -- waiting ------------------------------------------------------------------------------------

    enum class wait_end { taken, timed_out, superseded, broken };

    /// Notes an XFixes announcement; true when `event` was one.
    bool note_announcement(xcb_generic_event_t* event) {
        if (event->response_type != xfixes_event + XCB_XFIXES_SELECTION_NOTIFY) return false;
        const auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection != clipboard) return true;
        latest = ownership{notify->owner, notify->timestamp, latest.serial + 1};
        // Another owner took over: the one that stalled is asked again when it takes the selection
        // back, even if nothing of the one between was read (its read was overtaken, or never began).
        if (notify->owner != stalled_owner) stalled_owner = XCB_NONE;
        return true;
    }

    /// Takes events until `wanted` accepts one. Ends early when the deadline passes, the link breaks,
    /// the reader is closed, or (with a `serial` other than 0) a newer ownership is announced.
    template <typename Predicate>
    wait_end wait_for(Predicate wanted, clock::time_point deadline, std::uint64_t serial) {
        for (;;) {
            while (event_ptr event{xcb_poll_for_event(c)}) {
                if (note_announcement(event.get())) {
                    if (serial != 0 && latest.serial != serial) return wait_end::superseded;
                    continue;
                }
                if (wanted(event.get())) return wait_end::taken;
            }
            if (xcb_connection_has_error(c) != 0 || quit) return wait_end::broken;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            if (left <= 0) return wait_end::timed_out;
            std::array<pollfd, 2> fds = {pollfd{xcb_get_file_descriptor(c), POLLIN, 0},
                                         pollfd{wake.read_end(), POLLIN, 0}};
            if (::poll(fds.data(), fds.size(), static_cast<int>(left)) < 0 && errno != EINTR)
                return wait_end::broken;
            if ((fds[1].revents & POLLIN) != 0) wake.drain();
        }
    }

    // -- one read -----------------------------------------------------------------------------------

    /// One transfer from the owner to a requestor window made for this read alone, so that a late answer
    /// to an abandoned read never lands in a later one.
    class transfer {
      public:
        transfer(worker& w, const ownership& from)
            : w_(w), from_(from), deadline_(clock::now() + w.budget), window_(w.make_window()) {}
        ~transfer() {
            if (window_ != XCB_NONE) xcb_destroy_window(w_.c, window_);
            xcb_flush(w_.c);
        }
        transfer(const transfer&) = delete;
        transfer& operator=(const transfer&) = delete;

        /// The offer, or nothing when a newer ownership came meanwhile (the read is then thrown away).
        std::optional<clipboard_offer> read() {
            if (window_ == XCB_NONE) return unreadable();
            std::optional<QByteArray> names = convert(w_.targets);
            if (superseded_) return std::nullopt;
            if (!names) return unreadable();
            bool concealed = false;
            xcb_atom_t text_target = XCB_NONE;
            bool latin1_only = false;
            const auto* atoms = reinterpret_cast<const xcb_atom_t*>(names->constData());
            const std::size_t count = static_cast<std::size_t>(names->size()) / sizeof(xcb_atom_t);
            if (count > MAX_TARGETS) return unreadable();
            for (std::size_t i = 0; i < count; ++i)
                if (atoms[i] == w_.own_copy)
                    return still_current() ? std::optional(own_copy_offer()) : std::nullopt;
            for (std::size_t i = 0; i < count; ++i) {
                if (atoms[i] == w_.mark) concealed = true;
                if (atoms[i] == w_.utf8_string ||
                    (atoms[i] == w_.utf8_mime && (text_target == XCB_NONE || latin1_only))) {
                    text_target = atoms[i];
                    latin1_only = false;
                } else if (atoms[i] == XCB_ATOM_STRING && text_target == XCB_NONE) {
                    // Older clients offer only STRING, which ICCCM defines as Latin-1.
                    text_target = atoms[i];
                    latin1_only = true;
                }
            }
            if (text_target == XCB_NONE)
                return still_current() ? std::optional(clipboard_offer{}) : std::nullopt;

            std::optional<QByteArray> text = convert(text_target);
            if (superseded_) return std::nullopt;
            // Whatever came, it counts only if it came from the owner whose targets were read.
            if (!still_current()) return std::nullopt;
            if (!text) return too_long_ ? offer_from_utf8({}, false, true) : unreadable();
            if (latin1_only) return offer_from_utf8(QString::fromLatin1(*text).toUtf8(), concealed, false);
            return offer_from_utf8(*text, concealed, false);
        }

      private:
        /// True when the owner is still the one read and no change has been announced since: the
        /// server answers in order, so an announcement made before our question is queued by the time
        /// the answer is.
        bool still_current() {
            reply_ptr<xcb_get_selection_owner_reply_t> owner(
                xcb_get_selection_owner_reply(w_.c, xcb_get_selection_owner(w_.c, w_.clipboard), nullptr));
            if (!owner) return false;
            while (event_ptr event{xcb_poll_for_queued_event(w_.c)}) w_.note_announcement(event.get());
            return owner->owner == from_.owner && w_.latest.serial == from_.serial;
        }

        template <typename Predicate>
        bool wait_for(Predicate wanted) {
            switch (w_.wait_for(wanted, deadline_, from_.serial)) {
                case wait_end::taken:
                    return true;
                case wait_end::superseded:
                    superseded_ = true;
                    return false;
                case wait_end::timed_out:
                case wait_end::broken:
                    return false;
            }
            return false;
        }

        /// Asks the owner for `target` and takes the answer, in one piece or incrementally (INCR).
        std::optional<QByteArray> convert(xcb_atom_t target) {
            xcb_convert_selection(w_.c, window_, w_.clipboard, target, w_.property, from_.time);
            xcb_flush(w_.c);
            bool refused = false;
            if (!wait_for([&](xcb_generic_event_t* event) {
                    if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
                    const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                    if (notify->requestor != window_ || notify->target != target) return false;
                    refused = notify->property == XCB_NONE;
                    return true;
                }))
                return std::nullopt;
            if (refused) return QByteArray();

            xcb_atom_t type = XCB_NONE;
            std::optional<QByteArray> value = take_property(&type);
            if (!value || type != w_.incr) return value;

            // An incremental transfer: the owner first names a lower bound of the size, then writes the
            // pieces one by one, each after we delete the last; an empty piece ends it.
            if (value->size() >= 4 &&
                *reinterpret_cast<const uint32_t*>(value->constData()) > MAX_CLIPBOARD_BYTES) {
                too_long_ = true;
                return std::nullopt;
            }
            QByteArray whole;
            for (;;) {
                if (!wait_for([&](xcb_generic_event_t* event) {
                        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
                        const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                        return notify->window == window_ && notify->atom == w_.property &&
                               notify->state == XCB_PROPERTY_NEW_VALUE;
                    }))
                    return std::nullopt;
                std::optional<QByteArray> piece = take_property(&type);
                if (!piece) return std::nullopt;
                if (piece->isEmpty()) return whole;
                whole += *piece;
                if (static_cast<std::size_t>(whole.size()) > MAX_CLIPBOARD_BYTES) {
                    too_long_ = true;
                    return std::nullopt;
                }
            }
        }

        /// Reads and deletes the transfer property; more than MAX_CLIPBOARD_BYTES is "too long".
        std::optional<QByteArray> take_property(xcb_atom_t* type) {
            const uint32_t words = MAX_CLIPBOARD_BYTES / 4 + 1;
            reply_ptr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                w_.c, xcb_get_property(w_.c, 1, window_, w_.property, XCB_GET_PROPERTY_TYPE_ANY, 0, words),
                nullptr));
            if (!reply) return std::nullopt;
            *type = reply->type;
            const int length = xcb_get_property_value_length(reply.get());
            if (reply->bytes_after > 0 || static_cast<std::size_t>(length) > MAX_CLIPBOARD_BYTES) {
                too_long_ = true;
                return std::nullopt;
            }
            return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
        }

        worker& w_;
        const ownership from_;
        const clock::time_point deadline_;
        const xcb_window_t window_;
        bool superseded_ = false;
        bool too_long_ = false;
    };

    /// Takes every announcement that the server sent before it answers a request of ours.
    void sync() {
        reply_ptr<xcb_get_input_focus_reply_t> reply(
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        while (event_ptr event{xcb_poll_for_queued_event(c)}) note_announcement(event.get());
    }

    // -- the thread ---------------------------------------------------------------------------------

    void run() {
        while (!quit && xcb_connection_has_error(c) == 0) {
            while (event_ptr event{xcb_poll_for_event(c)}) note_announcement(event.get());
            if (reading && (latest.serial != read_serial || reread)) {
                reread = false;
                // A round trip first: every change the server made before now has then been announced,
                // so that a read started by switching on is of the clipboard as it is.
                sync();
                const ownership from = latest;
                std::optional<clipboard_offer> offer;
                if (from.owner == XCB_NONE) {
                    offer = clipboard_offer{};
                } else if (from.owner == stalled_owner) {
                    // An owner that did not answer is not waited for again until another one takes over.
                    offer = unreadable();
                } else {
                    offer = transfer(*this, from).read();
                }
                if (!offer) continue;  // superseded: the newer ownership is read next
                read_serial = from.serial;
                stalled_owner = offer->what == clipboard_offer::kind::unreadable ? from.owner : XCB_NONE;
                emit front->offered(*offer);
                continue;
            }
            std::array<pollfd, 2> fds = {pollfd{xcb_get_file_descriptor(c), POLLIN, 0},
                                         pollfd{wake.read_end(), POLLIN, 0}};
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
            if ((fds[1].revents & POLLIN) != 0) wake.drain();
        }
    }
};

x11_reader::x11_reader(std::unique_ptr<worker> w) : worker_(std::move(w)) {}

x11_reader::~x11_reader() = default;

std::unique_ptr<x11_reader> x11_reader::open(std::chrono::milliseconds budget) {
    auto w = std::make_unique<worker>();
    w->budget = budget;
    if (!w->wake.open() || !w->open()) return nullptr;
    worker* raw = w.get();
    std::unique_ptr<x11_reader> reader(new x11_reader(std::move(w)));
    raw->front = reader.get();
    raw->thread = std::thread([raw] { raw->run(); });
    return reader;
}

void x11_reader::set_reading(bool on) {
    if (on) worker_->reread = true;
    worker_->reading = on;
    worker_->wake.wake();
}

QString x11_reader::caveat() const {
    return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? QString() : XWAYLAND_WARNING;
}

}  // namespace uainflect

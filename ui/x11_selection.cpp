/*
 * Reads the clipboard's text directly over xcb, as a client with its own connection and window.
 * The order is fixed: open makes the window and the atoms, then read asks the owner for its list
 * of targets and after that for the best text target among them. Both requests go through convert,
 * which waits for the owner's answer and collects the data from one property on the window. An
 * absent value means the transfer failed, with too_long_ telling oversized data from other
 * failures, while an empty value can mean that the owner refused.
 */
#include "ui/x11_selection.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace uainflect {

namespace {

using clock = std::chrono::steady_clock;

// xcb_connect returns an object even when connecting fails, and that one too must be released with
// xcb_disconnect, so this runs for failed connections as well.
struct connection_closer {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using connection_ptr = std::unique_ptr<xcb_connection_t, connection_closer>;

// xcb allocates replies with malloc, so they are released with free, not delete.
template <typename T>
struct free_deleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T>
using reply_ptr = std::unique_ptr<T, free_deleter<T>>;

/// One selection transfer to a window of its own, every wait bounded by one deadline.
class transfer {
  public:
    transfer(xcb_connection_t* c, clock::time_point deadline) : c_(c), deadline_(deadline) {}

    bool open() {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
        if (screen == nullptr) return false;
        window_ = xcb_generate_id(c_);
        // Without this mask the server would not report the owner's writes to the window's
        // property, and convert would never see the pieces of an incremental transfer.
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        // The order here is the order in which atoms is unpacked below, so adding or moving a name
        // means changing both.
        static constexpr std::array<std::string_view, 7> NAMES = {
            "CLIPBOARD", "TARGETS",      "UTF8_STRING",        "text/plain;charset=utf-8",
            "INCR",      CONCEALED_MARK, "UA_INFLECT_TRANSFER"};
        std::array<xcb_intern_atom_cookie_t, NAMES.size()> cookies{};
        // All requests go out before the first reply is awaited, so the seven names cost about one
        // round trip instead of seven.
        for (std::size_t i = 0; i < NAMES.size(); ++i)
            cookies[i] = xcb_intern_atom(c_, 0, static_cast<uint16_t>(NAMES[i].size()), NAMES[i].data());
        std::array<xcb_atom_t, NAMES.size()> atoms{};
        for (std::size_t i = 0; i < NAMES.size(); ++i) {
            reply_ptr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c_, cookies[i], nullptr));
            if (!reply) return false;
            atoms[i] = reply->atom;
        }
        clipboard_ = atoms[0];
        targets_ = atoms[1];
        utf8_string_ = atoms[2];
        utf8_mime_ = atoms[3];
        incr_ = atoms[4];
        mark_ = atoms[5];
        property_ = atoms[6];
        return true;
    }

    clipboard_offer read(std::uint32_t stalled_owner) {
        reply_ptr<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
        if (!owner || owner->owner == XCB_NONE) return {};
        // Stored before any wait on the owner, so the caller learns the window even when the read
        // ends as unreadable, and can pass it back as stalled_owner.
        owner_ = owner->owner;
        // A stalled_owner of 0 never matches, since XCB_NONE has already returned above.
        if (owner_ == stalled_owner) return unreadable();

        std::optional<QByteArray> targets = convert(targets_);
        if (!targets) return unreadable();
        bool concealed = false;
        xcb_atom_t text_target = XCB_NONE;
        bool latin1_only = false;
        const auto* atoms = reinterpret_cast<const xcb_atom_t*>(targets->constData());
        const std::size_t count = static_cast<std::size_t>(targets->size()) / sizeof(xcb_atom_t);
        // The scan goes on after a text target is found, because the concealed mark may stand
        // anywhere in the list. UTF8_STRING wins over the MIME type, and both win over STRING: for
        // a list of STRING, text/plain;charset=utf-8, UTF8_STRING the choice moves up at each step
        // and ends at UTF8_STRING with latin1_only false again.
        for (std::size_t i = 0; i < count; ++i) {
            if (atoms[i] == mark_) concealed = true;
            if (atoms[i] == utf8_string_ ||
                (atoms[i] == utf8_mime_ && (text_target == XCB_NONE || latin1_only))) {
                text_target = atoms[i];
                latin1_only = false;
            } else if (atoms[i] == XCB_ATOM_STRING && text_target == XCB_NONE) {
                // Older clients offer only STRING, which ICCCM defines as Latin-1.
                text_target = atoms[i];
                latin1_only = true;
            }
        }
        // An owner that refused TARGETS ends here too: convert gave an empty array, so the loop
        // had nothing to look at.
        if (text_target == XCB_NONE) return {};

        std::optional<QByteArray> text = convert(text_target);
        if (!text) return too_long_ ? offer_from_utf8({}, false, true) : unreadable();
        if (latin1_only) return offer_from_utf8(QString::fromLatin1(*text).toUtf8(), concealed, false);
        return offer_from_utf8(*text, concealed, false);
    }

  private:
    static clipboard_offer unreadable() {
        clipboard_offer offer;
        offer.what = clipboard_offer::kind::unreadable;
        return offer;
    }

    /// Asks the owner for `target` and takes the answer, in one piece or incrementally (INCR).
    std::optional<QByteArray> convert(xcb_atom_t target) {
        xcb_convert_selection(c_, window_, clipboard_, target, property_, XCB_CURRENT_TIME);
        // xcb buffers requests, and wait_for sends nothing itself; without the flush it could
        // sleep until the deadline for an answer nobody was asked for.
        xcb_flush(c_);
        bool answered = false;
        bool refused = false;
        if (!wait_for([&](xcb_generic_event_t* event) {
                // The top bit marks an event sent by another client, as the owner's
                // SelectionNotify is, so it is masked off before the types are compared.
                if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
                const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                if (notify->requestor != window_ || notify->target != target) return false;
                answered = true;
                refused = notify->property == XCB_NONE;
                return true;
            }))
            return std::nullopt;
        if (!answered || refused) return QByteArray();

        xcb_atom_t type = XCB_NONE;
        // Taking the property also deletes it, which in an incremental transfer is the owner's
        // signal to write the first piece.
        std::optional<QByteArray> value = take_property(&type);
        if (!value || type != incr_) return value;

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
                    // The deletions made by take_property raise PropertyNotify as well, so only
                    // new values count as a piece.
                    return notify->window == window_ && notify->atom == property_ &&
                           notify->state == XCB_PROPERTY_NEW_VALUE;
                }))
                return std::nullopt;
            std::optional<QByteArray> piece = take_property(&type);
            if (!piece) return std::nullopt;
            if (piece->isEmpty()) return whole;
            whole += *piece;
            // The announced size may be lower than the real one, so the running total is checked
            // after each piece.
            if (static_cast<std::size_t>(whole.size()) > MAX_CLIPBOARD_BYTES) {
                too_long_ = true;
                return std::nullopt;
            }
        }
    }

    /// Reads and deletes the transfer property; more than MAX_CLIPBOARD_BYTES is "too long".
    std::optional<QByteArray> take_property(xcb_atom_t* type) {
        // The request counts in units of four bytes, and the extra unit lets a value just over the
        // limit be noticed. With a limit of 1000 bytes, 251 units fetch up to 1004; a value of
        // 1002 fails on its length, and a longer one leaves bytes_after above zero.
        const uint32_t words = MAX_CLIPBOARD_BYTES / 4 + 1;
        reply_ptr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c_, xcb_get_property(c_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, words), nullptr));
        if (!reply) return std::nullopt;
        *type = reply->type;
        const int length = xcb_get_property_value_length(reply.get());
        if (reply->bytes_after > 0 || static_cast<std::size_t>(length) > MAX_CLIPBOARD_BYTES) {
            too_long_ = true;
            return std::nullopt;
        }
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
    }

    /// Takes events until `wanted` accepts one; false when the deadline passes or the link breaks.
    template <typename Predicate>
    bool wait_for(Predicate wanted) {
        for (;;) {
            // The queue is emptied before polling, because xcb may have read events off the socket
            // while fetching a reply, and poll would not wake for those. Events that wanted turns
            // down are dropped, so a later wait cannot find them.
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                const bool done = wanted(event);
                std::free(event);
                if (done) return true;
            }
            if (xcb_connection_has_error(c_) != 0) return false;
            // Worked out anew on each round, so unrelated events or an interrupted poll do not
            // extend the wait. Less than a millisecond left rounds down to zero and ends it.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - clock::now()).count();
            if (left <= 0) return false;
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
        }
    }

    xcb_connection_t* c_;
    clock::time_point deadline_;
    xcb_window_t window_ = XCB_NONE;
    xcb_atom_t clipboard_ = XCB_NONE, targets_ = XCB_NONE, utf8_string_ = XCB_NONE, utf8_mime_ = XCB_NONE,
               incr_ = XCB_NONE, mark_ = XCB_NONE, property_ = XCB_NONE;
    bool too_long_ = false;

  public:
    // Stays XCB_NONE when the clipboard has no owner.
    xcb_window_t owner_ = XCB_NONE;
};

}  // namespace

std::optional<x11_read> read_x11_clipboard(std::uint32_t stalled_owner, std::chrono::milliseconds budget) {
    // A connection per read: a late answer of a stalled owner then goes to a window that is gone
    // instead of into the next read.
    connection_ptr connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get()) != 0) return std::nullopt;
    // The deadline is set once, so the waits for targets, text and pieces draw on the same budget.
    // The transfer only borrows the connection, which must outlive it.
    transfer t(connection.get(), clock::now() + budget);
    if (!t.open()) return std::nullopt;
    x11_read result;
    result.offer = t.read(stalled_owner);
    result.owner = t.owner_;
    return result;
}

}  // namespace uainflect

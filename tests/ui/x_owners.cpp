/*
 * Plays awkward owners of the X11 CLIPBOARD selection: one swaps an ordinary window for a marked
 * one around the TARGETS answer, one leaves requests unanswered until told to go on, and one
 * passes ownership round a ring of windows. Each entry point opens its own connection, makes its
 * windows, prints a line once set up and then runs a single-threaded event loop. The first two
 * tell their windows apart by the owner named in each request and reply through a shared helper,
 * while the third discards what it receives. No state outlives a call.
 */
#include "tests/ui/x_owners.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace uainflect::test {

namespace {

using clock = std::chrono::steady_clock;

// xcb_connect hands back an object even when connecting fails, so the early error returns need
// this release as well.
struct connection_closer {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// xcb allocates events with malloc, so they must go back through free, not delete.
struct event_free {
    void operator()(xcb_generic_event_t* e) const { std::free(e); }
};
using event_ptr = std::unique_ptr<xcb_generic_event_t, event_free>;

// Waits for the server's reply. The atom is created if it doesn't exist yet, and a failed request
// yields XCB_NONE.
xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

// The window is never mapped. It exists to hold the selection, and having several on one
// connection lets a request's owner field say which role was asked.
xcb_window_t make_window(xcb_connection_t* c) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    return window;
}

/// Answers `request` with `data` of `type` in `format`, or refuses it when `data` is null.
void answer(xcb_connection_t* c, const xcb_selection_request_event_t& request, xcb_atom_t type,
            uint8_t format, const void* data, uint32_t count) {
    // Older requestors may leave the property as None; by ICCCM convention the target then doubles
    // as the property name.
    xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
    // The data has to be stored before the notify is sent, because the requestor reads the
    // property on receiving it. A None property in the notify means refusal.
    if (data != nullptr)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, type, format, count, data);
    else
        property = XCB_NONE;
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(c);
}

// Stdout to a pipe is block-buffered, so without the flush a waiting reader would not see the line
// in time.
void say(const std::string& line) {
    std::puts(line.c_str());
    std::fflush(stdout);
}

}  // namespace

// Every round starts with the plain window as owner and, on a TARGETS request, hands ownership to
// the marked one. Serves until the connection fails, then returns 1.
int race_for_the_clipboard(race_moment moment, int rounds) {
    std::unique_ptr<xcb_connection_t, connection_closer> connection(xcb_connect(nullptr, nullptr));
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c) != 0) return 1;
    const xcb_atom_t clipboard = intern(c, "CLIPBOARD");
    const xcb_atom_t targets = intern(c, "TARGETS");
    const xcb_atom_t utf8 = intern(c, "UTF8_STRING");
    const xcb_atom_t mark = intern(c, "x-kde-passwordManagerHint");
    const xcb_window_t plain = make_window(c);
    const xcb_window_t secret = make_window(c);

    int round = 0;
    int secrets = 0;
    bool final_round = false;
    clock::time_point round_started;
    const auto start_round = [&] {
        ++round;
        // With rounds = 3, rounds 1 to 3 race and the fourth is final: the plain window keeps the
        // selection and serves "final-plain".
        final_round = round > rounds;
        round_started = clock::now();
        xcb_set_selection_owner(c, plain, clipboard, XCB_CURRENT_TIME);
        xcb_flush(c);
    };
    say("offering");
    start_round();
    for (;;) {
        event_ptr event(xcb_poll_for_event(c));
        if (!event) {
            if (xcb_connection_has_error(c) != 0) return 1;
            // A round whose secret text nobody fetches is given up after a second; the 50 ms poll
            // below bounds how late that is noticed.
            if (!final_round && clock::now() - round_started > std::chrono::seconds(1)) {
                start_round();
                if (final_round)
                    say("done rounds=" + std::to_string(rounds) + " secrets=" + std::to_string(secrets));
                continue;
            }
            pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&fd, 1, 50);
            continue;
        }
        // The top bit marks events sent by another client, so it is masked off before comparing.
        if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) continue;
        const auto request = *reinterpret_cast<xcb_selection_request_event_t*>(event.get());
        // The owner is the window the request was addressed to, so a request made before the
        // switch still gets the plain answer after it.
        if (request.owner == plain) {
            const std::string text = final_round ? "final-plain" : "plain-" + std::to_string(round);
            if (request.target == targets) {
                const xcb_atom_t offered[] = {targets, utf8};
                // The server handles requests in order, so ownership has already moved when the
                // requestor learns of a target list that lacks the mark.
                if (!final_round && moment == race_moment::while_targets_answered) {
                    xcb_set_selection_owner(c, secret, clipboard, XCB_CURRENT_TIME);
                    xcb_flush(c);
                }
                answer(c, request, XCB_ATOM_ATOM, 32, offered, 2);
                if (!final_round && moment == race_moment::just_after_targets) {
                    xcb_set_selection_owner(c, secret, clipboard, XCB_CURRENT_TIME);
                    xcb_flush(c);
                }
            } else if (request.target == utf8) {
                answer(c, request, utf8, 8, text.data(), static_cast<uint32_t>(text.size()));
            } else {
                answer(c, request, XCB_NONE, 8, nullptr, 0);
            }
        } else if (request.owner == secret) {
            const std::string text = "hunter2-SECRET-" + std::to_string(round);
            if (request.target == targets) {
                const xcb_atom_t offered[] = {targets, utf8, mark};
                answer(c, request, XCB_ATOM_ATOM, 32, offered, 3);
            } else if (request.target == utf8) {
                answer(c, request, utf8, 8, text.data(), static_cast<uint32_t>(text.size()));
                // Counts text answers from the marked window, not rounds. Serving one ends the
                // round at once.
                ++secrets;
                if (!final_round) {
                    start_round();
                    if (final_round)
                        say("done rounds=" + std::to_string(rounds) + " secrets=" + std::to_string(secrets));
                }
            } else if (request.target == mark) {
                answer(c, request, mark, 8, "secret", 6);
            } else {
                answer(c, request, XCB_NONE, 8, nullptr, 0);
            }
        }
    }
}

// Swallows requests until something arrives on stdin, then retakes the selection and answers new
// ones. Those swallowed earlier stay unanswered. Returns 0 when stdin ends.
int stall_then_take_back(const char* text) {
    std::unique_ptr<xcb_connection_t, connection_closer> connection(xcb_connect(nullptr, nullptr));
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c) != 0) return 1;
    const xcb_atom_t clipboard = intern(c, "CLIPBOARD");
    const xcb_atom_t targets = intern(c, "TARGETS");
    const xcb_atom_t utf8 = intern(c, "UTF8_STRING");
    const xcb_window_t first = make_window(c);
    const xcb_window_t between = make_window(c);
    xcb_set_selection_owner(c, first, clipboard, XCB_CURRENT_TIME);
    xcb_flush(c);
    say("owning");
    bool answering = false;
    const std::size_t length = std::strlen(text);
    for (;;) {
        // Emptied before the blocking poll, since events xcb has already read no longer make the
        // socket readable.
        while (event_ptr event{xcb_poll_for_event(c)}) {
            if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) continue;
            const auto request = *reinterpret_cast<xcb_selection_request_event_t*>(event.get());
            if (!answering || request.owner != first) continue;
            if (request.target == targets) {
                const xcb_atom_t offered[] = {targets, utf8};
                answer(c, request, XCB_ATOM_ATOM, 32, offered, 2);
            } else if (request.target == utf8) {
                answer(c, request, utf8, 8, text, static_cast<uint32_t>(length));
            } else {
                answer(c, request, XCB_NONE, 8, nullptr, 0);
            }
        }
        if (xcb_connection_has_error(c) != 0) return 1;
        std::array<pollfd, 2> fds = {pollfd{xcb_get_file_descriptor(c), POLLIN, 0}, pollfd{0, POLLIN, 0}};
        ::poll(fds.data(), fds.size(), -1);
        // A closed pipe may report only POLLHUP; letting it through makes the read return 0 and
        // end the run.
        if ((fds[1].revents & (POLLIN | POLLHUP)) == 0) continue;
        std::array<char, 64> line{};
        // The content is ignored: each successful read, of up to 64 bytes, triggers one take-back.
        if (::read(0, line.data(), line.size()) <= 0) return 0;
        answering = true;
        // Ownership goes from first to between and back, so the final owner is the same window as
        // before although the selection changed hands twice.
        xcb_set_selection_owner(c, between, clipboard, XCB_CURRENT_TIME);
        xcb_set_selection_owner(c, first, clipboard, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
}

int churn_the_clipboard(int owners, int per_second, int seconds) {
    std::unique_ptr<xcb_connection_t, connection_closer> connection(xcb_connect(nullptr, nullptr));
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c) != 0) return 1;
    const xcb_atom_t clipboard = intern(c, "CLIPBOARD");
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < owners; ++i) windows.push_back(make_window(c));
    xcb_flush(c);
    say("churning");
    // Whole milliseconds: 200 per second gives 5 ms, 300 gives 3. The rate must be at least 1, and
    // above 1000 the step is zero.
    const auto step = std::chrono::milliseconds(1000 / per_second);
    const clock::time_point end = clock::now() + std::chrono::seconds(seconds);
    clock::time_point next = clock::now();
    for (std::size_t turn = 0; clock::now() < end; ++turn) {
        // Three owners take turns as 0, 1, 2, 0; at least one is required.
        xcb_set_selection_owner(c, windows[turn % windows.size()], clipboard, XCB_CURRENT_TIME);
        xcb_flush(c);
        // Advances from the previous deadline rather than from now, so a late turn is made up by
        // shorter waits afterwards.
        next += step;
        // Requests are taken off the connection and never answered.
        while (clock::now() < next) {
            while (event_ptr event{xcb_poll_for_event(c)}) {
            }
            // Rounds down, so with less than a millisecond left the loop spins to the deadline
            // instead of sleeping.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(next - clock::now()).count();
            pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
            if (left > 0) ::poll(&fd, 1, static_cast<int>(left));
        }
    }
    return 0;
}

}  // namespace uainflect::test

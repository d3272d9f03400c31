// Window timings read from the X server itself, on $DISPLAY with no window manager.
//
//   window_map_timer RUNS PROGRAM [OTHER_PROGRAM]
//     Start-up to a mapped window: the time from starting a program to the MapNotify of its first
//     top-level window, for two programs started by turns so that both see the same load. Polling the
//     window tree from a second process costs milliseconds per look and blurs the figure; the server's
//     own event does not.
//
//   window_map_timer --close-after-keys KEYS [--lookup-first] RUNS PROGRAM
//     A close with keys held: once the window is up (and, with --lookup-first, a letter and a Return
//     have started a lookup of it), KEYS key presses and releases are queued to it at once, then a window
//     manager's close (WM_DELETE_WINDOW); the figure is the time from the close to the program's end. The
//     close is read after every key before it, so the figure holds the keys' handling too.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/x11_keys.h"

extern char** environ;

namespace {

using namespace uainflect::test;
using clock_type = std::chrono::steady_clock;
constexpr int WAIT_MS = 10'000;
constexpr int EXIT_WAIT_MS = 120'000;
// From the map to the first keys: the window's first frame and its focus, which no event tells.
constexpr std::chrono::milliseconds SETTLE{1000};

struct connection_closer {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using connection = std::unique_ptr<xcb_connection_t, connection_closer>;
using event_ptr = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

/// A started program, ended (SIGTERM) and reaped when it goes out of scope unless it has ended.
class child {
  public:
    explicit child(const char* program) {
        char* argv[] = {const_cast<char*>(program), nullptr};
        if (posix_spawn(&pid_, program, nullptr, nullptr, argv, environ) != 0) pid_ = 0;
    }
    ~child() {
        if (pid_ == 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    child(const child&) = delete;
    child& operator=(const child&) = delete;
    bool started() const { return pid_ != 0; }
    /// Milliseconds until it ends, polled every millisecond up to `limit_ms`; nothing if it did not.
    std::optional<double> wait_for_end(int limit_ms) {
        const auto start = clock_type::now();
        while (ms_since(start) < limit_ms) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = 0;
                return ms_since(start);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }

  private:
    pid_t pid_ = 0;
};

/// The first managed top-level window mapped from now on, within WAIT_MS.
std::optional<xcb_window_t> wait_for_map(xcb_connection_t* x, clock_type::time_point start) {
    const int fd = xcb_get_file_descriptor(x);
    while (true) {
        event_ptr event(xcb_poll_for_event(x), &std::free);
        if (!event) {
            pollfd p{fd, POLLIN, 0};
            const double waited = ms_since(start);
            if (waited >= WAIT_MS || poll(&p, 1, static_cast<int>(WAIT_MS - waited)) <= 0)
                return std::nullopt;
            continue;
        }
        if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) continue;
        const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
        // Menus and tooltips map themselves; the window a user sees is managed.
        if (map->override_redirect == 0) return map->window;
    }
}

/// What the ended program's windows told (unmaps, destroys) is not the next run's.
void drain(xcb_connection_t* x) {
    std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    while (xcb_generic_event_t* stale = xcb_poll_for_event(x)) std::free(stale);
}

std::optional<double> time_to_map(xcb_connection_t* x, const char* program) {
    const auto start = clock_type::now();
    std::optional<double> mapped;
    {
        child running(program);
        if (running.started() && wait_for_map(x, start)) mapped = ms_since(start);
    }
    drain(x);
    return mapped;
}

xcb_atom_t atom(xcb_connection_t* x, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

/// Milliseconds from a window manager's close, queued behind `keys` keys, to the program's end.
std::optional<double> time_to_close(xcb_connection_t* x, const char* program, int keys, bool lookup_first) {
    std::optional<double> closed;
    {
        child running(program);
        const std::optional<xcb_window_t> window =
            running.started() ? wait_for_map(x, clock_type::now()) : std::nullopt;
        if (!window) return std::nullopt;
        std::this_thread::sleep_for(SETTLE);
        xcb_set_input_focus(x, XCB_INPUT_FOCUS_POINTER_ROOT, *window, XCB_CURRENT_TIME);
        const xcb_keycode_t a = keycode_of(x, KEYSYM_A);
        if (lookup_first) {
            queue_key(x, *window, a);
            queue_key(x, *window, keycode_of(x, KEYSYM_RETURN));
        }
        for (int i = 0; i < keys; ++i) queue_key(x, *window, a);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = *window;
        message.type = atom(x, "WM_PROTOCOLS");
        message.data.data32[0] = atom(x, "WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(x, 0, *window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(x);
        closed = running.wait_for_end(EXIT_WAIT_MS);
    }
    drain(x);
    return closed;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double mean(const std::vector<double>& v) {
    double sum = 0;
    for (const double x : v) sum += x;
    return sum / static_cast<double>(v.size());
}

int usage(const char* self) {
    std::fprintf(stderr, "usage: %s RUNS PROGRAM [OTHER_PROGRAM]\n", self);
    std::fprintf(stderr, "       %s --close-after-keys KEYS [--lookup-first] RUNS PROGRAM\n", self);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::optional<int> close_keys;
    bool lookup_first = false;
    if (args.size() >= 2 && args[0] == "--close-after-keys") {
        close_keys = std::max(0, std::atoi(args[1].c_str()));
        args.erase(args.begin(), args.begin() + 2);
        if (!args.empty() && args[0] == "--lookup-first") {
            lookup_first = true;
            args.erase(args.begin());
        }
    }
    if (args.size() < 2 || (close_keys && args.size() != 2)) return usage(argv[0]);
    const int runs = std::max(1, std::atoi(args[0].c_str()));
    connection x(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(x.get()) != 0) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x.get(), root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x.get());

    std::vector<const char*> programs;
    for (std::size_t i = 1; i < args.size(); ++i) programs.push_back(args[i].c_str());
    std::vector<std::vector<double>> times(programs.size());
    for (int run = 0; run < runs; ++run) {
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const std::optional<double> ms =
                close_keys ? time_to_close(x.get(), programs[p], *close_keys, lookup_first)
                           : time_to_map(x.get(), programs[p]);
            if (!ms) {
                std::fprintf(stderr, "%s: no %s\n", programs[p],
                             close_keys ? "end after the close" : "window mapped");
                return 1;
            }
            times[p].push_back(*ms);
        }
    }
    const char* what = close_keys ? "close to end" : "start to map";
    for (std::size_t p = 0; p < programs.size(); ++p)
        std::printf("%s: %s median %.1f ms, mean %.1f ms, max %.1f ms over %d runs\n", programs[p], what,
                    median(times[p]), mean(times[p]), *std::max_element(times[p].begin(), times[p].end()),
                    runs);
    if (programs.size() == 2)
        std::printf("ratio of medians %.2f, of means %.2f\n", median(times[0]) / median(times[1]),
                    mean(times[0]) / mean(times[1]));
    return 0;
}

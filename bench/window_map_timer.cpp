// Start-up to a mapped window, read from the X server itself: the time from starting a program to the
// MapNotify of its first top-level window, for two programs started by turns so that both see the same
// load. Polling the window tree from a second process costs milliseconds per look and blurs the figure;
// the server's own event does not.
//
// Usage: window_map_timer RUNS PROGRAM [OTHER_PROGRAM]   (on $DISPLAY, with no window manager)
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int WAIT_MS = 10'000;

struct connection_closer {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using connection = std::unique_ptr<xcb_connection_t, connection_closer>;

/// Milliseconds from spawning `program` to the server's MapNotify of a window it mapped on the root,
/// or nothing when none came within WAIT_MS.
std::optional<double> time_to_map(xcb_connection_t* x, const char* program) {
    const auto start = clock_type::now();
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(program), nullptr};
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return std::nullopt;
    std::optional<double> mapped;
    const int fd = xcb_get_file_descriptor(x);
    while (!mapped) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_poll_for_event(x), &std::free);
        if (!event) {
            pollfd p{fd, POLLIN, 0};
            const auto waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - start);
            if (waited.count() >= WAIT_MS || poll(&p, 1, static_cast<int>(WAIT_MS - waited.count())) <= 0)
                break;
            continue;
        }
        if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) continue;
        const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
        // Menus and tooltips map themselves; the window a user sees is managed.
        if (map->override_redirect != 0) continue;
        mapped = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    // What the ended program's windows told (unmaps, destroys) is not the next run's.
    free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    while (xcb_generic_event_t* stale = xcb_poll_for_event(x)) std::free(stale);
    return mapped;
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RUNS PROGRAM [OTHER_PROGRAM]\n", argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    connection x(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(x.get()) != 0) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x.get(), root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x.get());

    std::vector<const char*> programs(argv + 2, argv + argc);
    std::vector<std::vector<double>> times(programs.size());
    for (int run = 0; run < runs; ++run) {
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const std::optional<double> ms = time_to_map(x.get(), programs[p]);
            if (!ms) {
                std::fprintf(stderr, "%s mapped no window within %d ms\n", programs[p], WAIT_MS);
                return 1;
            }
            times[p].push_back(*ms);
        }
    }
    for (std::size_t p = 0; p < programs.size(); ++p)
        std::printf("%s: median %.1f ms, mean %.1f ms over %d runs\n", programs[p], median(times[p]),
                    mean(times[p]), runs);
    if (programs.size() == 2)
        std::printf("ratio of medians %.2f, of means %.2f\n", median(times[0]) / median(times[1]),
                    mean(times[0]) / mean(times[1]));
    return 0;
}

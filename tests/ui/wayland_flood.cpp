#include "tests/ui/wayland_flood.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace uainflect::test {

namespace {

struct flood {
    wl_display* display = nullptr;
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    std::vector<int> held;  // the transfers' descriptors, kept open so that no transfer ends
    bool asked = false;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* f = static_cast<flood*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && f->seat == nullptr)
        f->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        f->manager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
}
void on_global_remove(void*, wl_registry*, uint32_t) {}

void on_send(void* data, zwlr_data_control_source_v1*, const char*, int32_t fd) {
    auto* f = static_cast<flood*>(data);
    f->held.push_back(fd);
    f->asked = true;
}
void on_cancelled(void*, zwlr_data_control_source_v1*) {}

const char* answered_text = "";

void on_send_answered(void*, zwlr_data_control_source_v1*, const char* mime_type, int32_t fd) {
    const std::string text =
        std::strcmp(mime_type, "x-kde-passwordManagerHint") == 0 ? "secret" : answered_text;
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

/// Sends what is queued, taking the events that come meanwhile: the compositor's queue to us fills up
/// with our own selections' offers too.
bool send_all(flood& f) {
    for (;;) {
        // Our own selections come back to our device as offers of as many types: they are taken as
        // eagerly as the watch must take them, or the compositor drops this client instead.
        pollfd in{wl_display_get_fd(f.display), POLLIN, 0};
        while (::poll(&in, 1, 0) > 0) {
            if (wl_display_prepare_read(f.display) != 0) {
                if (wl_display_dispatch_pending(f.display) < 0) return false;
                continue;
            }
            if (wl_display_read_events(f.display) < 0 || wl_display_dispatch_pending(f.display) < 0)
                return false;
        }
        if (wl_display_flush(f.display) >= 0) return true;
        if (errno != EAGAIN) return false;
        pollfd fd{wl_display_get_fd(f.display), POLLIN | POLLOUT, 0};
        if (::poll(&fd, 1, 1000) <= 0) return false;
    }
}

zwlr_data_control_source_v1* offer(flood& f, int types, int round) {
    static const zwlr_data_control_source_v1_listener LISTENER = {&on_send, &on_cancelled};
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(f.manager);
    zwlr_data_control_source_v1_add_listener(source, &LISTENER, &f);
    zwlr_data_control_source_v1_offer(source, "text/plain;charset=utf-8");
    const std::string padding(64, 'x');
    for (int t = 1; t < types; ++t)
        zwlr_data_control_source_v1_offer(source, ("application/x-filler-" + std::to_string(round) + "-" +
                                                   std::to_string(t) + "-" + padding)
                                                      .c_str());
    return source;
}

}  // namespace

/// Connects with room for a flood and binds the seat and the data-control manager.
bool connect(flood& f) {
    f.display = wl_display_connect(nullptr);
    if (f.display == nullptr) return false;
    // Room for the whole flood both ways: the compositor stops reading a client whose events back up,
    // and the library fails a request that finds the socket full.
    const int room = 8 << 20;
    ::setsockopt(wl_display_get_fd(f.display), SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    ::setsockopt(wl_display_get_fd(f.display), SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    static const wl_registry_listener REGISTRY = {&on_global, &on_global_remove};
    wl_registry* registry = wl_display_get_registry(f.display);
    wl_registry_add_listener(registry, &REGISTRY, &f);
    wl_display_roundtrip(f.display);
    if (f.seat == nullptr || f.manager == nullptr) return false;
    return true;
}

int flood_the_selection(int selections, int types, int hold_seconds) {
    flood f;
    if (!connect(f)) return 1;
    zwlr_data_control_device_v1* device = zwlr_data_control_manager_v1_get_data_device(f.manager, f.seat);

    // First a text whose transfer stalls; the flood follows once the watch waits for it.
    zwlr_data_control_device_v1_set_selection(device, offer(f, 1, 0));
    const auto waited_from = std::chrono::steady_clock::now();
    while (!f.asked && std::chrono::steady_clock::now() - waited_from < std::chrono::seconds(120))
        if (wl_display_dispatch(f.display) < 0) return 1;
    if (!f.asked) return 1;
    for (int i = 1; i <= selections; ++i) {
        zwlr_data_control_source_v1* source = offer(f, types, i);
        if (source == nullptr) return 1;
        zwlr_data_control_device_v1_set_selection(device, source);
        if (!send_all(f)) return 1;
    }
    std::puts("flooded");
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(hold_seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (!send_all(f)) return 1;
        ::usleep(10000);
    }
    for (int fd : f.held) ::close(fd);
    wl_display_disconnect(f.display);
    return 0;
}

int offer_marked_after_many_types(int types, const char* text, int hold_seconds) {
    flood f;
    if (!connect(f)) return 1;
    answered_text = text;
    zwlr_data_control_device_v1* device = zwlr_data_control_manager_v1_get_data_device(f.manager, f.seat);
    static const zwlr_data_control_source_v1_listener LISTENER = {&on_send_answered, &on_cancelled};
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(f.manager);
    zwlr_data_control_source_v1_add_listener(source, &LISTENER, &f);
    zwlr_data_control_source_v1_offer(source, "text/plain;charset=utf-8");
    for (int t = 1; t < types - 1; ++t) {
        zwlr_data_control_source_v1_offer(source, ("application/x-filler-" + std::to_string(t)).c_str());
        if (t % 4 == 0 && !send_all(f)) return 1;
    }
    zwlr_data_control_source_v1_offer(source, "x-kde-passwordManagerHint");
    zwlr_data_control_device_v1_set_selection(device, source);
    if (!send_all(f)) return 1;
    std::puts("offered");
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(hold_seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (!send_all(f)) return 1;
        ::usleep(10000);
    }
    wl_display_disconnect(f.display);
    return 0;
}

}  // namespace uainflect::test

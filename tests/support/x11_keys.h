// Keys sent to a window through the X server as another client would send them, a burst at a time.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace uainflect::test {

inline constexpr xcb_keysym_t KEYSYM_A = 0x61;
inline constexpr xcb_keysym_t KEYSYM_RETURN = 0xff0d;

/// The key code of an unshifted keysym in the display's keyboard map, 0 if none.
inline xcb_keycode_t keycode_of(xcb_connection_t* connection, xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const auto count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> map(
        xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr),
        &std::free);
    if (!map) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    for (int code = 0; code < count; ++code)
        if (syms[code * map->keysyms_per_keycode] == keysym)
            return static_cast<xcb_keycode_t>(setup->min_keycode + code);
    return 0;
}

/// Queues a press and a release of the key to the window (sent events: the toolkit reads them as typed
/// keys); the caller flushes.
inline void queue_key(xcb_connection_t* connection, xcb_window_t window, xcb_keycode_t code) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    for (const uint8_t type : {uint8_t{XCB_KEY_PRESS}, uint8_t{XCB_KEY_RELEASE}}) {
        xcb_key_press_event_t key{};
        key.response_type = type;
        key.detail = code;
        key.root = root;
        key.event = window;
        key.child = XCB_NONE;
        key.same_screen = 1;
        key.time = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, window,
                       type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char*>(&key));
    }
}

}  // namespace uainflect::test

/*
 * Watches the application's native X11 events for a close message to one window and emits
 * requested() when it comes. The constructor needs both atoms before it installs the filter, and
 * the filter passes every event on.
 */
#include "ui/window/close_request.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>

namespace uainflect {

namespace {

unsigned intern(xcb_connection_t* connection, const char* name) {
    // The 1 asks for existing atoms only, so an unknown name yields 0, as does a failed request.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr) return 0;
    const unsigned atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

close_request::close_request(QWidget& window) : QObject(&window), window_(window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return;
    // The atoms exist already: Qt has interned them for its own windows.
    protocols_ = intern(x11->connection(), "WM_PROTOCOLS");
    delete_window_ = intern(x11->connection(), "WM_DELETE_WINDOW");
    if (protocols_ != 0 && delete_window_ != 0) QCoreApplication::instance()->installNativeEventFilter(this);
}

close_request::~close_request() {
    // The application may be gone by now; removing a filter that was never installed does nothing.
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool close_request::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by a client: 161 & 0x7f is 33, XCB_CLIENT_MESSAGE.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->type != protocols_ || client->data.data32[0] != delete_window_) return false;
    // winId() would create a missing native window, so the created state is tested first.
    if (!window_.testAttribute(Qt::WA_WState_Created) || client->window != window_.winId()) return false;
    emit requested();
    // Qt goes on as usual: it closes the window itself when nothing blocks it.
    return false;
}

}  // namespace uainflect

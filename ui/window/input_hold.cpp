#include "ui/window/input_hold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace uainflect {

namespace {

// Events held at most; more are dropped. Far above what a user types during any lookup, and a bound on
// what the replay costs.
constexpr std::size_t MAX_HELD_EVENTS = 100'000;

bool is_user_input(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
    }
}

}  // namespace

input_hold::input_hold(QWidget& window) : QObject(&window), window_(window) {}

input_hold::~input_hold() {
    end();
}

void input_hold::begin() {
    if (holding_) return;
    holding_ = true;
    // The application's filter sees an event before the window or widget it is for.
    QCoreApplication::instance()->installEventFilter(this);
}

void input_hold::end() {
    if (!holding_) return;
    holding_ = false;
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void input_hold::defer(std::function<void()> action) {
    queue_.push_back(held{nullptr, nullptr, std::move(action)});
}

void input_hold::replay() {
    while (!holding_ && !queue_.empty()) {
        held next = std::move(queue_.front());
        queue_.pop_front();
        if (next.action) {
            next.action();
        } else if (next.receiver) {
            // notify() rather than sendEvent(), which would clear the copy's spontaneous mark: the
            // window gets the event as it would have got the original.
            QCoreApplication::instance()->notify(next.receiver, next.event.get());
        }
    }
}

void input_hold::discard() {
    queue_.clear();
}

void input_hold::let_through(QWidget* widget) {
    let_through_ = widget;
}

bool input_hold::is_let_through(QObject* receiver, const QEvent& event) {
    if (!let_through_) return false;
    switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            break;
        default:
            return false;
    }
    // The window's own copy of the event comes first; where it lands decides.
    bool on_widget = receiver == let_through_.data();
    if (!on_widget && receiver == window_.windowHandle()) {
        const QPoint at = static_cast<const QMouseEvent&>(event).position().toPoint();
        const QWidget* under = window_.childAt(at);
        on_widget = under != nullptr && (under == let_through_ || let_through_->isAncestorOf(under));
    }
    if (event.type() == QEvent::MouseButtonPress && on_widget) pressed_through_ = true;
    if (event.type() == QEvent::MouseButtonRelease && pressed_through_) {
        if (receiver != window_.windowHandle()) pressed_through_ = false;
        return true;
    }
    return on_widget;
}

bool input_hold::is_for_window(QObject* receiver) const {
    if (receiver == nullptr) return false;
    if (receiver->isWindowType()) return receiver == window_.windowHandle();
    auto* widget = qobject_cast<QWidget*>(receiver);
    return widget != nullptr && widget->window() == &window_;
}

bool input_hold::eventFilter(QObject* watched, QEvent* event) {
    if (!holding_ || !is_user_input(event->type()) || !is_for_window(watched)) return false;
    // Input from the user arrives marked spontaneous; events that the program sends itself go on.
    // Input methods send their text as ordinary events.
    if (!event->spontaneous() && event->type() != QEvent::InputMethod) return false;
    if (is_let_through(watched, *event)) return false;
    if (queue_.size() >= MAX_HELD_EVENTS) return true;
    queue_.push_back(held{watched, std::unique_ptr<QEvent>(event->clone()), {}});
    return true;
}

}  // namespace uainflect

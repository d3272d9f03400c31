// Holding the user's input to one window while it waits, and handing it on afterwards in its order.
#pragma once

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>

class QEvent;
class QWidget;

namespace uainflect {

/// While holding, the keys, mouse buttons, motion and wheel turns that the window system delivers to one
/// window, and the input-method text for its widgets, are taken out of the event stream and kept in
/// order; everything else (painting, resizing, the window manager's pings, timers, the window's close)
/// goes on. replay() later hands each held event to its receiver as the toolkit would have, so a click
/// still focuses and presses, a double-click stays one, and a key goes to the focus widget.
///
/// Window shortcuts are the one part of key handling that runs before the window sees a key: the
/// caller defers a shortcut's action itself (defer()), and it takes its place among the held events.
class input_hold : public QObject {
    Q_OBJECT

  public:
    explicit input_hold(QWidget& window);
    ~input_hold() override;
    input_hold(const input_hold&) = delete;
    input_hold& operator=(const input_hold&) = delete;

    /// Starts holding.
    void begin();
    /// Stops holding; what was held waits for replay().
    void end();

    /// Queues an action behind the input held so far, e.g. a lookup asked for meanwhile.
    void defer(std::function<void()> action);
    /// Hands on what was queued, in order. An action that begins holding again (a deferred lookup)
    /// stops the replay there: the rest waits for that hold's own replay.
    void replay();
    /// Drops whatever is queued.
    void discard();
    /// Lets the mouse input on `widget` through while holding: a stop button stays a button.
    void let_through(QWidget* widget);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct held {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
        std::function<void()> action;
    };

    bool is_for_window(QObject* receiver) const;
    bool is_let_through(QObject* receiver, const QEvent& event);

    QWidget& window_;
    std::deque<held> queue_;
    bool holding_ = false;
    QPointer<QWidget> let_through_;
    bool pressed_through_ = false;  ///< a button press went through; so does its release
};

}  // namespace uainflect

// The window manager's request to close a window, seen even while a modal dialog blocks that window.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWidget;

namespace uainflect {

/// Qt drops a close request (WM_DELETE_WINDOW) for a window that a modal dialog blocks, so that closing
/// the main window while a message box is open would do nothing. This filter sees the request on X11
/// before Qt drops it and emits requested(); on other platforms it sees nothing.
class close_request : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

  public:
    /// Watches `window` (a top-level widget) for as long as it lives.
    explicit close_request(QWidget& window);
    ~close_request() override;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

  signals:
    void requested();

  private:
    QWidget& window_;
    unsigned protocols_ = 0;
    unsigned delete_window_ = 0;
};

}  // namespace uainflect

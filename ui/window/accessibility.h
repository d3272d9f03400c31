// What assistive technologies are told about the window's parts beyond what Qt's own interfaces say.
#pragma once

class QLabel;
class QString;
class QWidget;

namespace uainflect {

/// Makes `window` a window to assistive technologies (a plain top-level widget is a filler to them).
void mark_as_window(QWidget& window);
/// Makes `label` a status bar to assistive technologies, named by its text; each change of its text is
/// announced as a change of that name. Call both before anything asks for the widget's interface.
void mark_as_status_line(QLabel& label);
/// Makes `widget` a notification to assistive technologies, named by the text it last showed.
void mark_as_notification(QWidget& widget);
/// Tells assistive technologies that `notification` shows, with `text` as its name.
void show_notification(QWidget& notification, const QString& text);
/// The text `notification` last showed.
QString notification_text(const QWidget& notification);

}  // namespace uainflect

// What assistive technologies are told about the window's parts beyond what Qt's own interfaces say.
#pragma once

class QLabel;
class QWidget;

namespace uainflect {

/// Makes `window` a window to assistive technologies (a plain top-level widget is a filler to them).
void mark_as_window(QWidget& window);
/// Makes `label` a status bar to assistive technologies, named by its text; each change of its text is
/// announced as a change of that name. Call both before anything asks for the widget's interface.
void mark_as_status_line(QLabel& label);
/// Makes `widget` a notification to assistive technologies, named by its accessible name.
void mark_as_notification(QWidget& widget);

}  // namespace uainflect

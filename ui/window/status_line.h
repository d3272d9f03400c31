// The status line under the grid, whose every message is also said to a screen reader.
#pragma once

#include <QLabel>
#include <QString>

namespace uainflect {

class announcer;

/// A plain-text line that assistive technologies know as a status bar named by its text. A screen reader
/// does not read a status bar that lacks the focus, so each new message is also given to `news`, which
/// has it said whatever has the focus. Its texts are set through setText() and clear() here, which hide
/// the label's own: every message of the window passes this one place.
class status_line : public QLabel {
    Q_OBJECT

  public:
    status_line(announcer& news, QWidget* parent);

    /// Shows `text` and has it said; the same text again is said again, as its message is new.
    void setText(const QString& text);
    /// Empties the line; an empty line says nothing.
    void clear();

  private:
    announcer& news_;
};

}  // namespace uainflect

// News for a screen reader, whatever has the focus.
#pragma once

#include <QString>
#include <QWidget>

namespace uainflect {

/// Says texts to a screen reader while the focus stays where it is. Screen readers ignore a change of an
/// object without the focus (a status bar's new text included), and the toolkit has no call that
/// announces. What Orca does present from such an object is a notification that becomes showing: this
/// is one, of no size, that tells its showing anew with each text as its name, one event a text.
class announcer : public QWidget {
    Q_OBJECT

  public:
    explicit announcer(QWidget& window);

    /// Has `text` said; an empty text says nothing.
    void announce(const QString& text);
    /// The latest text said, empty before the first.
    QString last() const;
};

}  // namespace uainflect

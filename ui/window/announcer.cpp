#include "ui/window/announcer.h"

#include "ui/window/accessibility.h"

namespace uainflect {

announcer::announcer(QWidget& window) : QWidget(&window) {
    mark_as_notification(*this);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 0, 0);
}

void announcer::announce(const QString& text) {
    // The same text twice in a row is said twice: a second copy of one cell is news too.
    if (!text.isEmpty()) show_notification(*this, text);
}

QString announcer::last() const {
    return notification_text(*this);
}

}  // namespace uainflect

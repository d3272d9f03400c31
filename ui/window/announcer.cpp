#include "ui/window/announcer.h"

#include "ui/window/accessibility.h"

namespace uainflect {

announcer::announcer(QWidget& window) : QWidget(&window) {
    mark_as_notification(*this);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 0, 0);
    hide();
}

void announcer::announce(const QString& text) {
    if (text.isEmpty()) return;
    // Showing it is the news; the name it has then is what is said. A text said twice in a row is a
    // second showing, and said again.
    hide();
    setAccessibleName(text);
    show();
}

}  // namespace uainflect

#include "ui/window/status_line.h"

#include "ui/fonts/fonts.h"
#include "ui/window/accessibility.h"
#include "ui/window/announcer.h"

namespace uainflect {

status_line::status_line(announcer& news, QWidget* parent) : QLabel(parent), news_(news) {
    mark_as_status_line(*this);
    // The copied text shows here with its stress marks: the cells' families place U+0301 over Cyrillic.
    setFont(with_arial_families(font()));
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setMinimumHeight(fontMetrics().height());
}

void status_line::setText(const QString& text) {
    QLabel::setText(text);
    news_.announce(text);
}

void status_line::clear() {
    QLabel::clear();
}

}  // namespace uainflect

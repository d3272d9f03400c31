#include "ui/window/word_field.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>

#include "ui/window/word_limit.h"

namespace uainflect {

namespace {

constexpr int WORD_FIELD_CHARS = 20;

}  // namespace

word_field::word_field(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(int{MAX_WORD_CHARS});
}

QSize word_field::sizeHint() const {
    QSize hint = QLineEdit::sizeHint();
    const QFontMetrics metrics(font());
    // QLineEdit's own hint is 17 'x' wide plus frame and margins; keep those, change the text part.
    hint.rwidth() +=
        WORD_FIELD_CHARS * metrics.averageCharWidth() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
    return hint;
}

// A full field refuses every further character, yet the line edit checks each key against all its
// standard bindings (a list built anew per check) and restarts its cursor's blink first: a tenth of a
// millisecond a key, seconds for a held key or a replayed burst. A key that can only be refused is taken
// here, both as a shortcut candidate and as a key, exactly as the line edit would take it, and nothing
// else happens.
bool word_field::event(QEvent* e) {
    if ((e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) &&
        is_refused_character(*static_cast<QKeyEvent*>(e))) {
        e->accept();
        return true;
    }
    return QLineEdit::event(e);
}

bool word_field::is_refused_character(const QKeyEvent& key) const {
    constexpr Qt::KeyboardModifiers COMMANDS = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const QString text = key.text();
    return text.size() >= 1 && text.front().isPrint() && (key.modifiers() & COMMANDS) == 0 && !isReadOnly() &&
           !hasSelectedText() && this->text().size() >= maxLength();
}

}  // namespace uainflect

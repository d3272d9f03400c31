#include "ui/suggestions/suggestion_bar.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

#include "ui/fonts/fonts.h"

namespace uainflect {

namespace {

const QString LABEL = QStringLiteral("辞書形の候補:");
// The ideographic comma lists Ukrainian words in a Japanese sentence.
const QString LIST_SEPARATOR = QStringLiteral("、");

}  // namespace

suggestion_bar::suggestion_bar(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 5);
    row->setSpacing(5);
    label_ = new QLabel(LABEL, this);
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(unshaped(arial(14, QFont::Normal)));
    row->addWidget(label_);
    for (int i = 0; i < int{MAX_DICTIONARY_FORMS}; ++i) {
        auto* button = new QPushButton(this);
        // The form keeps its shaping: a stress mark or an apostrophe is placed by it.
        button->setFont(arial(14, QFont::Normal));
        button->setAutoDefault(false);
        const QString keys = QStringLiteral("Alt+%1").arg(i + 1);
        button->setToolTip(keys);
        button->setAccessibleDescription(QStringLiteral("辞書形の候補 %1（%2）").arg(i + 1).arg(keys));
        button->hide();
        connect(button, &QPushButton::clicked, this, [this, i] { choose(i); });
        row->addWidget(button);
        buttons_[static_cast<std::size_t>(i)] = button;
        // A window shortcut, not the button's own: that one clicks only after its press has been shown
        // for a tenth of a second.
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | static_cast<Qt::Key>(Qt::Key_1 + i)), this);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(false);
        shortcut->setEnabled(false);
        connect(shortcut, &QShortcut::activated, this, [this, i] { choose(i); });
        shortcuts_[static_cast<std::size_t>(i)] = shortcut;
    }
    row->addStretch(1);
    setVisible(false);
}

void suggestion_bar::offer(const QStringList& forms) {
    clear();
    forms_ = forms.mid(0, int{MAX_DICTIONARY_FORMS});
    if (forms_.isEmpty()) return;
    for (int i = 0; i < forms_.size(); ++i) {
        QPushButton* button = buttons_[static_cast<std::size_t>(i)];
        button->setText(forms_[i]);
        button->setAccessibleName(forms_[i]);
        button->show();
        shortcuts_[static_cast<std::size_t>(i)]->setEnabled(true);
    }
    show();
    emit offered(LABEL + QLatin1Char(' ') + forms_.join(LIST_SEPARATOR));
}

void suggestion_bar::clear() {
    forms_.clear();
    for (std::size_t i = 0; i < MAX_DICTIONARY_FORMS; ++i) {
        buttons_[i]->hide();
        shortcuts_[i]->setEnabled(false);
    }
    hide();
}

QStringList suggestion_bar::forms() const {
    return forms_;
}

QPushButton* suggestion_bar::button(int i) const {
    return buttons_.at(static_cast<std::size_t>(i));
}

void suggestion_bar::place_in_tab_order(QWidget* before, QWidget* after) {
    QWidget* previous = before;
    for (QPushButton* button : buttons_) {
        setTabOrder(previous, button);
        previous = button;
    }
    setTabOrder(previous, after);
}

void suggestion_bar::choose(int i) {
    if (i >= forms_.size()) return;
    // Copied: the choice starts a lookup, which clears the forms.
    const QString form = forms_[i];
    emit chosen(form);
}

}  // namespace uainflect

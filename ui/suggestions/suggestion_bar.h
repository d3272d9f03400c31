// The row of dictionary forms offered when a word's table was not found.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>

#include "ui/suggestions/morphology_dictionary.h"

class QLabel;
class QPushButton;
class QShortcut;

namespace uainflect {

/// A label and one button per dictionary form, hidden while it offers none. Alt+1 to Alt+9 choose the
/// forms in their order anywhere in the window; each button is named by its form for assistive
/// technologies and lies in the tab order after the widget given to place_in_tab_order().
class suggestion_bar : public QWidget {
    Q_OBJECT

  public:
    explicit suggestion_bar(QWidget* parent = nullptr);

    /// Shows these forms, the first MAX_DICTIONARY_FORMS of them, and announces them (offered()); no
    /// forms, nothing shown.
    void offer(const QStringList& forms);
    /// Hides the forms.
    void clear();
    /// The forms shown.
    QStringList forms() const;
    /// The button of the `i`-th form (from 0), shown or not.
    QPushButton* button(int i) const;

    /// Puts the buttons into the tab order between `before` and `after`.
    void place_in_tab_order(QWidget* before, QWidget* after);

  signals:
    /// The user chose a form: a click, Space on a button, or its Alt+digit.
    void chosen(const QString& form);
    /// The forms are shown; `announcement` says so in a sentence for the status line.
    void offered(const QString& announcement);

  private:
    void choose(int i);

    QLabel* label_ = nullptr;
    std::array<QPushButton*, MAX_DICTIONARY_FORMS> buttons_{};
    std::array<QShortcut*, MAX_DICTIONARY_FORMS> shortcuts_{};
    QStringList forms_;
};

}  // namespace uainflect

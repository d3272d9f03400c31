// The word field: a line edit sized for a word, holding at most MAX_WORD_CHARS.
#pragma once

#include <QLineEdit>

class QEvent;
class QKeyEvent;

namespace uainflect {

/// A line edit as wide as twenty average characters of its font, holding at most MAX_WORD_CHARS
/// (the longest Ukrainian words are about 30 letters).
class word_field : public QLineEdit {
  public:
    explicit word_field(QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    bool event(QEvent* e) override;

  private:
    bool is_refused_character(const QKeyEvent& key) const;
};

}  // namespace uainflect

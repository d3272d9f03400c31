// A row of controls that wraps onto further rows where the width is too small for them all.
#pragma once

#include <QLayout>
#include <QList>

namespace uainflect {

/// Lays its widgets out left to right at their size hints, each row centred and its widgets centred
/// vertically in it; a widget that no longer fits starts the next row. Each widget keeps the space
/// before it except at the start of a row, so that no control is ever cut or squeezed below its hint.
class wrapping_bar : public QLayout {
  public:
    explicit wrapping_bar(QWidget* parent = nullptr);
    ~wrapping_bar() override;

    /// Adds `widget` at the end, `space_before` pixels after the previous one in its row.
    void add_widget(QWidget* widget, int space_before);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

  private:
    /// Places the items within `rect` (or only measures, when `place` is false); the height used.
    int arrange(const QRect& rect, bool place) const;

    struct entry {
        QLayoutItem* item;
        int space_before;
    };
    QList<entry> entries_;
};

}  // namespace uainflect

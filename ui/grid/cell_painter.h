// How the grid's cells are drawn: the background as the style has it, then each text that shows in a
// cell, its own or a neighbour's drawn over it.
#pragma once

#include <QFont>
#include <QHash>
#include <QRect>
#include <QStringList>
#include <QStyledItemDelegate>
#include <optional>

#include "ui/grid/grid_fitting.h"

class QFontMetrics;
class QTreeView;

namespace uainflect {

/// Where and how the shown text of a cell is drawn: the rect in viewport coordinates (within the
/// cell's margins, over empty neighbours where it overflows), the font and the lines.
struct cell_drawing {
    QRect rect;
    QFont font;
    QStringList lines;
    bool whole = true;
};

/// The delegate of the grid's view. A text fills the room its column and empty neighbours give it,
/// smaller or in two lines where it has to (fit_text()); how it fits is worked out once per text, room
/// and size and kept for the cells on screen, so that repainting costs no text layout.
class cell_painter : public QStyledItemDelegate {
  public:
    explicit cell_painter(QTreeView& view);

    /// The cells' font, row height and floor size.
    void set_font(const QFont& font, int row_height, qreal floor);
    const QFont& font() const { return font_; }
    int row_height() const { return row_height_; }

    /// The drawing of the cell at `index` in the view as it is laid out now; nothing for an empty cell.
    std::optional<cell_drawing> drawing_of(const QModelIndex& index) const;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    const text_fit& fit_of(const QModelIndex& index, const QString& text, int room, int height) const;
    /// The lines of a drawing as painted: elided where the text is not whole.
    QStringList painted_lines(const QModelIndex& index, const cell_drawing& drawing,
                              const QFontMetrics& metrics) const;

    QTreeView& view_;
    QFont font_;
    int row_height_ = 0;
    qreal floor_ = FLOOR_POINTS;
    struct known_fit {
        QString text;
        int room = 0;
        int height = 0;
        text_fit fit;
        // The lines elided to the width they were last painted in.
        QStringList elided;
        int elided_width = -1;
    };
    // By row and column; an entry counts only for the text, room and height it was made for.
    mutable QHash<quint64, known_fit> fits_;
};

}  // namespace uainflect

// The grid that shows the glossed inflection table, and the window's own scroll bar that mirrors it.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <array>
#include <optional>

#include "shaping/table_shaping.h"
#include "ui/grid_fitting.h"

class QScrollBar;

namespace uainflect {

/// A flat, read-only list of five centred columns, rows 36 px high (or as high as the cell font's line
/// where a large font DPI asks for more); it asks for the height of fourteen rows below its empty header
/// strip. The columns start 180 px each; once rows are in, they share the view's width by what their
/// texts need (see share_width()), and a text with empty cells beside it is drawn over them. A text
/// that still does not fit its room is drawn smaller or in two lines (fit_text()). The user may drag the
/// header's dividers; the widths set so stay until the next table. The arrow keys move a
/// current cell, and Ctrl+C asks for its copy as a double-click does.
class inflection_grid : public QTreeWidget {
    Q_OBJECT

  public:
    explicit inflection_grid(QWidget* parent = nullptr);

    /// Forgets the rows' needs with the rows.
    void reset() override;

    /// Appends one display row at the end. A cell longer than 200 characters shows its start and an
    /// ellipsis (its tooltip up to 500 characters); cell_text_at() still gives it whole.
    void append_row(const display_row& row);
    /// The whole text of the cell under `pos` (viewport coordinates), or nothing where no cell is: the
    /// area below the last row, an empty grid.
    std::optional<QString> cell_text_at(QPoint pos) const;

    /// Where and how the shown text of the cell at `index` is drawn: the rect in viewport coordinates
    /// (within the cell's margins, over empty neighbours where it overflows), the font and the lines.
    /// Nothing for an empty cell.
    struct cell_drawing {
        QRect rect;
        QFont font;
        QStringList lines;
        bool whole = true;
    };
    std::optional<cell_drawing> drawing_of(const QModelIndex& index) const;

    QSize sizeHint() const override;

  signals:
    /// The user asked for the copy of the cell at `pos` (viewport coordinates): a double-click of the
    /// primary button there, or Ctrl+C on the current cell.
    void copy_requested(QPoint pos);
    /// The view has just set its own scroll bar's range and page step.
    void geometries_updated();

  protected:
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    /// Sets the columns' widths from the texts' needs and the view's width.
    void fit_columns();
    int row_height() const;
    int scaled(int pixels) const;

    // What the rows' texts need, kept up to date as rows come in: per column the widest text that has
    // to fit its own cell, and per span (first, last, own column) the widest that may overflow.
    column_widths own_need_{};
    std::array<std::array<column_widths, GRID_COLUMNS>, GRID_COLUMNS> span_need_{};
    bool fitting_ = false;
    bool user_sized_ = false;
    bool dragging_divider_ = false;
};

/// Makes `bar` stand in for the grid's own vertical scroll bar: each follows the other.
void link_scroll_bar(inflection_grid& grid, QScrollBar& bar);

}  // namespace uainflect

// The grid that shows the glossed inflection table, and the window's own scroll bar that mirrors it.
#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <optional>
#include <vector>

#include "shaping/form_places.h"
#include "shaping/table_shaping.h"
#include "ui/grid/cell_painter.h"
#include "ui/grid/grid_fitting.h"
#include "ui/grid/grid_item.h"
#include "ui/grid/grid_zoom.h"

class QScrollBar;

namespace uainflect {

class column_fitting;

/// A flat, read-only list of five centred columns, rows 36 px high (or as high as the cell font's line
/// where a large font DPI asks for more); it asks for the height of fourteen rows below its empty header
/// strip. Its rows are grid_item objects (see there for the roles of a cell). The columns start 180 px
/// each; once rows are in, they share the view's width by what their texts need (column_fitting), and a
/// text with empty cells beside it is drawn over them (cell_painter). A text that still does not fit its
/// room is drawn smaller or in two lines (fit_text()). The user may drag the header's dividers; the
/// widths set so stay until the next table. The arrow keys move a current cell; Shift with the arrows or
/// a click, a drag, and Ctrl+A select a rectangle of cells. Ctrl+C asks for the copy of the selection:
/// of one cell as a double-click does, of more as a table. Its text size steps with Ctrl+plus,
/// Ctrl+minus, Ctrl+0 and Ctrl with the wheel (see grid_zoom); where the table no longer fits the view's
/// width at that size, the grid scrolls sideways. Only the rows on screen are laid out and painted; a
/// table far larger than the dictionary's is measured a slice at a time between the window's events.
class inflection_grid : public QTreeWidget {
    Q_OBJECT

  public:
    explicit inflection_grid(QWidget* parent = nullptr);

    /// Forgets the rows' needs with the rows.
    void reset() override;

    /// The grid's rows replaced by `rows`, in one change of the model.
    void set_rows(const std::vector<display_row>& rows);
    /// Appends one display row at the end. A cell longer than 200 characters shows its start and an
    /// ellipsis (its tooltip up to 500 characters); cell_text_at() still gives it whole.
    void append_row(const display_row& row);
    /// The whole text of the cell under `pos` (viewport coordinates), or nothing where no cell is: the
    /// area below the last row, an empty grid.
    std::optional<QString> cell_text_at(QPoint pos) const;

    /// Where and how the shown text of the cell at `index` is drawn. Nothing for an empty cell.
    using cell_drawing = uainflect::cell_drawing;
    std::optional<cell_drawing> drawing_of(const QModelIndex& index) const;

    QSize sizeHint() const override;

    /// The cells of the rectangle from `top`, `left` to `bottom`, `right` (inclusive), whole as
    /// cell_text_at() gives them, row by row.
    QList<QStringList> cells(int top, int left, int bottom, int right) const;

    /// The copy of the selection (or, with none, of the current cell): copy_requested() for one cell,
    /// table_copy_requested() with the rectangle around the selected cells for more.
    void copy_selection();
    /// The copy of every row as a table; nothing in a grid without rows.
    void copy_whole_table();

    /// Marks `cells` as holding the form the user came from: a background of their own (form_mark.h),
    /// kept under the selection and at every text size, and `description` as each one's accessible
    /// description. The first becomes the current cell, scrolled into view; the selection stays. The
    /// marks before go; they go with the rows too. Cells beyond the rows are left out.
    void set_marked_cells(const std::vector<cell_place>& cells, const QString& description);
    /// The cells marked, in the order given.
    const std::vector<cell_place>& marked_cells() const { return marked_; }

    /// The text size, as grid_zoom steps it.
    const grid_zoom& zoom() const { return zoom_; }
    /// Steps the text size up or down by `steps`, or back to the start size; the rows and columns are
    /// fitted to it again. zoomed() tells a change.
    void zoom_by(int steps);
    void reset_zoom();
    /// The height of a row at the current text size.
    int row_height() const;
    /// Whether rows of a large table are still being measured for the columns' widths.
    bool is_fitting() const;

  signals:
    /// The user asked for the copy of the cell at `pos` (viewport coordinates): a double-click of the
    /// primary button there, or Ctrl+C on the current cell.
    void copy_requested(QPoint pos);
    /// The user asked for the copy of `cells`, a rectangle of more than one cell, as a table.
    void table_copy_requested(const QList<QStringList>& cells);
    /// The text size changed (see zoom()).
    void zoomed();
    /// The view has just set its own scroll bar's range and page step.
    void geometries_updated();

  protected:
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

  private:
    /// Sets the columns' widths from the texts' needs and the view's width.
    void fit_columns();
    void apply_zoom();
    int row_height_at(qreal points) const;
    int scaled(int pixels) const;

    grid_zoom zoom_;
    wheel_notches wheel_;
    cell_painter* painter_ = nullptr;
    column_fitting* fitting_ = nullptr;
    std::vector<cell_place> marked_;
    class grid_menu* menu_ = nullptr;
    bool fitting_columns_ = false;
    bool user_sized_ = false;
    bool dragging_divider_ = false;
};

/// Makes `bar` stand in for the grid's own vertical scroll bar: each follows the other.
void link_scroll_bar(inflection_grid& grid, QScrollBar& bar);

}  // namespace uainflect

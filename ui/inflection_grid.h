// The grid that shows the glossed inflection table, and the window's own scroll bar that mirrors it.
#pragma once

#include <QPoint>
#include <QString>
#include <QTreeWidget>
#include <optional>

#include "shaping/table_shaping.h"

class QScrollBar;

namespace uainflect {

/// A flat, read-only list of five centred columns, 180 px each and stretching, rows 36 px high; it asks
/// for the height of fourteen rows below its empty header strip.
class inflection_grid : public QTreeWidget {
    Q_OBJECT

  public:
    explicit inflection_grid(QWidget* parent = nullptr);

    /// Appends one display row at the end. A cell longer than 200 characters shows its start and an
    /// ellipsis (its tooltip up to 500 characters); cell_text_at() still gives it whole.
    void append_row(const display_row& row);
    /// The whole text of the cell under `pos` (viewport coordinates), or nothing where no cell is: the
    /// area below the last row, an empty grid.
    std::optional<QString> cell_text_at(QPoint pos) const;

    QSize sizeHint() const override;

  signals:
    /// A double-click of the primary button on the viewport, at `pos` in viewport coordinates.
    void cell_double_clicked(QPoint pos);
    /// The view has just set its own scroll bar's range and page step.
    void geometries_updated();

  protected:
    void updateGeometries() override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

/// Makes `bar` stand in for the grid's own vertical scroll bar: each follows the other.
void link_scroll_bar(inflection_grid& grid, QScrollBar& bar);

}  // namespace uainflect

/*
 * Keeps the grid's selection to one rectangle: as_rectangle() filters the flags a click or key
 * brings, selected_rect() reads the bounds back, and cells_of() turns bounds into rows of text.
 */
#include "ui/grid/grid_selection.h"

#include <QTreeWidget>
#include <algorithm>

#include "ui/grid/grid_item.h"

namespace uainflect {

std::optional<cell_rect> selected_rect(const QItemSelectionModel& selection) {
    const QItemSelection ranges = selection.selection();
    std::optional<cell_rect> around;
    for (const QItemSelectionRange& range : ranges) {
        // An invalid range can report -1 for its edges, which would pull top and left off the
        // table.
        if (!range.isValid()) continue;
        if (!around) {
            around = cell_rect{range.top(), range.left(), range.bottom(), range.right()};
            continue;
        }
        // Ranges at row 0, column 1 and row 3, column 2 give rows 0 to 3 and columns 1 to 2, 8
        // cells.
        around->top = std::min(around->top, range.top());
        around->left = std::min(around->left, range.left());
        around->bottom = std::max(around->bottom, range.bottom());
        around->right = std::max(around->right, range.right());
    }
    return around;
}

QList<QStringList> cells_of(const QTreeWidget& grid, const cell_rect& rect) {
    QList<QStringList> rows;
    rows.reserve(rect.bottom - rect.top + 1);
    for (int r = rect.top; r <= rect.bottom; ++r) {
        const QTreeWidgetItem* item = grid.topLevelItem(r);
        QStringList row;
        row.reserve(rect.right - rect.left + 1);
        for (int c = rect.left; c <= rect.right; ++c)
            row << (item != nullptr ? item->data(c, WHOLE_TEXT_ROLE).toString() : QString());
        rows << row;
    }
    return rows;
}

QItemSelectionModel::SelectionFlags as_rectangle(QItemSelectionModel::SelectionFlags flags) {
    if (flags.testFlag(QItemSelectionModel::Toggle)) {
        // Toggle has to go, as it would conflict with the Select inside ClearAndSelect; other
        // flags pass through.
        flags.setFlag(QItemSelectionModel::Toggle, false);
        flags |= QItemSelectionModel::ClearAndSelect;
    }
    return flags;
}

}  // namespace uainflect

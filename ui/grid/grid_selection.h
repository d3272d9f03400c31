// The grid's selection, always a rectangle of cells, and the texts a copy of it takes.
#pragma once

#include <QItemSelectionModel>
#include <QList>
#include <QStringList>
#include <optional>

class QTreeWidget;

namespace uainflect {

/// Rows and columns, inclusive.
struct cell_rect {
    int top = 0;
    int left = 0;
    int bottom = -1;
    int right = -1;
    qsizetype cells() const { return qsizetype(bottom - top + 1) * (right - left + 1); }
};

/// The rectangle around every selected cell, nothing without a selection. Reads the selection's ranges,
/// never a list of its cells, so that a select-all of a large table costs no more than of a small one.
std::optional<cell_rect> selected_rect(const QItemSelectionModel& selection);

/// The whole texts of the cells of `rect`, row by row; an empty text beyond the rows. The texts are
/// shared with the grid's, not copied.
QList<QStringList> cells_of(const QTreeWidget& grid, const cell_rect& rect);

/// What a click, a drag or a key does to the selection, `flags` as the view would have it: Ctrl+click
/// and Ctrl+Space start a new rectangle instead of adding or removing single cells, so that a selection
/// stays the shape a table copy keeps.
QItemSelectionModel::SelectionFlags as_rectangle(QItemSelectionModel::SelectionFlags flags);

}  // namespace uainflect

/*
 * Keeps what is spoken of the grid in step with its rows. Model signals drive the column names,
 * which are worked out from the top rows and stored as header data under the accessible roles. A
 * table swap has a fixed order: constructing quiet_replacement notes the focused cell and empties
 * the grid, the new rows go in, and done() then restores the current cell. Nothing is restored if
 * the grid had no focus.
 */
#include "ui/grid/grid_accessibility.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <algorithm>

#include "shaping/table_places.h"
#include "ui/grid/inflection_grid.h"

namespace uainflect {

namespace {

// The shaping puts at most two header rows first: only a change there can rename a column.
constexpr int HEADER_ROWS_AT_MOST = 2;

QString place_of(int column) {
    return QStringLiteral("%1列目").arg(column + 1);
}

QString kind_name(table_kind kind) {
    switch (kind) {
        case table_kind::by_case_and_gender:
            return QStringLiteral("形容詞");
        case table_kind::verb:
            return QStringLiteral("動詞");
        case table_kind::by_case_and_number:
            break;
    }
    return QStringLiteral("名詞");
}

}  // namespace

column_naming::column_naming(QAbstractItemModel& model) : QObject(&model), model_(model) {
    const auto renamed_from = [this](const QModelIndex& parent, int first) {
        // Rows under a parent are not table rows, and a change from row 2 on leaves both possible
        // header rows where they were, so appending the body of a table renames nothing.
        if (!parent.isValid() && first < HEADER_ROWS_AT_MOST) name_columns();
    };
    connect(&model_, &QAbstractItemModel::rowsInserted, this,
            [renamed_from](const QModelIndex& parent, int first, int) { renamed_from(parent, first); });
    connect(&model_, &QAbstractItemModel::rowsRemoved, this,
            [renamed_from](const QModelIndex& parent, int first, int) { renamed_from(parent, first); });
    connect(&model_, &QAbstractItemModel::modelReset, this, &column_naming::name_columns);
    // No signal comes for rows already in the model, so the first names are set here.
    name_columns();
}

void column_naming::name_columns() {
    // Header rows are short: the shown text is the whole one.
    std::vector<display_row> top;
    for (int r = 0; r < std::min(model_.rowCount(), HEADER_ROWS_AT_MOST); ++r) {
        display_row& row = top.emplace_back();
        for (int c = 0; c < GRID_COLUMNS; ++c)
            row.push_back(model_.index(r, c).data(Qt::DisplayRole).toString().toStdString());
    }
    const std::array<std::string, MAX_COLS> headings = column_headings(top);
    for (int c = 0; c < GRID_COLUMNS; ++c) {
        const auto& heading = headings[static_cast<std::size_t>(c)];
        const QString name = heading.empty() ? place_of(c) : QString::fromStdString(heading);
        // Compared first, so that an unchanged name is not written again and announces no header
        // change.
        if (model_.headerData(c, Qt::Horizontal, Qt::AccessibleTextRole).toString() != name)
            model_.setHeaderData(c, Qt::Horizontal, name, Qt::AccessibleTextRole);
        if (model_.headerData(c, Qt::Horizontal, Qt::AccessibleDescriptionRole).toString() != place_of(c))
            model_.setHeaderData(c, Qt::Horizontal, place_of(c), Qt::AccessibleDescriptionRole);
    }
}

quiet_replacement::quiet_replacement(inflection_grid& grid) : grid_(grid) {
    const QModelIndex current = grid.currentIndex();
    // Read before clear(), which invalidates the index; without focus row_ stays -1 and done()
    // returns early.
    if (grid.hasFocus() && current.isValid()) {
        row_ = current.row();
        column_ = current.column();
    }
    // The view repaints the emptied grid whole; nothing else follows the selection.
    const QSignalBlocker quiet(grid.selectionModel());
    grid.clear();
}

void quiet_replacement::done() const {
    const int rows = grid_.model()->rowCount();
    if (row_ < 0 || rows == 0) return;
    // A kept row 6 with 4 new rows gives min(6, 3), so row 3.
    grid_.setCurrentIndex(grid_.model()->index(std::min(row_, rows - 1), column_));
}

QString table_arrival(const QString& word, const std::vector<display_row>& rows) {
    return QStringLiteral("%1 の変化表（%2）").arg(word, kind_name(kind_of_table(rows)));
}

}  // namespace uainflect

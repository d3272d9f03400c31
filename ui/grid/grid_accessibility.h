// What a screen reader is told of the grid beyond Qt's own table interface: the columns named by the
// header rows' texts, and the words that say a table has arrived.
#pragma once

#include <QObject>
#include <QString>
#include <vector>

#include "shaping/table_row.h"

class QAbstractItemModel;

namespace uainflect {

class inflection_grid;

/// Names the columns of the grid whose rows `model` holds to assistive technologies by the texts of the
/// header rows over them (column_headings()), kept up to date as rows come and go; a column they say
/// nothing of is named by its place, 「2列目」. A screen reader says a column's name as the focus moves
/// into it, while the strip the eye sees stays empty. Each column's place stays its description. A child
/// of the model, which it alone reads: the model empties itself as it goes, after the view has gone.
class column_naming : public QObject {
    Q_OBJECT

  public:
    explicit column_naming(QAbstractItemModel& model);

  private:
    void name_columns();

    QAbstractItemModel& model_;
};

/// A replacement of the grid's rows that keeps assistive technologies from asking about cells that are
/// gone. Qt's interface for a tree view keeps every cell interface it made, and warns of each question
/// about one whose row has gone; a screen reader asks about the sources of the events it is handed, later
/// than they were sent, and about the cell that had its focus. So the old rows go without the events of
/// their deselection (sent just before they go), and the focus, where the grid has it, moves to the cell
/// at the same place of the new rows (their last row where they are fewer).
class quiet_replacement {
  public:
    /// Empties `grid`.
    explicit quiet_replacement(inflection_grid& grid);
    /// The new rows are in: the current cell is put back at the kept place, if the grid had the focus.
    void done() const;

  private:
    inflection_grid& grid_;
    int row_ = -1;
    int column_ = -1;
};

/// What a screen reader says when the table for `word` arrives with `rows`: 「вода の変化表（名詞）」.
QString table_arrival(const QString& word, const std::vector<display_row>& rows);

}  // namespace uainflect

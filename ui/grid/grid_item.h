// One row of the grid, and the roles its cells answer.
#pragma once

#include <QString>
#include <QTreeWidgetItem>
#include <array>

#include "shaping/table_shaping.h"
#include "ui/grid/grid_fitting.h"

namespace uainflect {

/// The cell's whole text (QString), however long; DisplayRole gives its start where it is long.
inline constexpr int WHOLE_TEXT_ROLE = Qt::UserRole;
/// Room for a mark a cell may carry (bool, false unless set with setData()); the grid keeps it.
inline constexpr int MARKED_ROLE = Qt::UserRole + 1;

/// A row of five cells whose texts are fixed when it is made. Each cell answers:
/// - Qt::DisplayRole: the text shown, its first SHOWN_CHARS code points and an ellipsis where longer;
/// - WHOLE_TEXT_ROLE: the whole text, what every copy takes;
/// - Qt::ToolTipRole: the start of the text, up to TOOLTIP_CHARS code points, escaped in a paragraph
///   of the cells' fonts (nothing for an empty cell), made when it is asked for;
/// - Qt::TextAlignmentRole: centred.
/// Every other role (MARKED_ROLE, Qt::AccessibleTextRole, Qt::AccessibleDescriptionRole, ...) is kept
/// as setData() sets it, as any item's. The cells' font is the grid's, set by its painter.
class grid_item : public QTreeWidgetItem {
  public:
    explicit grid_item(const display_row& row);

    QVariant data(int column, int role) const override;
    /// The whole text of the cell in `column`; empty beyond the row.
    QString whole_text(int column) const;
    /// The shown text (DisplayRole) of the cell in `column`.
    QString shown_text(int column) const;

  private:
    std::array<QString, GRID_COLUMNS> whole_;
    // Null where the whole text is shown.
    std::array<QString, GRID_COLUMNS> shown_;
};

}  // namespace uainflect

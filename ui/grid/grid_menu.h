// The grid's context menu and the commands it shares with the grid's keys.
#pragma once

#include <QObject>
#include <QPoint>

class QAction;
class QMenu;

namespace uainflect {

class inflection_grid;

/// Copy the selection (or the cell), copy the whole table, select all: each an action of the grid with
/// its key (Ctrl+C, Ctrl+Shift+C, Ctrl+A) while the grid has the focus, and an entry of the menu that
/// shows it. Owned by the grid.
class grid_menu : public QObject {
    Q_OBJECT

  public:
    explicit grid_menu(inflection_grid& grid);

    /// Opens the menu at `global` (screen coordinates), its entries set for the selection at hand.
    void open_at(QPoint global);
    /// Opens the menu at the current cell (or the selection's first, or the view's corner), the cell
    /// scrolled into view first: the menu key's place.
    void open_at_current();
    bool is_open() const;
    QMenu& menu() const { return *menu_; }

    QAction* copy_selection = nullptr;
    QAction* copy_table = nullptr;
    QAction* select_all = nullptr;

  private:
    void update_entries();

    inflection_grid& grid_;
    QMenu* menu_ = nullptr;
};

}  // namespace uainflect

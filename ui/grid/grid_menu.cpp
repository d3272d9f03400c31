/*
 * Builds three actions that serve both as the grid's keys and as the entries of its context menu,
 * so either way runs the same command. Both ways of opening the menu end in open_at(), which sets
 * the wording and the enabled states from the selection just before the popup. Those states last
 * only while the menu is up: hiding it enables all three again.
 */
#include "ui/grid/grid_menu.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QMenu>
#include <optional>

#include "ui/fonts/fonts.h"
#include "ui/grid/grid_selection.h"
#include "ui/grid/inflection_grid.h"

namespace uainflect {

namespace {

const QString COPY_CELL_TEXT = QStringLiteral("セルをコピー");
const QString COPY_SELECTION_TEXT = QStringLiteral("選択範囲をコピー");
const QString COPY_TABLE_TEXT = QStringLiteral("表全体をコピー");
const QString SELECT_ALL_TEXT = QStringLiteral("すべて選択");
const QString MENU_NAME = QStringLiteral("変化表のメニュー");

}  // namespace

grid_menu::grid_menu(inflection_grid& grid) : QObject(&grid), grid_(grid), menu_(new QMenu(&grid)) {
    menu_->setTitle(MENU_NAME);
    menu_->setAccessibleName(MENU_NAME);
    menu_->setFont(unshaped(menu_->font()));
    const auto add = [this](const QString& text, QKeySequence key, auto command) {
        auto* action = new QAction(text, this);
        action->setShortcut(key);
        // Only while the grid (or its menu) has the focus: Ctrl+C and Ctrl+A in the word field are its own.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Some platforms leave shortcuts out of context menus unless asked.
        action->setShortcutVisibleInContextMenu(true);
        connect(action, &QAction::triggered, &grid_, command);
        // On the grid the action answers its key while the menu is closed; in the menu it is the
        // entry.
        grid_.addAction(action);
        menu_->addAction(action);
        return action;
    };
    copy_selection = add(COPY_SELECTION_TEXT, QKeySequence::Copy, [this] { grid_.copy_selection(); });
    copy_table = add(COPY_TABLE_TEXT, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
                     [this] { grid_.copy_whole_table(); });
    select_all = add(SELECT_ALL_TEXT, QKeySequence::SelectAll, [this] { grid_.selectAll(); });
    // Covers a menu shown through menu() as well, which bypasses open_at().
    connect(menu_, &QMenu::aboutToShow, this, &grid_menu::update_entries);
    // A disabled action's key does nothing: the keys stay on while the menu is closed, and do nothing
    // by themselves where there is nothing to copy or select.
    connect(menu_, &QMenu::aboutToHide, this, [this] {
        for (QAction* action : {copy_selection, copy_table, select_all}) action->setEnabled(true);
    });
}

void grid_menu::update_entries() {
    const bool has_rows = grid_.topLevelItemCount() > 0;
    const std::optional<cell_rect> selected = selected_rect(*grid_.selectionModel());
    copy_selection->setText(selected && selected->cells() > 1 ? COPY_SELECTION_TEXT : COPY_CELL_TEXT);
    // With nothing selected the current cell is enough, as the grid's copy_selection() falls back
    // to it.
    copy_selection->setEnabled(selected.has_value() || grid_.currentIndex().isValid());
    copy_table->setEnabled(has_rows);
    select_all->setEnabled(has_rows);
}

void grid_menu::open_at(QPoint global) {
    update_entries();
    menu_->popup(global);
}

void grid_menu::open_at_current() {
    QModelIndex at = grid_.currentIndex();
    if (const std::optional<cell_rect> selected = selected_rect(*grid_.selectionModel());
        !at.isValid() && selected)
        at = grid_.model()->index(selected->top, selected->left);
    QPoint pos = grid_.viewport()->rect().topLeft();
    if (at.isValid()) {
        grid_.scrollTo(at);
        // Centre of the visible part: a cell spanning x 0 to 399 in a view 300 wide gives 149, not
        // 199.
        const QRect cell = grid_.visualRect(at).intersected(grid_.viewport()->rect());
        pos = cell.isEmpty() ? grid_.visualRect(at).center() : cell.center();
    }
    // visualRect() is in viewport coordinates, so mapping from the grid itself would be off by the
    // header's height.
    open_at(grid_.viewport()->mapToGlobal(pos));
}

bool grid_menu::is_open() const {
    return menu_->isVisible();
}

}  // namespace uainflect

#include "ui/grid/inflection_grid.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/grid/column_fitting.h"
#include "ui/grid/form_mark.h"
#include "ui/grid/grid_accessibility.h"
#include "ui/grid/grid_menu.h"
#include "ui/grid/grid_selection.h"

namespace uainflect {

namespace {

constexpr int COLUMN_WIDTH = 180;
constexpr int ROW_HEIGHT = 36;
constexpr int VISIBLE_ROWS = 14;

/// The empty header strip. The stock header measures every section in the bold of a highlighted
/// section, which is a font of its own to load before the first frame; the strip's titles are empty and
/// never highlighted, so it is measured in the font it is drawn in.
class empty_strip : public QHeaderView {
  public:
    explicit empty_strip(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

  protected:
    QSize sectionSizeFromContents(int logical_index) const override {
        ensurePolished();
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.section = logical_index;
        option.fontMetrics = fontMetrics();
        option.text = model()->headerData(logical_index, orientation(), Qt::DisplayRole).toString();
        return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
    }
};

}  // namespace

inflection_grid::inflection_grid(QWidget* parent)
    : QTreeWidget(parent), painter_(new cell_painter(*this)), fitting_(new column_fitting(*this)) {
    setHeader(new empty_strip(this));
    setColumnCount(GRID_COLUMNS);
    setHeaderLabels(QStringList(GRID_COLUMNS, QString()));
    // The strip stays empty to the eye; a screen reader names the columns by the header rows.
    new column_naming(*model());
    setAccessibleName(QStringLiteral("変化表"));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    painter_->set_font(cell_font_at(zoom_.points()), row_height(), floor_points_for(zoom_.points()));
    fitting_->set_font(painter_->font(), row_height(), floor_points_for(zoom_.points()));
    setItemDelegate(painter_);
    connect(fitting_, &column_fitting::measured, this, &inflection_grid::fit_columns);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One current cell, moved by the arrow keys; with Shift, a click or a drag a rectangle of them.
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAllColumnsShowFocus(false);
    setFrameShape(QFrame::NoFrame);
    // Only where the table at a larger text size is wider than the view.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The window's own bar at its right edge stands in for the view's.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView* strip = header();
    strip->setMinimumSectionSize(1);
    strip->setDefaultSectionSize(scaled(COLUMN_WIDTH));
    // The dividers can be dragged; widths the user set stay until the next table.
    strip->setSectionResizeMode(QHeaderView::Interactive);
    strip->setStretchLastSection(false);
    strip->setSectionsMovable(false);
    strip->setSectionsClickable(false);
    strip->setDefaultAlignment(Qt::AlignCenter);
    // Only a drag of the user's counts: the header also sets sizes of its own when the model resets.
    strip->viewport()->installEventFilter(this);
    connect(strip, &QHeaderView::sectionResized, this, [this] {
        if (dragging_divider_) user_sized_ = true;
    });
    menu_ = new grid_menu(*this);

    // The text size is the window's: its keys work wherever the focus is, the word field included.
    const auto add_zoom_action = [this](QList<QKeySequence> keys, auto step) {
        auto* action = new QAction(this);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, step);
        addAction(action);
    };
    // Ctrl+= is Ctrl+plus without Shift on keyboards that put + over =.
    add_zoom_action({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
                    [this] { zoom_by(1); });
    add_zoom_action({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [this] { zoom_by(-1); });
    add_zoom_action({QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { reset_zoom(); });
}

int inflection_grid::scaled(int pixels) const {
    // Sizes in pixels were made for 96 DPI; a larger font DPI without scaling (QT_FONT_DPI=144,
    // QT_ENABLE_HIGHDPI_SCALING=0) makes the texts larger, and the columns and rows grow with them.
    return static_cast<int>(std::lround(pixels * std::max(1.0, logicalDpiY() / 96.0)));
}

int inflection_grid::row_height_at(qreal points) const {
    // Rows grow and shrink with the text, and never below its line.
    const int proportional = static_cast<int>(std::lround(scaled(ROW_HEIGHT) * points / CELL_POINTS));
    return std::max(proportional, QFontMetrics(cell_font_at(points)).height() + 2);
}

int inflection_grid::row_height() const {
    return row_height_at(zoom_.points());
}

bool inflection_grid::is_fitting() const {
    return fitting_->is_measuring();
}

void inflection_grid::reset() {
    QTreeWidget::reset();
    fitting_->clear();
    marked_.clear();
    user_sized_ = false;
    fit_columns();
}

void inflection_grid::set_rows(const std::vector<display_row>& rows) {
    clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const display_row& row : rows) items << new grid_item(row);
    addTopLevelItems(items);
    fitting_->rows_added();
}

void inflection_grid::append_row(const display_row& row) {
    addTopLevelItem(new grid_item(row));
    fitting_->rows_added();
}

void inflection_grid::fit_columns() {
    // Setting a section's size lays the view out again, which calls back here through the resize.
    if (fitting_columns_ || user_sized_) return;
    fitting_columns_ = true;
    const column_widths widths = fitting_->needs().fitted(viewport()->width());
    for (int c = 0; c < GRID_COLUMNS; ++c)
        if (header()->sectionSize(c) != widths[c]) header()->resizeSection(c, widths[c]);
    fitting_columns_ = false;
}

std::optional<inflection_grid::cell_drawing> inflection_grid::drawing_of(const QModelIndex& index) const {
    return painter_->drawing_of(index);
}

std::optional<QString> inflection_grid::cell_text_at(QPoint pos) const {
    const QModelIndex index = indexAt(pos);
    // Below the last row, and in an empty grid, there is no index; the header strip never gets here.
    if (!index.isValid()) return std::nullopt;
    const QTreeWidgetItem* item = itemFromIndex(index);
    // The cell's place in the row is the column's display position.
    const int cell = header()->visualIndex(index.column());
    if (item == nullptr || cell < 0 || cell >= GRID_COLUMNS) return std::nullopt;
    return item->data(cell, WHOLE_TEXT_ROLE).toString();
}

QSize inflection_grid::sizeHint() const {
    const int frame = 2 * frameWidth();
    // The start size's, whatever the text size: the window opens at it and a zoom never resizes it.
    return {GRID_COLUMNS * scaled(COLUMN_WIDTH) + frame,
            header()->sizeHint().height() + VISIBLE_ROWS * row_height_at(CELL_POINTS) + frame};
}

void inflection_grid::updateGeometries() {
    QTreeWidget::updateGeometries();
    emit geometries_updated();
}

void inflection_grid::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    fit_columns();
}

void inflection_grid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit copy_requested(event->position().toPoint());
    QTreeWidget::mouseDoubleClickEvent(event);
}

bool inflection_grid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == header()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) dragging_divider_ = true;
        if (event->type() == QEvent::MouseButtonRelease) dragging_divider_ = false;
    }
    return QTreeWidget::eventFilter(watched, event);
}

void inflection_grid::keyPressEvent(QKeyEvent* event) {
    // The view's own copy takes the shown text of the current index; the window's copies the whole
    // text, confirms it, and treats an empty cell as a double-click does. The menu's actions take
    // Ctrl+C first; this is for a copy key of the platform's that is not Ctrl+C.
    if (event->matches(QKeySequence::Copy)) {
        copy_selection();
        event->accept();
        return;
    }
    // Shift+F10 is the menu key of keyboards without one.
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        menu_->open_at_current();
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void inflection_grid::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (event->reason() != QContextMenuEvent::Mouse) {
        // The X11 plug-in follows its menu key with a request at the pointer; the key has opened the
        // menu at the current cell already.
        if (!menu_->is_open()) menu_->open_at_current();
        return;
    }
    menu_->open_at(event->globalPos());
}

void inflection_grid::wheelEvent(QWheelEvent* event) {
    if (!event->modifiers().testFlag(Qt::ControlModifier)) {
        wheel_.reset();
        QTreeWidget::wheelEvent(event);
        return;
    }
    if (const int steps = wheel_.add(event->angleDelta().y()); steps != 0) zoom_by(steps);
    event->accept();
}

QItemSelectionModel::SelectionFlags inflection_grid::selectionCommand(const QModelIndex& index,
                                                                      const QEvent* event) const {
    return as_rectangle(QTreeWidget::selectionCommand(index, event));
}

QList<QStringList> inflection_grid::cells(int top, int left, int bottom, int right) const {
    return cells_of(*this, cell_rect{top, left, bottom, right});
}

void inflection_grid::copy_selection() {
    const std::optional<cell_rect> selected = selected_rect(*selectionModel());
    if (selected && selected->cells() > 1) {
        emit table_copy_requested(cells_of(*this, *selected));
        return;
    }
    const QModelIndex one = selected ? model()->index(selected->top, selected->left) : currentIndex();
    if (!one.isValid()) return;
    scrollTo(one);
    emit copy_requested(visualRect(one).center());
}

void inflection_grid::copy_whole_table() {
    if (topLevelItemCount() == 0) return;
    emit table_copy_requested(cells(0, 0, topLevelItemCount() - 1, GRID_COLUMNS - 1));
}

void inflection_grid::set_marked_cells(const std::vector<cell_place>& cells, const QString& description) {
    for (const cell_place& cell : marked_) {
        if (QTreeWidgetItem* item = topLevelItem(static_cast<int>(cell.row))) {
            const int column = static_cast<int>(cell.column);
            item->setData(column, MARKED_ROLE, QVariant());
            item->setData(column, Qt::AccessibleDescriptionRole, QVariant());
        }
    }
    marked_.clear();
    for (const cell_place& cell : cells) {
        QTreeWidgetItem* item = cell.row < static_cast<std::size_t>(topLevelItemCount())
                                    ? topLevelItem(static_cast<int>(cell.row))
                                    : nullptr;
        if (item == nullptr || cell.column >= static_cast<std::size_t>(GRID_COLUMNS)) continue;
        const int column = static_cast<int>(cell.column);
        item->setData(column, MARKED_ROLE, true);
        item->setData(column, Qt::AccessibleDescriptionRole, description);
        marked_.push_back(cell);
    }
    if (marked_.empty()) return;
    const QModelIndex first =
        model()->index(static_cast<int>(marked_.front().row), static_cast<int>(marked_.front().column));
    // Current, not selected: a selection would hide the first mark's look among the others.
    selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    scrollTo(first);
}

void inflection_grid::zoom_by(int steps) {
    if (zoom_.step_by(steps)) apply_zoom();
}

void inflection_grid::reset_zoom() {
    if (zoom_.reset()) apply_zoom();
}

void inflection_grid::apply_zoom() {
    const qreal floor = floor_points_for(zoom_.points());
    painter_->set_font(cell_font_at(zoom_.points()), row_height(), floor);
    // The rows take their new height from the painter when the view lays them out again; the columns
    // are fitted as the texts are measured at the new size, the rows of a real table at once.
    doItemsLayout();
    fitting_->set_font(painter_->font(), row_height(), floor);
    fit_columns();
    viewport()->update();
    emit zoomed();
}

void link_scroll_bar(inflection_grid& grid, QScrollBar& bar) {
    QScrollBar* inner = grid.verticalScrollBar();
    // Captures the two bars only: the grid calls it while the window's base part tears its children down.
    const auto follow_view = [outer_bar = &bar, inner] {
        outer_bar->setRange(inner->minimum(), inner->maximum());
        outer_bar->setPageStep(inner->pageStep());
        outer_bar->setSingleStep(inner->singleStep());
        outer_bar->setValue(inner->value());
    };
    QObject::connect(&grid, &inflection_grid::geometries_updated, &bar, follow_view);
    QObject::connect(inner, &QAbstractSlider::rangeChanged, &bar, follow_view);
    QObject::connect(inner, &QAbstractSlider::valueChanged, &bar, &QAbstractSlider::setValue);
    QObject::connect(&bar, &QAbstractSlider::valueChanged, inner, &QAbstractSlider::setValue);
    follow_view();
}

}  // namespace uainflect

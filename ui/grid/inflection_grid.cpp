#include "ui/grid/inflection_grid.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "text/utf8.h"
#include "ui/fonts/fonts.h"
#include "ui/grid/grid_accessibility.h"
#include "ui/grid/grid_menu.h"
#include "ui/grid/readable_ink.h"

namespace uainflect {

namespace {

constexpr int COLUMN_WIDTH = 180;
constexpr int ROW_HEIGHT = 36;
constexpr int VISIBLE_ROWS = 14;
// Room between a text and its cell's edges, and the least width of a column, even an empty one, so that
// its cells stay there to be clicked.
constexpr int TEXT_MARGIN = 4;
constexpr int LEAST_COLUMN = 40;
// Rounds of the column sharing: widening a column for an overflowing text can take room from the span
// of another, which the next round sees; tables settle in two.
constexpr int FITTING_ROUNDS = 4;
// How many views wide a table may grow at a large text size before its texts are elided instead.
constexpr int MAX_WIDENING = 16;

// A cell may hold up to 64 KiB of text. Laying all of it out on every repaint, or in a tooltip, would
// freeze the window for seconds, so the display and the tooltip show its start, and the whole text stays
// in this role for the copy.
constexpr int WHOLE_TEXT_ROLE = Qt::UserRole;
constexpr std::size_t SHOWN_CHARS = 200;    // far more than a column shows before eliding
constexpr std::size_t TOOLTIP_CHARS = 500;  // a few lines of a wide screen

// A wheel's notch, in eighths of a degree: one text size per notch.
constexpr int WHEEL_NOTCH = 120;

QFont font_at(qreal points) {
    QFont font = arial(static_cast<int>(CELL_POINTS), QFont::Normal);
    font.setPointSizeF(points);
    return font;
}

// The first `n` code points of a text followed by an ellipsis, or nothing when the text is no longer.
std::optional<QString> cut_to(const std::string& utf8, std::size_t n) {
    const std::string_view start = text::first_code_points(utf8, n);
    if (start.size() == utf8.size()) return std::nullopt;
    return QString::fromUtf8(start.data(), static_cast<qsizetype>(start.size())) + QChar(0x2026);
}

std::array<bool, GRID_COLUMNS> filled_cells(const QModelIndex& index) {
    std::array<bool, GRID_COLUMNS> filled{};
    for (int c = 0; c < GRID_COLUMNS; ++c)
        filled[c] = !index.sibling(index.row(), c).data(Qt::DisplayRole).toString().isEmpty();
    return filled;
}

/// Paints each cell's background as the style does, then every text that shows in it: its own, or that
/// of a neighbour drawn over it, clipped to the cell, so that the order the cells are painted in and a
/// selected neighbour's background never cut a text.
class cell_delegate : public QStyledItemDelegate {
  public:
    explicit cell_delegate(inflection_grid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(grid_->row_height());
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        const bool selected = background.state.testFlag(QStyle::State_Selected);
        const QPalette::ColorGroup group =
            !background.state.testFlag(QStyle::State_Enabled) ? QPalette::Disabled
            : background.state.testFlag(QStyle::State_Active) ? QPalette::Normal
                                                              : QPalette::Inactive;
        // A style's highlight may be too light for its own highlighted text.
        const QColor ink = selected ? readable_ink(background.palette.color(group, QPalette::Highlight),
                                                   background.palette.color(group, QPalette::HighlightedText))
                                    : background.palette.color(group, QPalette::Text);
        background.text.clear();
        // Styles that highlight only behind a cell's text (Windows) would highlight nothing here, where
        // the text is drawn apart: the whole cell shows the selection.
        background.showDecorationSelected = true;
        const QWidget* widget = background.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

        // A filled cell shows only its own text; an empty one what its nearest filled neighbours on
        // either side draw over it.
        const std::array<bool, GRID_COLUMNS> filled = filled_cells(index);
        std::array<int, 2> sources{-1, -1};
        if (filled[index.column()]) {
            sources[0] = index.column();
        } else {
            for (int c = index.column() - 1; c >= 0 && sources[0] < 0; --c)
                if (filled[c]) sources[0] = c;
            for (int c = index.column() + 1; c < GRID_COLUMNS && sources[1] < 0; ++c)
                if (filled[c]) sources[1] = c;
        }
        for (const int source : sources) {
            if (source < 0) continue;
            const std::optional<inflection_grid::cell_drawing> drawing =
                grid_->drawing_of(index.sibling(index.row(), source));
            if (!drawing || !drawing->rect.intersects(option.rect)) continue;
            painter->save();
            painter->setClipRect(option.rect, Qt::IntersectClip);
            painter->setFont(drawing->font);
            painter->setPen(ink);
            const QFontMetrics metrics(drawing->font, painter->device());
            const int lines = static_cast<int>(drawing->lines.size());
            const int line_height = drawing->rect.height() / lines;
            for (int i = 0; i < lines; ++i) {
                const QRect line(drawing->rect.left(), drawing->rect.top() + i * line_height,
                                 drawing->rect.width(), line_height);
                const QString& text = drawing->lines[i];
                painter->drawText(
                    line, Qt::AlignCenter,
                    drawing->whole ? text : metrics.elidedText(text, Qt::ElideRight, line.width()));
            }
            painter->restore();
        }
    }

  private:
    inflection_grid* grid_;
};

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

inflection_grid::inflection_grid(QWidget* parent) : QTreeWidget(parent), cell_font_(font_at(zoom_.points())) {
    setHeader(new empty_strip(this));
    setColumnCount(GRID_COLUMNS);
    setHeaderLabels(QStringList(GRID_COLUMNS, QString()));
    // The strip stays empty to the eye; a screen reader names the columns by the header rows.
    new column_naming(*model());
    setAccessibleName(QStringLiteral("変化表"));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setItemDelegate(new cell_delegate(this));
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
    return std::max(proportional, QFontMetrics(font_at(points)).height() + 2);
}

int inflection_grid::row_height() const {
    return row_height_at(zoom_.points());
}

void inflection_grid::reset() {
    QTreeWidget::reset();
    own_need_ = {};
    span_need_ = {};
    own_least_ = {};
    span_least_ = {};
    user_sized_ = false;
    fit_columns();
}

void inflection_grid::append_row(const display_row& row) {
    auto* item = new QTreeWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    for (int column = 0; column < GRID_COLUMNS; ++column) {
        const auto i = static_cast<std::size_t>(column);
        const std::string empty;
        const std::string& cell = i < row.size() ? row[i] : empty;
        const QString whole = QString::fromStdString(cell);
        const std::optional<QString> shown = cut_to(cell, SHOWN_CHARS);
        item->setText(column, shown.value_or(whole));
        if (shown) item->setData(column, WHOLE_TEXT_ROLE, whole);
        item->setTextAlignment(column, Qt::AlignCenter);
        // Tooltips take markup, so the text goes in escaped inside a paragraph of our own and shows as it
        // stands, in the cells' fonts (whose fallback draws the stress mark over its letter) and size.
        if (!cell.empty())
            item->setToolTip(column,
                             QStringLiteral("<p style='white-space:pre; font-family:%1; font-size:%2pt'>")
                                     .arg(css_families(), QString::number(CELL_POINTS)) +
                                 cut_to(cell, TOOLTIP_CHARS).value_or(whole).toHtmlEscaped() +
                                 QStringLiteral("</p>"));
        item->setFont(column, cell_font_);
    }
    note_needs(*item);
    addTopLevelItem(item);
    fit_columns();
}

void inflection_grid::note_needs(const QTreeWidgetItem& item) {
    const QFontMetrics metrics(cell_font_);
    const int height = row_height();
    const qreal floor = floor_points_for(zoom_.points());
    std::array<bool, GRID_COLUMNS> filled{};
    for (int column = 0; column < GRID_COLUMNS; ++column) filled[column] = !item.text(column).isEmpty();
    for (int column = 0; column < GRID_COLUMNS; ++column) {
        if (!filled[column]) continue;
        const QString& text = item.text(column);
        const int need = metrics.horizontalAdvance(text) + 2 * TEXT_MARGIN;
        const int least = least_fitting_width(text, cell_font_, height, viewport(), floor) + 2 * TEXT_MARGIN;
        const cell_span span = span_of(filled, column);
        int& own_need =
            span.first == span.last ? own_need_[column] : span_need_[span.first][span.last][column];
        int& own_least =
            span.first == span.last ? own_least_[column] : span_least_[span.first][span.last][column];
        own_need = std::max(own_need, need);
        own_least = std::max(own_least, least);
    }
}

void inflection_grid::fit_columns() {
    // Setting a section's size lays the view out again, which calls back here through the resize.
    if (fitting_ || user_sized_) return;
    fitting_ = true;
    const int view = viewport()->width();
    column_widths widths = widths_for(view);
    // The view's width where every text fits in it, drawn smaller or in two lines where it has to;
    // else the least width beyond it that takes them all, and the grid scrolls sideways. A single
    // text wider than the view (a hostile cell, in effect) is left to be elided rather than widen
    // the table without end.
    if (!fits_whole(widths, view)) {
        int enough = GRID_COLUMNS * LEAST_COLUMN;
        for (int c = 0; c < GRID_COLUMNS; ++c) {
            int widest = std::max(own_need_[c], LEAST_COLUMN);
            for (int first = 0; first <= c; ++first)
                for (int last = c; last < GRID_COLUMNS; ++last)
                    widest = std::max(widest, span_need_[first][last][c]);
            enough += widest;
        }
        int low = view;
        int high = std::max(view + 1, enough);
        // The sharing's rounds may leave a span short at that width; a wider one takes them all.
        while (!fits_whole(widths_for(high), view) && high < MAX_WIDENING * view) high *= 2;
        while (high - low > 1) {
            const int mid = low + (high - low) / 2;
            if (fits_whole(widths_for(mid), view))
                high = mid;
            else
                low = mid;
        }
        widths = widths_for(high);
    }
    for (int c = 0; c < GRID_COLUMNS; ++c)
        if (header()->sectionSize(c) != widths[c]) header()->resizeSection(c, widths[c]);
    fitting_ = false;
}

bool inflection_grid::fits_whole(const column_widths& widths, int cap) const {
    for (int c = 0; c < GRID_COLUMNS; ++c)
        if (widths[c] < std::min(own_least_[c], cap)) return false;
    for (int first = 0; first < GRID_COLUMNS; ++first)
        for (int last = first; last < GRID_COLUMNS; ++last) {
            int room = 0;
            for (int c = first; c <= last; ++c) room += widths[c];
            for (int own = first; own <= last; ++own)
                if (room < std::min(span_least_[first][last][own], cap)) return false;
        }
    return true;
}

column_widths inflection_grid::widths_for(int total) const {
    column_widths needs = own_need_;
    column_widths widths = share_width(needs, total, LEAST_COLUMN);
    for (int round = 0; round < FITTING_ROUNDS; ++round) {
        bool raised = false;
        for (int first = 0; first < GRID_COLUMNS; ++first)
            for (int last = first; last < GRID_COLUMNS; ++last)
                for (int own = first; own <= last; ++own) {
                    const int need = span_need_[first][last][own];
                    int room = 0;
                    for (int c = first; c <= last; ++c) room += widths[c];
                    if (need <= room) continue;
                    needs[own] = std::max(needs[own], widths[own] + need - room);
                    raised = true;
                }
        if (!raised) break;
        widths = share_width(needs, total, LEAST_COLUMN);
    }
    return widths;
}

std::optional<inflection_grid::cell_drawing> inflection_grid::drawing_of(const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) return std::nullopt;
    const QRect cell = visualRect(index);
    const cell_span span = span_of(filled_cells(index), index.column());
    const int left = columnViewportPosition(span.first) + TEXT_MARGIN;
    const int right = columnViewportPosition(span.last) + columnWidth(span.last) - TEXT_MARGIN;
    const int room = std::max(0, right - left);
    const text_fit fit =
        fit_text(text, cell_font_, room, cell.height(), viewport(), floor_points_for(zoom_.points()));
    const QFontMetricsF metrics(fit.font, viewport());
    int width = 0;
    for (const QString& line : fit.lines)
        width = std::max(width, static_cast<int>(std::ceil(metrics.horizontalAdvance(line))));
    width = std::min(width, room);
    // Centred on its own cell as far as its room allows.
    const int centre = columnViewportPosition(index.column()) + columnWidth(index.column()) / 2;
    const int x = std::clamp(centre - width / 2, left, std::max(left, right - width));
    return cell_drawing{QRect(x, cell.top(), width, cell.height()), fit.font, fit.lines, fit.whole};
}

std::optional<QString> inflection_grid::cell_text_at(QPoint pos) const {
    const QModelIndex index = indexAt(pos);
    // Below the last row, and in an empty grid, there is no index; the header strip never gets here.
    if (!index.isValid()) return std::nullopt;
    const QTreeWidgetItem* item = itemFromIndex(index);
    // The cell's place in the row is the column's display position.
    const int cell = header()->visualIndex(index.column());
    if (item == nullptr || cell < 0 || cell >= GRID_COLUMNS) return std::nullopt;
    const QVariant whole = item->data(cell, WHOLE_TEXT_ROLE);
    return whole.isValid() ? whole.toString() : item->text(cell);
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
        open_menu_at_current();
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void inflection_grid::open_menu_at_current() {
    QModelIndex at = currentIndex();
    if (!at.isValid() && !selectionModel()->selectedIndexes().isEmpty())
        at = selectionModel()->selectedIndexes().front();
    QPoint pos = viewport()->rect().topLeft();
    if (at.isValid()) {
        scrollTo(at);
        const QRect cell = visualRect(at).intersected(viewport()->rect());
        pos = cell.isEmpty() ? visualRect(at).center() : cell.center();
    }
    menu_->open_at(viewport()->mapToGlobal(pos));
}

void inflection_grid::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (event->reason() != QContextMenuEvent::Mouse) {
        // The X11 plug-in follows its menu key with a request at the pointer; the key has opened the
        // menu at the current cell already.
        if (!menu_->is_open()) open_menu_at_current();
        return;
    }
    menu_->open_at(event->globalPos());
}

void inflection_grid::wheelEvent(QWheelEvent* event) {
    if (!event->modifiers().testFlag(Qt::ControlModifier)) {
        wheel_angle_ = 0;
        QTreeWidget::wheelEvent(event);
        return;
    }
    // A touchpad sends small deltas; they add up to notches.
    wheel_angle_ += event->angleDelta().y();
    const int steps = wheel_angle_ / WHEEL_NOTCH;
    wheel_angle_ -= steps * WHEEL_NOTCH;
    if (steps != 0) zoom_by(steps);
    event->accept();
}

QItemSelectionModel::SelectionFlags inflection_grid::selectionCommand(const QModelIndex& index,
                                                                      const QEvent* event) const {
    QItemSelectionModel::SelectionFlags flags = QTreeWidget::selectionCommand(index, event);
    // A selection stays a rectangle, the shape a table copy keeps: Ctrl+click and Ctrl+Space start a
    // new one instead of adding or removing single cells.
    if (flags.testFlag(QItemSelectionModel::Toggle)) {
        flags.setFlag(QItemSelectionModel::Toggle, false);
        flags |= QItemSelectionModel::ClearAndSelect;
    }
    return flags;
}

QList<QStringList> inflection_grid::cells(int top, int left, int bottom, int right) const {
    QList<QStringList> rows;
    for (int r = top; r <= bottom; ++r) {
        const QTreeWidgetItem* item = topLevelItem(r);
        QStringList row;
        for (int c = left; c <= right; ++c) {
            if (item == nullptr) {
                row << QString();
                continue;
            }
            const QVariant whole = item->data(c, WHOLE_TEXT_ROLE);
            row << (whole.isValid() ? whole.toString() : item->text(c));
        }
        rows << row;
    }
    return rows;
}

void inflection_grid::copy_selection() {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.size() > 1) {
        int top = topLevelItemCount(), left = GRID_COLUMNS, bottom = -1, right = -1;
        for (const QModelIndex& index : selected) {
            top = std::min(top, index.row());
            bottom = std::max(bottom, index.row());
            left = std::min(left, index.column());
            right = std::max(right, index.column());
        }
        emit table_copy_requested(cells(top, left, bottom, right));
        return;
    }
    const QModelIndex one = selected.size() == 1 ? selected.front() : currentIndex();
    if (!one.isValid()) return;
    scrollTo(one);
    emit copy_requested(visualRect(one).center());
}

void inflection_grid::copy_whole_table() {
    if (topLevelItemCount() == 0) return;
    emit table_copy_requested(cells(0, 0, topLevelItemCount() - 1, GRID_COLUMNS - 1));
}

void inflection_grid::zoom_by(int steps) {
    if (zoom_.step_by(steps)) apply_zoom();
}

void inflection_grid::reset_zoom() {
    if (zoom_.reset()) apply_zoom();
}

void inflection_grid::apply_zoom() {
    cell_font_ = font_at(zoom_.points());
    own_need_ = {};
    span_need_ = {};
    own_least_ = {};
    span_least_ = {};
    for (int r = 0; r < topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = topLevelItem(r);
        for (int c = 0; c < GRID_COLUMNS; ++c) item->setFont(c, cell_font_);
        note_needs(*item);
    }
    // The rows take their new height from the delegate when the view lays them out again.
    doItemsLayout();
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

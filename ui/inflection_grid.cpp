#include "ui/inflection_grid.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>

#include "shaping/code_points.h"
#include "ui/fonts.h"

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

// A cell may hold up to 64 KiB of text. Laying all of it out on every repaint, or in a tooltip, would
// freeze the window for seconds, so the display and the tooltip show its start, and the whole text stays
// in this role for the copy.
constexpr int WHOLE_TEXT_ROLE = Qt::UserRole;
constexpr std::size_t SHOWN_CHARS = 200;    // far more than a column shows before eliding
constexpr std::size_t TOOLTIP_CHARS = 500;  // a few lines of a wide screen

const QStringList COLUMN_NAMES{QStringLiteral("1列目"), QStringLiteral("2列目"), QStringLiteral("3列目"),
                               QStringLiteral("4列目"), QStringLiteral("5列目")};

const QFont& cell_font() {
    static const QFont FONT = arial(static_cast<int>(CELL_POINTS), QFont::Normal);
    return FONT;
}

// The first `n` code points of a text followed by an ellipsis, or nothing when the text is no longer.
std::optional<QString> cut_to(const std::string& utf8, std::size_t n) {
    const std::string start = first_code_points(utf8, n);
    if (start.size() == utf8.size()) return std::nullopt;
    return QString::fromStdString(start) + QChar(0x2026);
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
    cell_delegate(inflection_grid* grid, int row_height)
        : QStyledItemDelegate(grid), grid_(grid), row_height_(row_height) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(row_height_);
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
        const QColor ink =
            background.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        background.text.clear();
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
    int row_height_;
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

inflection_grid::inflection_grid(QWidget* parent) : QTreeWidget(parent) {
    setHeader(new empty_strip(this));
    setColumnCount(GRID_COLUMNS);
    setHeaderLabels(QStringList(GRID_COLUMNS, QString()));
    // The strip stays empty to the eye; a screen reader names the columns.
    for (int c = 0; c < GRID_COLUMNS; ++c) headerItem()->setData(c, Qt::AccessibleTextRole, COLUMN_NAMES[c]);
    setAccessibleName(QStringLiteral("変化表"));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setItemDelegate(new cell_delegate(this, row_height()));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One current cell, moved by the arrow keys and copied by Ctrl+C.
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
}

int inflection_grid::scaled(int pixels) const {
    // Sizes in pixels were made for 96 DPI; a larger font DPI without scaling (QT_FONT_DPI=144,
    // QT_ENABLE_HIGHDPI_SCALING=0) makes the texts larger, and the columns and rows grow with them.
    return static_cast<int>(std::lround(pixels * std::max(1.0, logicalDpiY() / 96.0)));
}

int inflection_grid::row_height() const {
    return std::max(scaled(ROW_HEIGHT), QFontMetrics(cell_font()).height() + 2);
}

void inflection_grid::reset() {
    QTreeWidget::reset();
    own_need_ = {};
    span_need_ = {};
    user_sized_ = false;
    fit_columns();
}

void inflection_grid::append_row(const display_row& row) {
    const QFontMetrics metrics(cell_font());
    auto* item = new QTreeWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    std::array<bool, GRID_COLUMNS> filled{};
    std::array<int, GRID_COLUMNS> widths{};
    for (int column = 0; column < GRID_COLUMNS; ++column) {
        const auto i = static_cast<std::size_t>(column);
        const std::string empty;
        const std::string& cell = i < row.size() ? row[i] : empty;
        const QString whole = QString::fromStdString(cell);
        const std::optional<QString> shown = cut_to(cell, SHOWN_CHARS);
        item->setText(column, shown.value_or(whole));
        if (shown) item->setData(column, WHOLE_TEXT_ROLE, whole);
        item->setTextAlignment(column, Qt::AlignCenter);
        filled[column] = !cell.empty();
        if (filled[column]) widths[column] = metrics.horizontalAdvance(item->text(column)) + 2 * TEXT_MARGIN;
        // Tooltips take markup, so the text goes in escaped inside a paragraph of our own and shows as it
        // stands, in the cells' fonts (whose fallback draws the stress mark over its letter) and size.
        if (!cell.empty())
            item->setToolTip(column,
                             QStringLiteral("<p style='white-space:pre; font-family:%1; font-size:%2pt'>")
                                     .arg(css_families(), QString::number(CELL_POINTS)) +
                                 cut_to(cell, TOOLTIP_CHARS).value_or(whole).toHtmlEscaped() +
                                 QStringLiteral("</p>"));
        item->setFont(column, cell_font());
    }
    for (int column = 0; column < GRID_COLUMNS; ++column) {
        if (!filled[column]) continue;
        const cell_span span = span_of(filled, column);
        if (span.first == span.last)
            own_need_[column] = std::max(own_need_[column], widths[column]);
        else
            span_need_[span.first][span.last][column] =
                std::max(span_need_[span.first][span.last][column], widths[column]);
    }
    addTopLevelItem(item);
    fit_columns();
}

void inflection_grid::fit_columns() {
    // Setting a section's size lays the view out again, which calls back here through the resize.
    if (fitting_ || user_sized_) return;
    fitting_ = true;
    const int total = viewport()->width();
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
    for (int c = 0; c < GRID_COLUMNS; ++c)
        if (header()->sectionSize(c) != widths[c]) header()->resizeSection(c, widths[c]);
    fitting_ = false;
}

std::optional<inflection_grid::cell_drawing> inflection_grid::drawing_of(const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) return std::nullopt;
    const QRect cell = visualRect(index);
    const cell_span span = span_of(filled_cells(index), index.column());
    const int left = columnViewportPosition(span.first) + TEXT_MARGIN;
    const int right = columnViewportPosition(span.last) + columnWidth(span.last) - TEXT_MARGIN;
    const int room = std::max(0, right - left);
    const text_fit fit = fit_text(text, cell_font(), room, cell.height(), viewport());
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
    return {GRID_COLUMNS * scaled(COLUMN_WIDTH) + frame,
            header()->sizeHint().height() + VISIBLE_ROWS * row_height() + frame};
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
    // text, confirms it, and treats an empty cell as a double-click does.
    if (event->matches(QKeySequence::Copy)) {
        const QModelIndex current = currentIndex();
        if (current.isValid()) {
            scrollTo(current);
            emit copy_requested(visualRect(current).center());
        }
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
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

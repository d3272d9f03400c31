#include "ui/inflection_grid.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "shaping/code_points.h"
#include "ui/fonts.h"

namespace uainflect {

namespace {

constexpr int COLUMN_WIDTH = 180;
constexpr int ROW_HEIGHT = 36;
constexpr int VISIBLE_ROWS = 14;

// A cell may hold up to 64 KiB of text. Laying all of it out on every repaint, or in a tooltip, would
// freeze the window for seconds, so the display and the tooltip show its start, and the whole text stays
// in this role for the copy.
constexpr int WHOLE_TEXT_ROLE = Qt::UserRole;
constexpr std::size_t SHOWN_CHARS = 200;    // far more than a 180 px column shows before eliding
constexpr std::size_t TOOLTIP_CHARS = 500;  // a few lines of a wide screen

// The first `n` code points of a text followed by an ellipsis, or nothing when the text is no longer.
std::optional<QString> cut_to(const std::string& utf8, std::size_t n) {
    const std::string start = first_code_points(utf8, n);
    if (start.size() == utf8.size()) return std::nullopt;
    return QString::fromStdString(start) + QChar(0x2026);
}

/// Every row of the grid is ROW_HEIGHT high, whatever its font asks for.
class fixed_row_delegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(ROW_HEIGHT);
        return size;
    }
};

}  // namespace

inflection_grid::inflection_grid(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(static_cast<int>(MAX_COLS));
    setHeaderLabels(QStringList(static_cast<int>(MAX_COLS), QString()));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setItemDelegate(new fixed_row_delegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The window's own bar at its right edge stands in for the view's.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView* strip = header();
    strip->setDefaultSectionSize(COLUMN_WIDTH);
    strip->setSectionResizeMode(QHeaderView::Stretch);
    strip->setStretchLastSection(false);
    strip->setSectionsMovable(false);
    strip->setSectionsClickable(false);
    strip->setDefaultAlignment(Qt::AlignCenter);
}

void inflection_grid::append_row(const display_row& row) {
    static const QFont CELL_FONT = arial(16, QFont::Normal);
    auto* item = new QTreeWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    for (int column = 0; column < static_cast<int>(MAX_COLS); ++column) {
        const auto i = static_cast<std::size_t>(column);
        const std::string empty;
        const std::string& cell = i < row.size() ? row[i] : empty;
        const QString whole = QString::fromStdString(cell);
        const std::optional<QString> shown = cut_to(cell, SHOWN_CHARS);
        item->setText(column, shown.value_or(whole));
        if (shown) item->setData(column, WHOLE_TEXT_ROLE, whole);
        item->setTextAlignment(column, Qt::AlignCenter);
        // A long glossed label is elided in its column; the tooltip shows it whole (up to its own
        // bound). Tooltips take markup, so the text goes in escaped inside a paragraph of our own and
        // shows as it stands.
        if (!cell.empty())
            item->setToolTip(column, QStringLiteral("<p style='white-space:pre'>") +
                                         cut_to(cell, TOOLTIP_CHARS).value_or(whole).toHtmlEscaped() +
                                         QStringLiteral("</p>"));
        item->setFont(column, CELL_FONT);
    }
    addTopLevelItem(item);
}

std::optional<QString> inflection_grid::cell_text_at(QPoint pos) const {
    const QModelIndex index = indexAt(pos);
    // Below the last row, and in an empty grid, there is no index; the header strip never gets here.
    if (!index.isValid()) return std::nullopt;
    const QTreeWidgetItem* item = itemFromIndex(index);
    // The cell's place in the row is the column's display position.
    const int cell = header()->visualIndex(index.column());
    if (item == nullptr || cell < 0 || cell >= static_cast<int>(MAX_COLS)) return std::nullopt;
    const QVariant whole = item->data(cell, WHOLE_TEXT_ROLE);
    return whole.isValid() ? whole.toString() : item->text(cell);
}

QSize inflection_grid::sizeHint() const {
    const int frame = 2 * frameWidth();
    return {static_cast<int>(MAX_COLS) * COLUMN_WIDTH + frame,
            header()->sizeHint().height() + VISIBLE_ROWS * ROW_HEIGHT + frame};
}

void inflection_grid::updateGeometries() {
    QTreeWidget::updateGeometries();
    emit geometries_updated();
}

void inflection_grid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit cell_double_clicked(event->position().toPoint());
    QTreeWidget::mouseDoubleClickEvent(event);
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

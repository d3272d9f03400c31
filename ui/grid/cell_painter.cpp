#include "ui/grid/cell_painter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QTreeView>
#include <algorithm>
#include <array>
#include <cmath>

#include "ui/grid/form_mark.h"
#include "ui/grid/grid_item.h"
#include "ui/grid/readable_ink.h"

namespace uainflect {

namespace {

// More than the cells of any screen; beyond it the fits are worked out again as they are painted.
constexpr qsizetype KNOWN_FITS = 4096;

quint64 key_of(const QModelIndex& index) {
    return (static_cast<quint64>(index.row()) << 8) | static_cast<quint64>(index.column());
}

std::array<bool, GRID_COLUMNS> filled_cells(const QModelIndex& index) {
    std::array<bool, GRID_COLUMNS> filled{};
    for (int c = 0; c < GRID_COLUMNS; ++c)
        filled[c] = !index.sibling(index.row(), c).data(Qt::DisplayRole).toString().isEmpty();
    return filled;
}

}  // namespace

cell_painter::cell_painter(QTreeView& view) : QStyledItemDelegate(&view), view_(view) {}

void cell_painter::set_font(const QFont& font, int row_height, qreal floor) {
    font_ = font;
    row_height_ = row_height;
    floor_ = floor;
    fits_.clear();
}

QSize cell_painter::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Only the height counts (the columns are fitted apart), and it is the same for every row: no text
    // is laid out for it.
    Q_UNUSED(option);
    return {view_.columnWidth(index.column()), row_height_};
}

const text_fit& cell_painter::fit_of(const QModelIndex& index, const QString& text, int room,
                                     int height) const {
    const quint64 key = key_of(index);
    auto found = fits_.find(key);
    if (found != fits_.end() && found->room == room && found->height == height && found->text == text)
        return found->fit;
    if (found == fits_.end() && fits_.size() >= KNOWN_FITS) fits_.clear();
    known_fit& known = fits_[key];
    known =
        known_fit{text, room, height, fit_text(text, font_, room, height, view_.viewport(), floor_), {}, -1};
    return known.fit;
}

std::optional<cell_drawing> cell_painter::drawing_of(const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) return std::nullopt;
    const QRect cell = view_.visualRect(index);
    const cell_span span = span_of(filled_cells(index), index.column());
    const int left = view_.columnViewportPosition(span.first) + TEXT_MARGIN;
    const int right = view_.columnViewportPosition(span.last) + view_.columnWidth(span.last) - TEXT_MARGIN;
    const int room = std::max(0, right - left);
    const text_fit& fit = fit_of(index, text, room, cell.height());
    const QFontMetricsF metrics(fit.font, view_.viewport());
    int width = 0;
    for (const QString& line : fit.lines)
        width = std::max(width, static_cast<int>(std::ceil(metrics.horizontalAdvance(line))));
    width = std::min(width, room);
    // Centred on its own cell as far as its room allows.
    const int centre = view_.columnViewportPosition(index.column()) + view_.columnWidth(index.column()) / 2;
    const int x = std::clamp(centre - width / 2, left, std::max(left, right - width));
    return cell_drawing{QRect(x, cell.top(), width, cell.height()), fit.font, fit.lines, fit.whole};
}

QStringList cell_painter::painted_lines(const QModelIndex& index, const cell_drawing& drawing,
                                        const QFontMetrics& metrics) const {
    if (drawing.whole) return drawing.lines;
    // drawing_of() has just kept the fit of this cell.
    known_fit& known = fits_[key_of(index)];
    if (known.elided_width != drawing.rect.width()) {
        known.elided.clear();
        for (const QString& line : drawing.lines)
            known.elided << metrics.elidedText(line, Qt::ElideRight, drawing.rect.width());
        known.elided_width = drawing.rect.width();
    }
    return known.elided;
}

void cell_painter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    // The background as the style does, then every text that shows in the cell: its own, or that of a
    // neighbour drawn over it, clipped to the cell, so that the order the cells are painted in and a
    // selected neighbour's background never cut a text.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    const bool selected = background.state.testFlag(QStyle::State_Selected);
    const QPalette::ColorGroup group = !background.state.testFlag(QStyle::State_Enabled) ? QPalette::Disabled
                                       : background.state.testFlag(QStyle::State_Active) ? QPalette::Normal
                                                                                         : QPalette::Inactive;
    const bool marked = index.data(MARKED_ROLE).toBool();
    // A style's highlight may be too light for its own highlighted text.
    const QColor ink = selected ? readable_ink(background.palette.color(group, QPalette::Highlight),
                                               background.palette.color(group, QPalette::HighlightedText))
                       : marked ? form_mark_ink(background.palette, group)
                                : background.palette.color(group, QPalette::Text);
    background.text.clear();
    // Styles that highlight only behind a cell's text (Windows) would highlight nothing here, where
    // the text is drawn apart: the whole cell shows the selection.
    background.showDecorationSelected = true;
    const QWidget* widget = background.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    if (marked && !selected) paint_form_mark(*painter, option.rect, background.palette, group, false);
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    if (marked && selected) paint_form_mark(*painter, option.rect, background.palette, group, true);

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
        const QModelIndex source_index = index.sibling(index.row(), source);
        const std::optional<cell_drawing> drawing = drawing_of(source_index);
        if (!drawing || !drawing->rect.intersects(option.rect)) continue;
        painter->save();
        painter->setClipRect(option.rect, Qt::IntersectClip);
        painter->setFont(drawing->font);
        painter->setPen(ink);
        const QFontMetrics metrics(drawing->font, painter->device());
        const QStringList lines = painted_lines(source_index, *drawing, metrics);
        const int line_height = drawing->rect.height() / static_cast<int>(lines.size());
        for (int i = 0; i < lines.size(); ++i) {
            const QRect line(drawing->rect.left(), drawing->rect.top() + i * line_height,
                             drawing->rect.width(), line_height);
            painter->drawText(line, Qt::AlignCenter, lines[i]);
        }
        painter->restore();
    }
}

}  // namespace uainflect

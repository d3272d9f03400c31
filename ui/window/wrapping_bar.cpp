/*
 * Lays controls out in centred rows and starts a new row where the width runs out. One
 * row-breaking pass, arrange, serves both heightForWidth, which only measures, and setGeometry,
 * which also places, so the height reported for a width matches the rows later placed at it. Each
 * entry pairs a layout item with the gap before it, and arrange and sizeHint skip items that
 * report themselves empty, such as hidden widgets.
 */
#include "ui/window/wrapping_bar.h"

#include <QWidget>
#include <QWidgetItem>
#include <algorithm>

namespace uainflect {

wrapping_bar::wrapping_bar(QWidget* parent) : QLayout(parent) {}

// The layout owns its items and deletes them here; the widgets they wrap belong to their parent
// widget.
wrapping_bar::~wrapping_bar() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void wrapping_bar::add_widget(QWidget* widget, int space_before) {
    addChildWidget(widget);
    entries_.append({new QWidgetItem(widget), space_before});
    invalidate();
}

void wrapping_bar::addItem(QLayoutItem* item) {
    entries_.append({item, 0});
}

int wrapping_bar::count() const {
    return static_cast<int>(entries_.size());
}

QLayoutItem* wrapping_bar::itemAt(int index) const {
    return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}

QLayoutItem* wrapping_bar::takeAt(int index) {
    if (index < 0 || index >= entries_.size()) return nullptr;
    return entries_.takeAt(index).item;
}

Qt::Orientations wrapping_bar::expandingDirections() const {
    return {};
}

bool wrapping_bar::hasHeightForWidth() const {
    return true;
}

int wrapping_bar::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize wrapping_bar::minimumSize() const {
    // As narrow as the widest control; as high as the one row it takes when that is all there is.
    QSize size;
    for (const entry& e : entries_) size = size.expandedTo(e.item->sizeHint());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize wrapping_bar::sizeHint() const {
    int width = 0;
    int height = 0;
    for (const entry& e : entries_) {
        if (e.item->isEmpty()) continue;
        // The first visible control gets no gap: two controls 40 wide with gaps of 10 give 90, not
        // 100.
        if (width > 0) width += e.space_before;
        width += e.item->sizeHint().width();
        height = std::max(height, e.item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void wrapping_bar::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int wrapping_bar::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int spacing = std::max(0, QLayout::spacing());
    int top = area.top();
    qsizetype start = 0;
    while (start < entries_.size()) {
        // One row: as many controls as fit, at least one.
        int width = 0;
        int height = 0;
        qsizetype end = start;
        for (; end < entries_.size(); ++end) {
            const entry& e = entries_[end];
            if (e.item->isEmpty()) continue;
            const QSize hint = e.item->sizeHint();
            const int added = (width > 0 ? e.space_before : 0) + hint.width();
            // The width > 0 test gives a control wider than the area a row to itself; without it
            // the row would stay empty and the outer loop would never advance. In an area 100
            // wide, three controls of 40 with gaps of 10 reach 90 after two, and the third would
            // make 140, so it opens the next row.
            if (width > 0 && width + added > area.width()) break;
            width += added;
            height = std::max(height, hint.height());
        }
        if (place) {
            // A row 90 wide in an area of 100 starts 5 in; a row wider than the area starts at its
            // left edge.
            int x = area.left() + std::max(0, (area.width() - width) / 2);
            bool first = true;
            for (qsizetype i = start; i < end; ++i) {
                const entry& e = entries_[i];
                if (e.item->isEmpty()) continue;
                if (!first) x += e.space_before;
                first = false;
                const QSize hint = e.item->sizeHint();
                e.item->setGeometry(QRect(QPoint(x, top + (height - hint.height()) / 2), hint));
                x += hint.width();
            }
        }
        top += height;
        start = end;
        // Spacing goes between rows only: two rows 20 high with spacing 6 take 46.
        if (start < entries_.size()) top += spacing;
    }
    return top - area.top() + contentsMargins().top() + contentsMargins().bottom();
}

}  // namespace uainflect

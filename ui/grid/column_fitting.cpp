#include "ui/grid/column_fitting.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

namespace uainflect {

namespace {

// The least width of a column, even an empty one, so that its cells stay there to be clicked.
constexpr int LEAST_COLUMN = 40;
// Rounds of the column sharing: widening a column for an overflowing text can take room from the span
// of another, which the next round sees; tables settle in two.
constexpr int FITTING_ROUNDS = 4;
// How many views wide a table may grow at a large text size before its texts are elided instead.
constexpr int MAX_WIDENING = 16;
// Measured in the call that asks: far more than any table of the dictionary (a verb's 19 rows hold
// about 2,000 characters); the rest in slices of SLICE_MS between the events.
constexpr int AT_ONCE_ROWS = 64;
constexpr qsizetype AT_ONCE_CHARS = 4 * 1024;
constexpr qint64 SLICE_MS = 15;

}  // namespace

void column_needs::add(const std::array<bool, GRID_COLUMNS>& filled, int column, text_need need) {
    const cell_span span = span_of(filled, column);
    int& own_need = span.first == span.last ? own_need_[column] : span_need_[span.first][span.last][column];
    int& own_least =
        span.first == span.last ? own_least_[column] : span_least_[span.first][span.last][column];
    own_need = std::max(own_need, need.need);
    own_least = std::max(own_least, need.least);
}

column_widths column_needs::fitted(int view) const {
    column_widths widths = widths_for(view);
    // A single text wider than the view (a hostile cell, in effect) is left to be elided rather than
    // widen the table without end.
    if (fits_whole(widths, view)) return widths;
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
    return widths_for(high);
}

bool column_needs::fits_whole(const column_widths& widths, int cap) const {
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

column_widths column_needs::widths_for(int total) const {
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

column_fitting::column_fitting(QTreeWidget& view) : QObject(&view), view_(view) {}

int column_fitting::row_count() const {
    return view_.topLevelItemCount();
}

void column_fitting::set_font(const QFont& font, int row_height, qreal floor) {
    font_ = font;
    row_height_ = row_height;
    floor_ = floor;
    needs_ = {};
    next_row_ = 0;
    measured_at_once_ = 0;
    rows_added();
}

void column_fitting::clear() {
    needs_ = {};
    known_.clear();
    next_row_ = 0;
    measured_at_once_ = 0;
}

void column_fitting::rows_added() {
    bool grew = false;
    while (next_row_ < row_count() && next_row_ < AT_ONCE_ROWS && measured_at_once_ < AT_ONCE_CHARS) {
        measure_row(next_row_++);
        grew = true;
    }
    if (is_measuring() && !slice_queued_) {
        slice_queued_ = true;
        QTimer::singleShot(0, this, &column_fitting::measure_slice);
    }
    if (grew) emit measured();
}

void column_fitting::measure_slice() {
    slice_queued_ = false;
    QElapsedTimer slice;
    slice.start();
    while (next_row_ < row_count() && slice.elapsed() < SLICE_MS) measure_row(next_row_++);
    if (is_measuring()) {
        slice_queued_ = true;
        QTimer::singleShot(0, this, &column_fitting::measure_slice);
        return;
    }
    emit measured();
}

void column_fitting::measure_row(int row) {
    const QTreeWidgetItem* item = view_.topLevelItem(row);
    std::array<QString, GRID_COLUMNS> texts;
    std::array<bool, GRID_COLUMNS> filled{};
    for (int c = 0; c < GRID_COLUMNS; ++c) {
        texts[c] = item->data(c, Qt::DisplayRole).toString();
        filled[c] = !texts[c].isEmpty();
    }
    for (int c = 0; c < GRID_COLUMNS; ++c) {
        if (!filled[c]) continue;
        measured_at_once_ += texts[c].size();
        needs_.add(filled, c, measure(texts[c]));
    }
}

text_need column_fitting::measure(const QString& text) {
    QHash<QString, text_need>& known = known_[font_.pointSizeF()];
    if (const auto found = known.constFind(text); found != known.cend()) return *found;
    const QFontMetrics metrics(font_);
    const text_need need{
        metrics.horizontalAdvance(text) + 2 * TEXT_MARGIN,
        least_fitting_width(text, font_, row_height_, view_.viewport(), floor_) + 2 * TEXT_MARGIN};
    known.insert(text, need);
    return need;
}

}  // namespace uainflect

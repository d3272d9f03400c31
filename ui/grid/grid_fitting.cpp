#include "ui/grid/grid_fitting.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace uainflect {

namespace {

constexpr qreal POINT_STEP = 0.5;
// Where a glossed label splits into its term and its gloss.
constexpr QChar GLOSS_OPENING{0xFF08};

// The last of the sizes from `start` down by POINT_STEP that is not below `floor`.
qreal smallest_step(qreal start, qreal floor) {
    qreal smallest = start;
    for (qreal points = start; points >= floor; points -= POINT_STEP) smallest = points;
    return smallest;
}

int sum(const column_widths& widths) {
    return std::accumulate(widths.begin(), widths.end(), 0);
}

}  // namespace

column_widths share_width(column_widths needs, int total, int least) {
    column_widths widths{};
    if (total <= least * GRID_COLUMNS) {
        for (int c = 0; c < GRID_COLUMNS; ++c) widths[c] = total / GRID_COLUMNS + (c < total % GRID_COLUMNS);
        return widths;
    }
    for (int& need : needs) need = std::max(need, least);
    const bool all_fit = sum(needs) <= total;
    // The one level that makes the widths add up: the least width all get when they fit, the most any
    // gets when they do not. Found by bisection; what rounding leaves goes one pixel each to the
    // columns at the level, from the left.
    const auto width_at = [&](int level, int c) {
        return all_fit ? std::max(needs[c], level) : std::min(needs[c], level);
    };
    int low = 0;
    int high = total;
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        int used = 0;
        for (int c = 0; c < GRID_COLUMNS; ++c) used += width_at(mid, c);
        if (used <= total)
            low = mid;
        else
            high = mid - 1;
    }
    for (int c = 0; c < GRID_COLUMNS; ++c) widths[c] = width_at(low, c);
    int left = total - sum(widths);
    for (int c = 0; c < GRID_COLUMNS && left > 0; ++c) {
        const bool at_level = all_fit ? needs[c] <= low : needs[c] > low;
        if (at_level) {
            ++widths[c];
            --left;
        }
    }
    // Only when no column is at the level (every need above it while they fit): the last one takes it.
    widths[GRID_COLUMNS - 1] += left;
    return widths;
}

cell_span span_of(const std::array<bool, GRID_COLUMNS>& filled, int column) {
    cell_span span{column, column};
    while (span.first > 0 && !filled[span.first - 1]) --span.first;
    while (span.last + 1 < GRID_COLUMNS && !filled[span.last + 1]) ++span.last;
    return span;
}

qreal floor_points_for(qreal points) {
    return std::max(FLOOR_POINTS, points * FLOOR_POINTS / CELL_POINTS);
}

text_fit fit_text(const QString& text, const QFont& font, int width, int height, QPaintDevice* device,
                  qreal floor) {
    // A text's advance grows with its size (hinting rounds each glyph's advance, and rounding keeps the
    // order), so a text that does not fit at the floor size fits at none: one look at the floor spares
    // the sizes above it, which a long text would otherwise be laid out at one after another.
    text_fit fit{font, {text}, true};
    const qreal start = font.pointSizeF();
    const auto fits_at = [&](qreal points, const QStringList& lines) {
        fit.font.setPointSizeF(points);
        const QFontMetricsF metrics(fit.font, device);
        if (lines.size() > 1 && 2 * metrics.height() > height) return false;
        for (const QString& line : lines)
            if (metrics.horizontalAdvance(line) > width) return false;
        return true;
    };
    const auto first_fitting = [&](const QStringList& lines) {
        const qreal smallest = smallest_step(start, floor);
        if (!fits_at(smallest, lines)) return false;
        for (qreal points = start; points > smallest; points -= POINT_STEP)
            if (fits_at(points, lines)) return true;
        return fits_at(smallest, lines);
    };
    if (first_fitting(fit.lines)) return fit;
    const qsizetype split = text.indexOf(GLOSS_OPENING);
    if (split > 0) {
        const QStringList lines{text.left(split).trimmed(), text.mid(split)};
        if (first_fitting(lines)) {
            fit.lines = lines;
            return fit;
        }
    }
    fit.font.setPointSizeF(floor);
    fit.lines = QStringList{text};
    fit.whole = false;
    return fit;
}

int least_fitting_width(const QString& text, const QFont& font, int height, QPaintDevice* device,
                        qreal floor) {
    // fit_text() tries the sizes from the largest down and takes the first that fits, so the least
    // room is that of the smallest size on one line, or of the smallest two-line size whose lines
    // are within the height, if that is narrower (advances grow with the size).
    QFont sized = font;
    const qreal start = font.pointSizeF();
    const qreal smallest = smallest_step(start, floor);
    sized.setPointSizeF(smallest);
    qreal least = QFontMetricsF(sized, device).horizontalAdvance(text);
    const qsizetype split = text.indexOf(GLOSS_OPENING);
    if (split > 0) {
        const QString term = text.left(split).trimmed();
        const QString gloss = text.mid(split);
        for (qreal points = smallest; points <= start; points += POINT_STEP) {
            sized.setPointSizeF(points);
            const QFontMetricsF metrics(sized, device);
            if (2 * metrics.height() > height) continue;
            least =
                std::min(least, std::max(metrics.horizontalAdvance(term), metrics.horizontalAdvance(gloss)));
            break;
        }
    }
    return static_cast<int>(std::ceil(least));
}

}  // namespace uainflect

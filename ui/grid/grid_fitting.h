// How the grid's columns share the view's width, and how a cell's text fits the room it gets.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <array>

#include "shaping/table_shaping.h"

class QPaintDevice;

namespace uainflect {

inline constexpr int GRID_COLUMNS = static_cast<int>(MAX_COLS);
using column_widths = std::array<int, GRID_COLUMNS>;

/// The cell font's size, and the smallest size a text that still does not fit is drawn at.
inline constexpr qreal CELL_POINTS = 16;
inline constexpr qreal FLOOR_POINTS = 12;
/// Room between a text and its cell's edges.
inline constexpr int TEXT_MARGIN = 4;

/// Shares `total` pixels among the columns, each at least `least` wide. When every column's need fits,
/// the ones that need less than an equal share all get the same width and the others exactly their
/// need; when not, the narrow ones keep their need and the wide ones share the rest equally, so that
/// extra width goes to the columns that do not fit until they do. The widths add up to `total`.
column_widths share_width(column_widths needs, int total, int least);

/// The columns a cell's text may be drawn over: its own and the empty cells on either side of it.
struct cell_span {
    int first = 0;
    int last = 0;
};
cell_span span_of(const std::array<bool, GRID_COLUMNS>& filled, int column);

/// The least size a text of the grid drawn at `points` shrinks to before it takes two lines or is cut:
/// three quarters of it (FLOOR_POINTS at the start size), never below FLOOR_POINTS.
qreal floor_points_for(qreal points);

/// How a text is drawn in a room `width` wide and `height` high: at `font`'s size when it fits, else
/// smaller down to `floor` points, else as its term over its gloss (split before the gloss's opening
/// parenthesis) in two lines of one size between the two. `whole` is false only when none of that
/// fits; the text is then elided.
struct text_fit {
    QFont font;
    QStringList lines;
    bool whole = true;
};
text_fit fit_text(const QString& text, const QFont& font, int width, int height, QPaintDevice* device,
                  qreal floor = FLOOR_POINTS);

/// The least whole pixels of width in which fit_text() draws `text` whole, by the same rules.
int least_fitting_width(const QString& text, const QFont& font, int height, QPaintDevice* device,
                        qreal floor = FLOOR_POINTS);

}  // namespace uainflect

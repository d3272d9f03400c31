/*
 * Holds the text size as an index into ZOOM_POINTS and turns wheel movement into whole steps along
 * it; step_by() and reset() tell whether the index moved, so the grid lays out again only when it
 * did.
 */
#include "ui/grid/grid_zoom.h"

#include <algorithm>
#include <cmath>

#include "ui/fonts/fonts.h"
#include "ui/grid/grid_fitting.h"

namespace uainflect {

namespace {

constexpr std::size_t start_step() {
    for (std::size_t i = 0; i < ZOOM_POINTS.size(); ++i)
        if (ZOOM_POINTS[i] == CELL_POINTS) return i;
    // Not found: an index past the end, which the assertion below turns into a build error.
    return ZOOM_POINTS.size();
}
constexpr std::size_t START_STEP = start_step();
static_assert(START_STEP < ZOOM_POINTS.size(), "the start size is one of the steps");
static_assert(ZOOM_POINTS.front() == FLOOR_POINTS, "no step is smaller than the cells are ever drawn");

// A wheel's notch, in eighths of a degree.
constexpr int WHEEL_NOTCH = 120;

}  // namespace

grid_zoom::grid_zoom() : step_(START_STEP) {}

int grid_zoom::percent() const {
    // Halves round away from zero: 18 pt is 112.5 and shows as 113.
    return static_cast<int>(std::lround(points() / CELL_POINTS * 100));
}

bool grid_zoom::step_by(int steps) {
    const auto last = static_cast<long>(ZOOM_POINTS.size()) - 1;
    // Added as signed numbers, so that step 2 moved by -5 is -3 and clamps to 0 instead of
    // wrapping.
    const auto next = static_cast<std::size_t>(std::clamp(static_cast<long>(step_) + steps, 0L, last));
    const bool changed = next != step_;
    step_ = next;
    return changed;
}

bool grid_zoom::reset() {
    const bool changed = step_ != START_STEP;
    step_ = START_STEP;
    return changed;
}

QString grid_zoom::status_text() const {
    return QStringLiteral("表示倍率: %1%（%2 pt）").arg(percent()).arg(points());
}

QFont cell_font_at(qreal points) {
    QFont font = arial(static_cast<int>(CELL_POINTS), QFont::Normal);
    font.setPointSizeF(points);
    return font;
}

int wheel_notches::add(int angle_delta) {
    angle_ += angle_delta;
    const int steps = angle_ / WHEEL_NOTCH;
    // The remainder keeps its sign for the next call: three deltas of 50 give 0, 0 and 1 step,
    // with 30 left.
    angle_ -= steps * WHEEL_NOTCH;
    return steps;
}

}  // namespace uainflect

// The grid's text sizes that Ctrl+plus, Ctrl+minus and Ctrl+0 step through.
#pragma once

#include <QFont>
#include <QString>
#include <QtGlobal>
#include <array>
#include <cstddef>

namespace uainflect {

/// The sizes in points, smallest first: 12 pt is the least the cells are ever drawn at; the cells
/// start at 16 pt (CELL_POINTS).
inline constexpr std::array<qreal, 8> ZOOM_POINTS{12, 14, 16, 18, 20, 24, 28, 32};

/// One of ZOOM_POINTS, the start size until stepped. Nothing of it outlives the window.
class grid_zoom {
  public:
    grid_zoom();

    qreal points() const { return ZOOM_POINTS[step_]; }
    /// The size as a share of the start size, rounded: 75, 88, 100, 113, 125, 150, 175, 200.
    int percent() const;
    /// Moves `steps` sizes up (or down when negative), stopping at either end; whether the size changed.
    bool step_by(int steps);
    /// Back to the start size; whether the size changed.
    bool reset();
    /// The status line's report of the size: 「表示倍率: 125%（20 pt）」.
    QString status_text() const;

  private:
    std::size_t step_;
};

/// The cells' font at `points`.
QFont cell_font_at(qreal points);

/// Ctrl with the wheel: one text size per notch. A touchpad sends small deltas; they add up to notches.
class wheel_notches {
  public:
    /// The whole notches `angle_delta` (in eighths of a degree) completes, with what came before.
    int add(int angle_delta);
    void reset() { angle_ = 0; }

  private:
    int angle_ = 0;
};

}  // namespace uainflect

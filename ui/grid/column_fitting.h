// What the grid's texts need of its columns, measured once per distinct text and, for a large table, a
// slice at a time between the window's events.
#pragma once

#include <QFont>
#include <QHash>
#include <QObject>
#include <QString>
#include <array>
#include <map>

#include "ui/grid/grid_fitting.h"

class QPaintDevice;
class QTreeWidget;

namespace uainflect {

/// What one text needs: its width at the cells' size, and the least width in which fit_text() still
/// draws it whole (smaller or in two lines); both with the cell's margins.
struct text_need {
    int need = 0;
    int least = 0;
};

/// Per column the widest text that has to fit its own cell, and per span (first, last, own column) the
/// widest that may overflow into the empty cells beside it.
class column_needs {
  public:
    void add(const std::array<bool, GRID_COLUMNS>& filled, int column, text_need need);
    /// The widths for a view `view` pixels wide: the view's width where every text fits in it, drawn
    /// smaller or in two lines where it has to; else the least width beyond it that takes them all.
    column_widths fitted(int view) const;

  private:
    column_widths widths_for(int total) const;
    bool fits_whole(const column_widths& widths, int cap) const;

    column_widths own_need_{};
    std::array<std::array<column_widths, GRID_COLUMNS>, GRID_COLUMNS> span_need_{};
    column_widths own_least_{};
    std::array<std::array<column_widths, GRID_COLUMNS>, GRID_COLUMNS> span_least_{};
};

/// Measures the texts of a QTreeWidget's rows (their DisplayRole) at the cells' font. The rows of a real
/// table are measured at once, in the call that asks; beyond that (a hostile page's table) the rest
/// go in slices of a few milliseconds from the event loop, and measured() tells when all are. Each
/// distinct text is measured once per text size until the table is forgotten.
class column_fitting : public QObject {
    Q_OBJECT

  public:
    explicit column_fitting(QTreeWidget& view);

    /// The font, row height and floor size the texts are drawn at; the rows are measured again.
    void set_font(const QFont& font, int row_height, qreal floor);
    /// Forgets every row and every text measured.
    void clear();
    /// The rows from the one after the last measured to the view's last are to be measured.
    void rows_added();
    /// Whether rows are still waiting to be measured.
    bool is_measuring() const { return next_row_ < row_count(); }
    const column_needs& needs() const { return needs_; }

  signals:
    /// The needs have grown: the rows measured at once, or the last slice of the rest.
    void measured();

  private:
    int row_count() const;
    void measure_row(int row);
    text_need measure(const QString& text);
    void measure_slice();

    QTreeWidget& view_;
    QFont font_;
    int row_height_ = 0;
    qreal floor_ = FLOOR_POINTS;
    column_needs needs_;
    // Per text size, what each text needs.
    std::map<qreal, QHash<QString, text_need>> known_;
    int next_row_ = 0;
    qsizetype measured_at_once_ = 0;  ///< characters measured without a slice since the last restart
    bool slice_queued_ = false;
};

}  // namespace uainflect

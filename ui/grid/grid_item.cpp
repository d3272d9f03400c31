#include "ui/grid/grid_item.h"

#include <cstddef>
#include <optional>

#include "ui/fonts/fonts.h"

namespace uainflect {

namespace {

// A cell may hold up to 64 KiB of text. Laying all of it out on every repaint, or in a tooltip, would
// freeze the window for seconds, so the display and the tooltip show its start, and the whole text stays
// for the copy.
constexpr std::size_t SHOWN_CHARS = 200;    // far more than a column shows before eliding
constexpr std::size_t TOOLTIP_CHARS = 500;  // a few lines of a wide screen

// The first `n` code points of a text followed by an ellipsis, or nothing when the text is no longer.
// A surrogate pair is one code point, and the cut never splits one.
std::optional<QString> cut_to(const QString& text, std::size_t n) {
    qsizetype end = 0;
    for (std::size_t points = 0; points < n && end < text.size(); ++points)
        end += text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate() ? 2 : 1;
    if (end == text.size()) return std::nullopt;
    return text.left(end) + QChar(0x2026);
}

}  // namespace

grid_item::grid_item(const display_row& row) {
    setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    for (std::size_t c = 0; c < whole_.size() && c < row.size(); ++c) {
        whole_[c] = QString::fromStdString(row[c]);
        if (std::optional<QString> shown = cut_to(whole_[c], SHOWN_CHARS)) shown_[c] = std::move(*shown);
    }
}

QString grid_item::whole_text(int column) const {
    if (column < 0 || column >= GRID_COLUMNS) return {};
    return whole_[static_cast<std::size_t>(column)];
}

QString grid_item::shown_text(int column) const {
    if (column < 0 || column >= GRID_COLUMNS) return {};
    const auto c = static_cast<std::size_t>(column);
    return shown_[c].isNull() ? whole_[c] : shown_[c];
}

QVariant grid_item::data(int column, int role) const {
    switch (role) {
        case Qt::DisplayRole:
            return shown_text(column);
        case WHOLE_TEXT_ROLE:
            return whole_text(column);
        case Qt::TextAlignmentRole:
            return static_cast<int>(Qt::AlignCenter);
        case Qt::ToolTipRole: {
            const QString whole = whole_text(column);
            if (whole.isEmpty()) return {};
            // Tooltips take markup, so the text goes in escaped inside a paragraph of our own and shows
            // as it stands, in the cells' fonts (whose fallback draws the stress mark over its letter)
            // and size.
            return QStringLiteral("<p style='white-space:pre; font-family:%1; font-size:%2pt'>")
                       .arg(css_families(), QString::number(CELL_POINTS)) +
                   cut_to(whole, TOOLTIP_CHARS).value_or(whole).toHtmlEscaped() + QStringLiteral("</p>");
        }
        default:
            return QTreeWidgetItem::data(column, role);
    }
}

}  // namespace uainflect

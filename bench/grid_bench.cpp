// The grid with the largest table a page may hold (2,000 rows of 5 cells, 4 MiB of text) and with a real
// one (the verb's 19 rows), in the real window under an X server: how long filling, a zoom step, a
// select-all and a whole-table copy take until the window is done with them, the longest any event of
// the window waited meanwhile, and the resident memory a copy costs.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" build/bench/grid_bench [--plain]
//
// --plain fills the large table with ordinary text (each cell a few glossed words) instead of texts that
// never repeat.
#include <malloc.h>
#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "shaping/table_row.h"
#include "tests/support/fake_grids.h"
#include "ui/grid/inflection_grid.h"
#include "ui/window/main_window.h"

namespace {

using namespace uainflect;

constexpr std::size_t LARGE_ROWS = 2'000;
constexpr std::size_t LARGE_TEXT = std::size_t{4} << 20;
constexpr int PROBE_MS = 2;
constexpr int SMALL_RUNS = 30;

double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double heap_in_use_mb() {
    return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

/// 2,000 rows of 5 cells that fill LARGE_TEXT: glossed Ukrainian words, each cell its own text unless
/// `plain`, when the cells repeat a few short ones.
std::vector<display_row> large_rows(bool plain) {
    const std::vector<std::string> words{
        "чита́ючи", "однина（単数）", "множина（複数）", "на/у до́брому, до́брім", "ТЕПЕРІШНІЙ ЧАС（現在）",
        "до́брого"};
    std::vector<display_row> rows;
    const std::size_t cell_bytes = LARGE_TEXT / (LARGE_ROWS * MAX_COLS);
    for (std::size_t r = 0; r < LARGE_ROWS; ++r) {
        display_row row;
        for (std::size_t c = 0; c < MAX_COLS; ++c) {
            std::string cell;
            if (plain) {
                cell = words[(r + c) % words.size()];
            } else {
                for (std::size_t i = 0; cell.size() + 40 < cell_bytes; ++i)
                    cell += words[(r * 7 + c * 3 + i) % words.size()] + " ";
                cell += std::to_string(r * MAX_COLS + c);
            }
            row.push_back(cell);
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<display_row> verb_rows() {
    std::vector<display_row> rows;
    for (const std::vector<QString>& row : test::verb_grid_of_the_fake()) {
        display_row cells;
        for (const QString& cell : row) cells.push_back(cell.toStdString());
        rows.push_back(cells);
    }
    return rows;
}

/// The longest any event waited while `step` ran and until `done()`: a timer due every PROBE_MS
/// measures the gaps between its turns.
struct timing {
    double total_ms = 0;
    double longest_wait_ms = 0;
};
timing time_step(const std::function<void()>& step, const std::function<bool()>& done) {
    QElapsedTimer clock;
    QElapsedTimer since_tick;
    double longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, static_cast<double>(since_tick.nsecsElapsed()) / 1e6 - PROBE_MS);
        since_tick.restart();
    });
    probe.start(PROBE_MS);
    clock.start();
    since_tick.start();
    // The step runs from the event loop, as the user's key would make it run.
    bool ran = false;
    QTimer::singleShot(0, [&] {
        step();
        ran = true;
    });
    while (!ran || !done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double total = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    // Let the probe see the last gap.
    QTest::qWait(3 * PROBE_MS);
    return {total, std::max(longest, static_cast<double>(since_tick.nsecsElapsed()) / 1e6 - PROBE_MS)};
}

void print(const char* table, const char* what, const timing& t) {
    std::printf("%-7s %-22s %9.1f ms   longest wait %7.1f ms\n", table, what, t.total_ms, t.longest_wait_ms);
}

void run(main_window& window, const char* name, const std::vector<display_row>& rows, int runs) {
    inflection_grid& grid = *window.tree;
    const auto fitted = [&] { return !grid.is_fitting(); };
    std::vector<timing> fill, zoom, all, copy;
    for (int i = 0; i < runs; ++i) {
        grid.reset_zoom();
        QCoreApplication::processEvents();
        fill.push_back(time_step(
            [&] {
                grid.set_rows(rows);
                grid.viewport()->repaint();
            },
            fitted));
        zoom.push_back(time_step(
            [&] {
                grid.zoom_by(1);
                grid.viewport()->repaint();
            },
            fitted));
        all.push_back(time_step(
            [&] {
                grid.selectAll();
                grid.viewport()->repaint();
            },
            [] { return true; }));
        const double before = resident_mb();
        const double heap_before = heap_in_use_mb();
        window.status->clear();
        copy.push_back(time_step(
            [&] { grid.copy_whole_table(); },
            [&] { return window.status->text().startsWith(QStringLiteral("表をコピーしました")); }));
        if (i == 0 && runs == 1)
            std::printf("%-7s copy: resident %.1f -> %.1f MB, heap in use %.1f -> %.1f MB\n", name, before,
                        resident_mb(), heap_before, heap_in_use_mb());
    }
    const auto median = [](std::vector<timing> t) {
        std::sort(t.begin(), t.end(),
                  [](const timing& a, const timing& b) { return a.total_ms < b.total_ms; });
        return t[t.size() / 2];
    };
    print(name, "fill (set_rows, fitted)", median(fill));
    print(name, "zoom step", median(zoom));
    print(name, "select all", median(all));
    print(name, "whole-table copy", median(copy));
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const bool plain = argc > 1 && std::strcmp(argv[1], "--plain") == 0;
    main_window window([](const std::string&) { return fetch_result{}; });
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    QTest::qWait(500);
    std::printf("resident at start: %.1f MB\n", resident_mb());
    run(window, "real", verb_rows(), SMALL_RUNS);
    const std::vector<display_row> large = large_rows(plain);
    std::size_t bytes = 0;
    for (const display_row& row : large)
        for (const std::string& cell : row) bytes += cell.size();
    std::printf("large table: %zu rows, %.2f MiB of text%s\n", large.size(), bytes / 1048576.0,
                plain ? " (plain)" : "");
    run(window, "large", large, 1);
    // A second copy replaces the first: the memory of the first comes back.
    const double before = resident_mb();
    const timing again =
        time_step([&] { window.tree->copy_whole_table(); },
                  [&] { return !window.status->text().startsWith(QStringLiteral("表をコピーしています")); });
    print("large", "second copy", again);
    std::printf("large   after a second copy: resident %.1f -> %.1f MB, heap in use %.1f MB\n", before,
                resident_mb(), heap_in_use_mb());
    window.copy_to_clipboard(QStringLiteral("x"));
    QTest::qWait(100);
    std::printf(
        "large   after a one-cell copy replaced it: resident %.1f MB, heap in use %.1f MB; "
        "after malloc_trim: ",
        resident_mb(), heap_in_use_mb());
    malloc_trim(0);
    std::printf("%.1f MB\n", resident_mb());
    return 0;
}

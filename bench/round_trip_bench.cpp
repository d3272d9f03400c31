// Return to the table's first row on screen, in round trips of an emulated long path: the real window
// and client, the loopback fake of the dictionary behind the test fixture's delay relay.
//
//   build/bench/round_trip_bench [ONE_WAY_MS [RUNS]]      (defaults: 50 ms each way, RTT 100 ms; 5 runs)
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/delay_proxy.h"
#include "tests/support/test_https_server.h"
#include "tests/support/ui_test_support.h"
#include "ui/grid/inflection_grid.h"
#include "ui/lookup/online/online_dictionary.h"
#include "ui/window/main_window.h"

namespace t = uainflect::test;
using namespace std::chrono_literals;
using uainflect::test::wait_until;

namespace {

/// The online dictionary with a clock that can be moved on, or one that prepares nothing (today's
/// lookup: search page and postback both after Return).
class bench_dictionary : public uainflect::online_dictionary {
  public:
    bench_dictionary(uainflect::service_endpoint e, bool prepares)
        : online_dictionary(std::move(e)), prepares_(prepares) {}
    bool prepares_searches() const override { return prepares_; }
    clock::time_point now() const override { return clock::now() + std::chrono::milliseconds(ahead_ms_); }
    void advance(clock::duration by) {
        ahead_ms_ += std::chrono::duration_cast<std::chrono::milliseconds>(by).count();
    }

  private:
    bool prepares_;
    std::atomic<long long> ahead_ms_{0};
};

/// Milliseconds from Return to the first row painted.
double return_to_first_row(uainflect::main_window& window) {
    window.tree->clear();
    QCoreApplication::processEvents();
    t::first_row_painted watch{*window.tree};
    QElapsedTimer since_return;
    since_return.start();
    QTest::keyClick(&window, Qt::Key_Return);
    if (!wait_until([&] { return watch.seen; }, 30s)) return -1;
    return static_cast<double>(since_return.nsecsElapsed()) / 1e6;
}

struct scenario {
    const char* name;
    bool prepares;
    /// Runs between two lookups, before Return.
    std::function<void(uainflect::main_window&, bench_dictionary&, const t::test_https_server&,
                       std::size_t gets_before)>
        before_return;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto one_way = std::chrono::milliseconds(argc > 1 ? std::atoi(argv[1]) : 50);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;

    t::test_pki pki;
    // Kept open as the dictionary's IIS keeps idle connections.
    t::test_https_server server{pki, t::server_certificate::matching, t::IIS_KEEP_ALIVE};
    t::install_fake_dictionary(server);
    const t::delay_proxy path{server.port(), one_way};
    const double rtt = static_cast<double>(path.round_trip().count());
    const auto settle = 10 * path.round_trip();

    const std::vector<scenario> scenarios{
        {"cold (no prepared search)", false,
         [&](uainflect::main_window&, bench_dictionary&, const t::test_https_server&, std::size_t) {
             QTest::qWait(static_cast<int>(settle.count()));
         }},
        {"prepared", true,
         [&](uainflect::main_window&, bench_dictionary&, const t::test_https_server& s, std::size_t gets) {
             wait_until([&] { return s.count("GET") > gets; }, 30s);
             QTest::qWait(static_cast<int>(settle.count()));
         }},
        {"prepared but expired", true,
         [&](uainflect::main_window&, bench_dictionary& d, const t::test_https_server& s, std::size_t gets) {
             wait_until([&] { return s.count("GET") > gets; }, 30s);
             QTest::qWait(static_cast<int>(settle.count()));
             d.advance(uainflect::READY_SEARCH_MAX_AGE);
         }},
        {"Return at once after a table that followed a pause", true,
         [&](uainflect::main_window& w, bench_dictionary&, const t::test_https_server&, std::size_t) {
             QTest::qWait(static_cast<int>(settle.count()));
             return_to_first_row(w);
         }},
        {"Returns one after another, each at once after the previous table", true,
         [&](uainflect::main_window&, bench_dictionary&, const t::test_https_server&, std::size_t) {}},
    };

    std::string load;
    std::getline(std::ifstream("/proc/loadavg"), load);
    std::printf(
        "Return to the first row on screen, RTT %.0f ms (%d runs; median, min-max, in RTT; load %s)\n", rtt,
        runs, load.c_str());
    for (const scenario& s : scenarios) {
        auto owned = std::make_unique<bench_dictionary>(path.endpoint(server.endpoint()), s.prepares);
        bench_dictionary& dictionary = *owned;
        uainflect::main_window window(std::move(owned));
        window.show();
        window.entry->setText(QString::fromUtf8(t::FAKE_VERB.data(), static_cast<int>(t::FAKE_VERB.size())));
        // The window's own first preparation, and one lookup to start from.
        QTest::qWait(static_cast<int>(settle.count()));
        return_to_first_row(window);
        std::vector<double> rtts;
        for (int i = 0; i < runs; ++i) {
            const std::size_t gets = server.count("GET");
            s.before_return(window, dictionary, server, gets);
            rtts.push_back(return_to_first_row(window) / rtt);
        }
        std::sort(rtts.begin(), rtts.end());
        std::printf("  %-75s %.2f  (%.2f-%.2f)\n", s.name, rtts[rtts.size() / 2], rtts.front(), rtts.back());
    }
    return 0;
}

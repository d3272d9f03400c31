// What the window sends, and Return to the table's first row on screen, behind servers and paths that do
// not keep connections: a server that closes every answer, a path that blackholes an idle connection
// (no FIN, no reset), and no server at all. The real window and client, the loopback fake of the
// dictionary behind the test fixture's delay relay.
//
//   build/bench/unkept_connection_bench [ONE_WAY_MS]      (default: 150 ms each way, RTT 300 ms)
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/blackhole_relay.h"
#include "tests/support/delay_proxy.h"
#include "tests/support/server_behaviours.h"
#include "tests/support/test_https_server.h"
#include "tests/support/ui_test_support.h"
#include "ui/grid/inflection_grid.h"
#include "ui/lookup/online/online_dictionary.h"
#include "ui/window/main_window.h"

namespace t = uainflect::test;
using namespace std::chrono_literals;
using uainflect::test::wait_until;

namespace {

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

/// A word typed over `over`, a key at a time, into the word field.
void type_word(uainflect::main_window& window, std::string_view word, std::chrono::milliseconds over) {
    window.entry->clear();
    const QString letters = qs(word);
    for (const QChar letter : letters) {
        QTest::sendKeyEvent(QTest::Click, window.entry, Qt::Key_unknown, QString(letter), Qt::NoModifier);
        QTest::qWait(static_cast<int>(over.count() / letters.size()));
    }
}

/// Milliseconds from Return to the first row painted.
double return_to_first_row(uainflect::main_window& window) {
    window.tree->clear();
    QCoreApplication::processEvents();
    t::first_row_painted watch{*window.tree};
    QElapsedTimer since_return;
    since_return.start();
    QTest::keyClick(&window, Qt::Key_Return);
    if (!wait_until([&] { return watch.seen; }, 60s)) return -1;
    return static_cast<double>(since_return.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto one_way = std::chrono::milliseconds(argc > 1 ? std::atoi(argv[1]) : 150);
    std::string load;
    std::getline(std::ifstream("/proc/loadavg"), load);
    std::printf("RTT %lld ms, each word typed over 1.2 s (load %s)\n",
                static_cast<long long>(2 * one_way.count()), load.c_str());

    {
        t::counted_parsers parsers;
        t::test_https_server server{t::pki()};
        t::install_closing_dictionary(server);
        const t::delay_proxy path{server.port(), one_way};
        const double rtt = static_cast<double>(path.round_trip().count());
        uainflect::main_window window(
            std::make_unique<uainflect::online_dictionary>(path.endpoint(server.endpoint())));
        window.show();
        wait_until([&] { return server.count("GET") == 3; }, 30s);
        QTest::qWait(static_cast<int>(4 * rtt));
        std::printf("server answering every request with Connection: close\n");
        for (const std::string_view word : {t::FAKE_NOUN, t::FAKE_VERB}) {
            type_word(window, word, 1200ms);
            std::printf("  lookup of %-8s Return -> first row %.2f RTT\n", std::string(word).c_str(),
                        return_to_first_row(window) / rtt);
        }
        QTest::qWait(static_cast<int>(5 * rtt));
        std::printf("  in all: %zu GETs, %zu POSTs, %d parser processes\n", server.count("GET"),
                    server.count("POST"), parsers.started());
    }
    {
        t::test_https_server server{t::pki(), t::server_certificate::matching, t::IIS_KEEP_ALIVE};
        t::install_fake_dictionary(server);
        const t::delay_proxy path{server.port(), one_way};
        const double rtt = static_cast<double>(path.round_trip().count());
        t::blackhole_relay nat{path.port()};
        uainflect::main_window window(
            std::make_unique<uainflect::online_dictionary>(nat.endpoint(path.endpoint(server.endpoint()))));
        window.show();
        wait_until([&] { return server.count("GET") == 3; }, 30s);
        QTest::qWait(static_cast<int>(4 * rtt));
        type_word(window, t::FAKE_NOUN, 1200ms);
        // The path forgets every idle connection, telling neither end.
        nat.blackhole();
        const double ms = return_to_first_row(window);
        std::printf("path blackholing the idle kept connections (no FIN, no reset)\n");
        std::printf(
            "  Return -> first row %.0f ms = %.2f RTT (goal: 2 s + 4 RTT = %.0f ms); %zu POST(s) reached "
            "the server\n",
            ms, ms / rtt, 2000 + 4 * rtt, server.count("POST"));
    }
    {
        t::counted_parsers parsers;
        const t::resetting_listener nobody;
        uainflect::main_window window(std::make_unique<uainflect::online_dictionary>(nobody.endpoint()));
        window.show();
        QTest::qWait(500);
        for (int i = 0; i < 20; ++i) {
            QTest::sendKeyEvent(QTest::Click, window.entry, Qt::Key_unknown, QStringLiteral("а"),
                                Qt::NoModifier);
            QTest::qWait(100);
        }
        std::printf("no server (every connection reset), 20 keys over 2 s after opening\n");
        std::printf("  %d connection attempts, %d parser processes\n", nobody.attempts(), parsers.started());
    }
    return 0;
}

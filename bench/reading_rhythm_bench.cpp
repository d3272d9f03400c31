// Return to the table's first row on screen in a learner's rhythm of reading, in round trips of an
// emulated long path, against servers that close idle connections: the real window and client, the
// loopback fake of the dictionary behind the test fixture's delay relay. Each word is typed over 1.5 s
// before Return (or comes through the clipboard watch); after each lookup, what the server saw from the
// first key to the table. Then what an idle window sends over a minute behind a server that closes
// connections idle for 2 s.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" build/bench/reading_rhythm_bench
//       [--keep-alive S[,S...]] [--one-way MS] [--runs N] [--idle-runs N] [--idle-keep-alive S] [--idle-for
//       S]
//   (defaults: keep-alive 30,120 s; 150 ms each way, RTT 300 ms; 3 runs, the idle cases in 1 of them;
//    the idle window behind a 2 s keep-alive for 60 s)
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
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

/// Keys typed into `field` as a keyboard gives them: a press and a release, each with its letter's text.
void type_keys(QWidget* field, const QString& letters) {
    for (const QChar letter : letters)
        QTest::sendKeyEvent(QTest::Click, field, static_cast<Qt::Key>(letter.toUpper().unicode()),
                            QString(letter), Qt::NoModifier);
}

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

/// Turns the event loop for `ms`: the reader's pauses.
void read_for(std::chrono::milliseconds ms) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

/// One lookup as the server saw it, from the first key (or the clipboard's text) to the table.
struct outcome {
    double rtt = -1;
    int gets = 0, posts = 0, connections = 0;
    /// Where the POST went: "kept" (a search prepared before the word came), "fresh" (one prepared while
    /// it came), "new" (a connection made after Return).
    std::string post_on = "-";
};

class session {
  public:
    session(const t::test_https_server& server, const t::delay_proxy& path)
        : server_(server),
          path_(path),
          window_(std::make_unique<uainflect::online_dictionary>(path.endpoint(server.endpoint()))) {
        window_.show();
        // Return is the window's shortcut, which the toolkit delivers to the active window only.
        window_.activateWindow();
        if (!QTest::qWaitForWindowActive(&window_))
            std::fprintf(stderr, "the window did not become active\n");
    }

    /// The word typed into the field over 1.5 s, or put on the X clipboard by another client with the
    /// watch on and Return 1.5 s later; then Return to the first row painted.
    outcome look_up(const QString& word, bool through_clipboard) {
        const std::size_t log_start = server_.requests().size();
        const int connections_start = path_.connections();
        QProcess xclip;
        if (through_clipboard) {
            window_.toggle_clipboard();
            xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                  QStringLiteral("-i"), QStringLiteral("-quiet")});
            xclip.waitForStarted();
            xclip.write(word.toUtf8());
            xclip.closeWriteChannel();
            wait_until([&] { return window_.entry->text() == word; }, 10s);
            read_for(1500ms);
        } else {
            window_.entry->selectAll();
            QTimer keys;
            qsizetype typed = 0;
            keys.setInterval(static_cast<int>(1500 / word.size()));
            QObject::connect(&keys, &QTimer::timeout, [&] {
                if (typed < word.size()) type_keys(window_.entry, word.mid(typed++, 1));
            });
            type_keys(window_.entry, word.left(1));
            typed = 1;
            keys.start();
            // The last key, and the pause after it until Return, at 1.5 s.
            wait_until([&] { return typed == word.size(); }, 10s);
            read_for(std::chrono::milliseconds(keys.interval()));
        }
        const std::size_t log_return = server_.requests().size();
        window_.tree->clear();
        QCoreApplication::processEvents();
        t::first_row_painted watch{*window_.tree};
        QElapsedTimer since_return;
        since_return.start();
        QTest::keyClick(&window_, Qt::Key_Return);
        outcome o;
        if (wait_until([&] { return watch.seen; }, 30s))
            o.rtt = static_cast<double>(since_return.nsecsElapsed()) / 1e6 /
                    static_cast<double>(path_.round_trip().count());
        wait_until([&] { return !window_.is_looking_up(); }, 30s);
        if (through_clipboard) {
            window_.toggle_clipboard();
            xclip.kill();
            xclip.waitForFinished();
        }
        // The replacement's search page comes after the POST; give it its round trips.
        read_for(4 * path_.round_trip());
        const auto log = server_.requests();
        o.connections = path_.connections() - connections_start;
        for (std::size_t i = log_start; i < log.size(); ++i) {
            o.gets += log[i].method == "GET";
            if (log[i].method != "POST") continue;
            ++o.posts;
            o.post_on = "new";
            for (std::size_t j = 0; j < i; ++j)
                if (log[j].remote_port == log[i].remote_port && log[j].method == "GET")
                    o.post_on = j < log_start ? "kept" : j < log_return ? "fresh" : "new";
        }
        return o;
    }

  private:
    const t::test_https_server& server_;
    const t::delay_proxy& path_;
    uainflect::main_window window_;
};

struct figures {
    std::vector<double> rtts;
    std::vector<outcome> seen;
};

/// One case's figures beside its goal, in RTT.
void print(const char* name, double goal, const figures& f) {
    std::printf("  %-46s", name);
    for (double r : f.rtts) std::printf(" %5.2f", r);
    for (std::size_t i = f.rtts.size(); i < 3; ++i) std::printf("      ");
    std::printf("   goal <= %.1f ", goal);
    for (const outcome& o : f.seen)
        std::printf(" [GET %d POST %d conn %d, POST on %s]", o.gets, o.posts, o.connections,
                    o.post_on.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

std::vector<int> parse_list(const char* s) {
    std::vector<int> out;
    for (const char* p = s; *p != '\0';) {
        out.push_back(std::atoi(p));
        p = std::strchr(p, ',');
        if (p == nullptr) break;
        ++p;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> keep_alives{30, 120};
    int one_way_ms = 150, runs = 3, idle_runs = 1, idle_keep_alive = 2, idle_for = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--keep-alive")
            keep_alives = parse_list(argv[i + 1]);
        else if (opt == "--one-way")
            one_way_ms = std::atoi(argv[i + 1]);
        else if (opt == "--runs")
            runs = std::atoi(argv[i + 1]);
        else if (opt == "--idle-runs")
            idle_runs = std::atoi(argv[i + 1]);
        else if (opt == "--idle-keep-alive")
            idle_keep_alive = std::atoi(argv[i + 1]);
        else if (opt == "--idle-for")
            idle_for = std::atoi(argv[i + 1]);
        else {
            std::fprintf(stderr, "unknown option %s\n", opt.c_str());
            return 2;
        }
    }
    // The clipboard case needs the real X clipboard.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "run under an X server (xvfb-run)\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    const auto one_way = std::chrono::milliseconds(one_way_ms);

    t::test_pki pki;
    std::string load;
    std::getline(std::ifstream("/proc/loadavg"), load);
    std::printf("Return to the first row on screen, in RTT of %d ms (load %s)\n", 2 * one_way_ms,
                load.c_str());
    for (const int keep_alive : keep_alives) {
        t::test_https_server server{pki, t::server_certificate::matching, std::chrono::seconds(keep_alive)};
        t::install_fake_dictionary(server);
        const t::delay_proxy path{server.port(), one_way};
        std::printf("Server closing connections idle for %d s; each run a window of its own:\n", keep_alive);
        std::map<std::string, figures> cases;
        const std::vector<std::string> order{"first lookup 3 s after start",
                                             "next, 3 s after the previous table",
                                             "right after the previous table",
                                             "through the clipboard watch, 3 s after a table",
                                             "after 20 s idle",
                                             "after 45 s idle",
                                             "after 75 s idle"};
        const auto note = [&](const std::string& name, const outcome& o) {
            cases[name].rtts.push_back(o.rtt);
            cases[name].seen.push_back(o);
        };
        for (int run = 0; run < runs; ++run) {
            session s{server, path};
            read_for(3s);
            note(order[0], s.look_up(qs(t::FAKE_NOUN), false));
            read_for(3s);
            note(order[1], s.look_up(qs(t::FAKE_VERB), false));
            note(order[2], s.look_up(qs(t::FAKE_NOUN), false));
            read_for(3s);
            note(order[3], s.look_up(qs(t::FAKE_ADJECTIVE), true));
            if (run >= idle_runs) continue;
            read_for(20s);
            note(order[4], s.look_up(qs(t::FAKE_VERB), false));
            read_for(45s);
            note(order[5], s.look_up(qs(t::FAKE_NOUN), false));
            read_for(75s);
            note(order[6], s.look_up(qs(t::FAKE_VERB), false));
        }
        // One round trip is the least the service allows; a Return right after a table may find the
        // reserve's replacement still on its way.
        for (const std::string& name : order) print(name.c_str(), name == order[2] ? 1.5 : 1.2, cases[name]);
    }

    {
        t::test_https_server server{pki, t::server_certificate::matching,
                                    std::chrono::seconds(idle_keep_alive)};
        t::install_fake_dictionary(server);
        const t::delay_proxy path{server.port(), one_way};
        session s{server, path};
        const std::size_t opening = [&] {
            wait_until([&] { return server.count("GET") > 0; }, 10s);
            read_for(4 * path.round_trip());
            return server.count("GET");
        }();
        const int opening_connections = path.connections();
        read_for(std::chrono::seconds(idle_for));
        std::printf(
            "An idle window behind a server closing connections idle for %d s: %zu GET, %d connections "
            "at opening; over the next %d s of nobody typing %zu GET, %d connections\n",
            idle_keep_alive, opening, opening_connections, idle_for, server.count("GET") - opening,
            path.connections() - opening_connections);
    }
    return 0;
}

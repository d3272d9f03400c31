// A long reading session in one window with the online dictionary, its reserve of prepared searches and
// their threads in play: between an early lookup and the last, the process keeps its resident memory
// within a bound and its descriptors and threads exactly, and leaves no parser process behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_https_server.h"
#include "tests/support/ui_test_support.h"
#include "ui/lookup/online/online_dictionary.h"

namespace uainflect {
namespace {

using namespace std::chrono_literals;
using test::wait_until;

// A longer session, for a figure rather than a check: UAINFLECT_SOAK_LOOKUPS=1000
// UAINFLECT_SOAK_REFERENCE=300, and UAINFLECT_SOAK_DICTIONARY=1 for the window with Debian's morphology
// dictionary, which the cycle's word without a table loads.
constexpr int LOOKUPS = 300;
constexpr int REFERENCE_LOOKUP = 30;

int count_from_environment(const char* name, int otherwise) {
    const char* value = std::getenv(name);
    const int count = value != nullptr ? std::atoi(value) : 0;
    return count > 0 ? std::min(count, 100'000) : otherwise;
}
constexpr long RSS_GROWTH_LIMIT_KIB = 8 * 1024;

// The window keeps three searches prepared or on their way; each may hold a parser process ready.
constexpr std::size_t RESERVE = 3;

// The descriptor and thread counts must stay put this long before they are taken as the quiet state's:
// once the reserve's search pages are served nothing starts a thread, so the counts only fall, and a
// preparation thread takes well under this from its page to its end even on a loaded machine.
constexpr auto STEADY_SPAN = 300ms;
// Hang guards of the waits for a state that comes within milliseconds when nothing is wrong. Together they
// stay well inside the 30 s after which Qt's thread pool ends its idle threads, which would hide a thread
// that leaked.
constexpr auto QUIET_LIMIT = 20s;
constexpr auto STRAGGLER_LIMIT = 5s;

/// One process whose parent is this one, from its /proc/<pid>/stat.
struct child_process {
    int pid = 0;
    char state = '?';
    std::string name;
};

/// What the process holds, read from /proc.
struct process_state {
    long rss_kib = -1;
    int fds = 0;
    std::map<std::string, int> fd_kinds;  ///< open descriptors by what they refer to, to name a leak
    int threads = 0;
    std::vector<child_process> children;

    int zombies() const {
        int n = 0;
        for (const child_process& c : children) n += c.state == 'Z' ? 1 : 0;
        return n;
    }
    std::size_t live_children() const { return children.size() - static_cast<std::size_t>(zombies()); }
    /// No zombie, and no more live children than the reserve may hold ready.
    bool children_within_reserve() const { return zombies() == 0 && live_children() <= RESERVE; }
    std::string children_text() const {
        std::ostringstream out;
        for (const child_process& c : children) out << ' ' << c.pid << " (" << c.name << ") " << c.state;
        return children.empty() ? std::string(" none") : out.str();
    }
};

/// The kinds of descriptor whose number differs between two states, e.g. " socket 12 -> 13".
std::string descriptor_change(const process_state& before, const process_state& after) {
    std::string out;
    std::map<std::string, int> all = before.fd_kinds;
    all.insert(after.fd_kinds.begin(), after.fd_kinds.end());
    for (const auto& [kind, _] : all) {
        const auto count = [&](const process_state& s) {
            const auto it = s.fd_kinds.find(kind);
            return it == s.fd_kinds.end() ? 0 : it->second;
        };
        if (count(before) != count(after))
            out += " " + kind + " " + std::to_string(count(before)) + " -> " + std::to_string(count(after));
    }
    return out.empty() ? std::string(" none") : out;
}

/// Entries of a /proc directory, "." and ".." left out.
template <typename Visit>
int for_each_entry(const char* path, Visit visit) {
    DIR* dir = ::opendir(path);
    if (dir == nullptr) return -1;
    int n = 0;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        ++n;
        visit(e->d_name);
    }
    ::closedir(dir);
    return n;
}

std::vector<child_process> find_children() {
    const int self = static_cast<int>(::getpid());
    std::vector<child_process> found;
    for_each_entry("/proc", [&](const char* name) {
        if (name[0] < '0' || name[0] > '9') return;
        std::ifstream file(std::string("/proc/") + name + "/stat");
        std::string stat;
        if (!std::getline(file, stat)) return;  // the process is gone already
        // "pid (comm) state ppid ...": the name may hold spaces and parentheses, so read past the last ')'.
        const std::size_t open = stat.find('(');
        const std::size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size()) return;
        std::istringstream rest(stat.substr(close + 2));
        char state = '?';
        int ppid = 0;
        if (!(rest >> state >> ppid) || ppid != self) return;
        found.push_back({std::stoi(stat.substr(0, open)), state, stat.substr(open + 1, close - open - 1)});
    });
    return found;
}

long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return -1;
}

process_state read_state() {
    process_state s;
    s.rss_kib = resident_kib();
    // The directory stream open while it is read counts itself, the same at every reading.
    s.fds = for_each_entry("/proc/self/fd", [&](const char* fd) {
        char target[256] = {};
        const ssize_t n = ::readlink((std::string("/proc/self/fd/") + fd).c_str(), target, sizeof target - 1);
        // Sockets and pipes by their kind, not their inode: connections are replaced all the time.
        std::string kind = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?";
        if (const std::size_t inode = kind.find(":["); inode != std::string::npos) kind.resize(inode);
        ++s.fd_kinds[kind];
    });
    s.threads = for_each_entry("/proc/self/task", [](const char*) {});
    s.children = find_children();
    return s;
}

/// The search pages and postbacks the fake dictionary has answered, counted on the server's threads.
struct answer_counts {
    std::atomic<std::size_t> search_pages{0};
    std::atomic<std::size_t> postbacks{0};
};

/// The state of the process once the window is quiet after a lookup, and whether it came.
struct quiet_reading {
    bool quiet = false;
    process_state state;
};

/// Waits for the window's quiet state after a lookup: the reserve full again (every lookup used up one
/// prepared search, so the search pages served are at least the postbacks plus the reserve), its
/// preparation threads ended (descriptor and thread counts steady), no zombie and no more live children
/// than the reserve may hold. Gives up after QUIET_LIMIT with the last state read.
quiet_reading quiet_state(const answer_counts& answered) {
    QElapsedTimer waited;
    waited.start();
    quiet_reading reading;
    if (!wait_until([&] { return answered.search_pages >= answered.postbacks + RESERVE; }, QUIET_LIMIT)) {
        reading.state = read_state();
        return reading;
    }
    process_state& last = reading.state;
    last = read_state();
    QElapsedTimer steady;
    steady.start();
    const auto left = QUIET_LIMIT - std::chrono::milliseconds(waited.elapsed());
    reading.quiet = wait_until(
        [&] {
            process_state now = read_state();
            const bool changed = now.fds != last.fds || now.threads != last.threads ||
                                 now.children.size() != last.children.size();
            last = std::move(now);
            if (changed) steady.restart();
            return !changed && steady.elapsed() >= STEADY_SPAN.count() && last.children_within_reserve();
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(left));
    return reading;
}

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

/// One kind of lookup in the cycle, and how it must end.
struct lookup_kind {
    const char* name;
    std::string_view word;
    QString dialog;  ///< empty: no dialog, a table of `rows` rows is shown
    int rows = 0;    ///< grid rows afterwards (for the dialogs: the grid kept)
};

// A word the dictionary answers with a server error.
constexpr std::string_view FAILING_WORD = "збій";

TEST(window_soak, long_session_keeps_memory_descriptors_threads_and_children_flat) {
    const int lookups = count_from_environment("UAINFLECT_SOAK_LOOKUPS", LOOKUPS);
    const int reference_lookup =
        std::min(lookups, count_from_environment("UAINFLECT_SOAK_REFERENCE", REFERENCE_LOOKUP));
    const test::test_pki pki;
    // Idle connections stay open as long as the dictionary's IIS keeps them: a server that closed the
    // reserve's connections during a wait would hide a descriptor that leaked meanwhile.
    test::test_https_server server{pki, test::server_certificate::matching, test::IIS_KEEP_ALIVE};
    answer_counts answered;
    server.on("GET", "/dictua/", [&](const test::recorded_request& r) {
        test::scripted_response page = test::fake_dictionary_answer(r);
        ++answered.search_pages;
        return page;
    });
    server.on("POST", "/dictua/", [&](const test::recorded_request& r) {
        test::scripted_response page = test::fake_dictionary_answer(r);
        if (test::fake_searched_word(r) == FAILING_WORD) {
            page = test::html_response("<h1>Server Error</h1>");
            page.status = 500;
        }
        ++answered.postbacks;
        return page;
    });

    const std::vector<lookup_kind> cycle{
        {"noun", test::FAKE_NOUN, {}, 8},
        {"adjective", test::FAKE_ADJECTIVE, {}, 9},
        {"unknown word", test::FAKE_UNKNOWN_WORD, QStringLiteral("変化表が見つかりませんでした。"), 9},
        {"verb", test::FAKE_VERB, {}, 19},
        {"server error", FAILING_WORD,
         QStringLiteral("取得に失敗しました: 500 Server Error: Internal Server Error for url: ") +
             qs(server.base_url()),
         19},
    };

    std::optional<morphology_files> morphology;
    if (std::getenv("UAINFLECT_SOAK_DICTIONARY") != nullptr) morphology = debian_ukrainian_morphology();
    auto window = std::make_unique<main_window>(std::make_unique<online_dictionary>(server.endpoint()),
                                                nullptr, clipboard_source::automatic, morphology);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    QElapsedTimer run_time;
    run_time.start();
    quiet_reading at_reference;
    std::size_t heap_at_reference = 0;
    int mismatches = 0;
    for (int i = 1; i <= lookups; ++i) {
        const lookup_kind& kind = cycle[static_cast<std::size_t>(i - 1) % cycle.size()];
        window->entry->setText(qs(kind.word));
        std::vector<test::shown_dialog> dialogs;
        bool ended = false;
        {
            test::dialog_closer closer;
            ended = test::run_lookup(*window);
            dialogs = closer.seen;
        }
        ASSERT_TRUE(ended) << "lookup " << i << " (" << kind.name << ") did not end";
        const bool dialog_ok =
            kind.dialog.isEmpty() ? dialogs.empty() : dialogs.size() == 1 && dialogs[0].text == kind.dialog;
        if ((!dialog_ok || window->tree->topLevelItemCount() != kind.rows) && ++mismatches <= 5)
            ADD_FAILURE() << "lookup " << i << " (" << kind.name << "): "
                          << (dialogs.empty() ? std::string("no dialog") : dialogs[0].text.toStdString())
                          << ", " << window->tree->topLevelItemCount() << " rows";
        // The server's request log would grow with the run and hide what the window and client keep.
        server.clear_requests();
        if (i == reference_lookup) {
            at_reference = quiet_state(answered);
            heap_at_reference = mallinfo2().uordblks;
        }
    }
    EXPECT_EQ(mismatches, 0);
    const quiet_reading at_end = quiet_state(answered);
    EXPECT_TRUE(at_reference.quiet) << "no quiet state after lookup " << reference_lookup;
    EXPECT_TRUE(at_end.quiet) << "no quiet state after lookup " << lookups;
    const process_state& reference = at_reference.state;
    process_state last = at_end.state;
    // The reference may have caught a thread or a descriptor on its way out, in which case the counts
    // fall back to it; one that stays is the leak.
    if (last.threads > reference.threads || last.fds > reference.fds)
        wait_until(
            [&] {
                last = read_state();
                return last.threads <= reference.threads && last.fds <= reference.fds;
            },
            STRAGGLER_LIMIT);
    const qint64 lookups_ms = run_time.elapsed();
    // What the heap holds in use, beside what the process keeps resident: growth of the one is a leak,
    // of the other alone the allocator's keeping of freed memory.
    const std::size_t heap_at_end = mallinfo2().uordblks;
    const long rss_before_trim = read_state().rss_kib;
    malloc_trim(0);
    std::printf(
        "  heap in use: %zu KiB after lookup %d, %zu KiB at the end; resident %ld KiB, %ld KiB once "
        "the allocator returned its free memory (malloc_trim)\n",
        heap_at_reference / 1024, reference_lookup, heap_at_end / 1024, rss_before_trim,
        read_state().rss_kib);

    window.reset();
    process_state closed = read_state();
    wait_until(
        [&] {
            closed = read_state();
            return closed.children.empty();
        },
        STRAGGLER_LIMIT);

    std::printf("window soak: %d lookups in %lld ms\n", lookups, static_cast<long long>(lookups_ms));
    for (const auto& [when, s] : {std::pair{reference_lookup, reference}, std::pair{lookups, last}})
        std::printf("  after lookup %d: VmRSS %ld KiB, %d descriptors, %d threads, children:%s\n", when,
                    s.rss_kib, s.fds, s.threads, s.children_text().c_str());
    std::printf("  descriptors changed:%s\n", descriptor_change(reference, last).c_str());
    std::printf("  window closed: children:%s\n", closed.children_text().c_str());
    RecordProperty("lookups", lookups);
    RecordProperty("reference_lookup", reference_lookup);
    RecordProperty("lookups_ms", static_cast<int>(lookups_ms));
    RecordProperty("rss_kib_at_reference", static_cast<int>(reference.rss_kib));
    RecordProperty("rss_kib_at_end", static_cast<int>(last.rss_kib));
    RecordProperty("fds_at_reference", reference.fds);
    RecordProperty("fds_at_end", last.fds);
    RecordProperty("threads_at_reference", reference.threads);
    RecordProperty("threads_at_end", last.threads);

#ifdef UAINFLECT_SANITIZED
    // AddressSanitizer keeps freed memory in quarantine (up to 256 MiB), so the resident size says
    // nothing about leaks there; LeakSanitizer checks at exit instead.
#else
    EXPECT_LE(last.rss_kib - reference.rss_kib, RSS_GROWTH_LIMIT_KIB)
        << "resident memory grew from " << reference.rss_kib << " KiB to " << last.rss_kib << " KiB";
#endif
    EXPECT_LE(last.fds, reference.fds) << "descriptors from lookup " << reference_lookup << " to " << lookups
                                       << ":" << descriptor_change(reference, last);
    EXPECT_LE(last.threads, reference.threads)
        << "threads after lookup " << reference_lookup << " and " << lookups;
    EXPECT_TRUE(reference.children_within_reserve()) << "children:" << reference.children_text();
    EXPECT_TRUE(last.children_within_reserve()) << "children:" << last.children_text();
    EXPECT_TRUE(closed.children.empty()) << "children once the window is gone:" << closed.children_text();
}

}  // namespace
}  // namespace uainflect

// Many lookups in one process through one window against loopback HTTPS servers, mixing tables, missing
// tables, empty tables and failures: every lookup ends as it should, and the resident memory stays flat.
// Leaks at exit are LeakSanitizer's (sanitizer build) or valgrind's to find.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "client/dictionary_client.h"
#include "tests/support/test_https_server.h"
#include "tests/support/ui_test_support.h"

#ifndef UAINFLECT_SOAK_LOOKUPS
#define UAINFLECT_SOAK_LOOKUPS 1000
#endif

namespace uainflect {
namespace {

using test::test_https_server;

/// Lookups of the run: the build's default, or UAINFLECT_SOAK_LOOKUPS from the environment.
int lookups_to_run() {
    if (const char* env = std::getenv("UAINFLECT_SOAK_LOOKUPS")) {
        const int n = std::atoi(env);
        if (n > 0) return n;
    }
    return UAINFLECT_SOAK_LOOKUPS;
}

/// VmRSS of this process in KiB, from /proc/self/status.
long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return -1;
}

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

enum class where { healthy, odd, failing, wrong_host };

/// One kind of lookup in the cycle, and how it must end.
struct lookup_kind {
    const char* name;
    std::string_view word;
    where server;
    QString dialog;  ///< empty: no dialog, a table of `rows` rows is shown
    int rows = 0;    ///< grid rows afterwards (also for the dialogs: a kept or emptied grid)
};

TEST(soak_test, resident_memory_stays_flat_over_many_lookups) {
    const test::test_pki pki;
    test_https_server healthy{pki};
    test::install_fake_dictionary(healthy);

    // The same search page, then pages the fake dictionary never gives: hostile nesting and an empty table.
    test_https_server odd{pki};
    test::install_fake_dictionary(odd);
    odd.on("POST", "/dictua/", [](const test::recorded_request& r) {
        if (r.body.find("tsearch=deep") != std::string::npos) {
            std::string page = "<html><body>";
            for (int i = 0; i < 2000; ++i) page += "<div>";
            return test::html_response(page + "</body></html>");
        }
        return test::html_response("<html><body><table border=\"1\" align=\"center\"></table></body></html>");
    });

    test_https_server failing{pki};
    failing.answer("GET", "/dictua/", test::scripted_response{500, {}, "<h1>Server Error</h1>"});

    test_https_server wrong_host{pki, test::server_certificate::wrong_host};
    test::install_fake_dictionary(wrong_host);

    const QString failed = QStringLiteral("取得に失敗しました: ");
    const std::vector<lookup_kind> cycle{
        {"noun", test::FAKE_NOUN, where::healthy, {}, 8},
        {"adjective", test::FAKE_ADJECTIVE, where::healthy, {}, 9},
        {"unknown word", test::FAKE_UNKNOWN_WORD, where::healthy,
         QStringLiteral("変化表が見つかりませんでした。"), 9},
        {"server error", test::FAKE_NOUN, where::failing,
         failed + QStringLiteral("500 Server Error: Internal Server Error for url: ") +
             qs(failing.base_url()),
         9},
        {"verb", test::FAKE_VERB, where::healthy, {}, 19},
        {"deep page", "deep", where::odd, failed + qs(unreadable_page_text(failure_cause::nesting)), 19},
        {"wrong host", test::FAKE_VERB, where::wrong_host,
         failed + QStringLiteral("SSL: no alternative certificate subject name matches target host name "
                                 "'127.0.0.1'"),
         19},
        {"empty table", "empty", where::odd, QStringLiteral("変化表の行が取得できませんでした。"), 0},
    };

    const service_endpoint endpoints[] = {healthy.endpoint(), odd.endpoint(), failing.endpoint(),
                                          wrong_host.endpoint()};
    where next = where::healthy;
    main_window window{[&](const std::string& word) {
        return fetch_inflection_table(word, endpoints[static_cast<int>(next)]);
    }};
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const int total = lookups_to_run();
    const int warm_up = std::min(100, total / 10);
    long rss_after_warm_up = -1;
    int mismatches = 0;
    std::vector<long> samples;  // VmRSS after every warm_up lookups
    for (int i = 0; i < total; ++i) {
        const lookup_kind& kind = cycle[static_cast<std::size_t>(i) % cycle.size()];
        next = kind.server;
        window.entry->setText(qs(kind.word));
        std::vector<test::shown_dialog> dialogs;
        {
            test::dialog_closer closer;
            test::run_lookup(window);
            dialogs = closer.seen;
        }
        const bool dialog_ok =
            kind.dialog.isEmpty() ? dialogs.empty() : dialogs.size() == 1 && dialogs[0].text == kind.dialog;
        const bool grid_ok = window.tree->topLevelItemCount() == kind.rows;
        if (!dialog_ok || !grid_ok) {
            // A handful of reports is enough to see what broke; the count tells how often.
            if (++mismatches <= 5)
                ADD_FAILURE() << "lookup " << i << " (" << kind.name << "): "
                              << (dialogs.empty() ? std::string("no dialog") : dialogs[0].text.toStdString())
                              << ", " << window.tree->topLevelItemCount() << " rows";
        }
        // The servers' request logs would grow with the run and hide what the window and client keep.
        for (test_https_server* server : {&healthy, &odd, &failing, &wrong_host}) server->clear_requests();
        // Lets deferred deletions and posted events run, as the event loop does between two clicks.
        QCoreApplication::processEvents();
        if (i + 1 == warm_up) rss_after_warm_up = resident_kib();
        if ((i + 1) % warm_up == 0) samples.push_back(resident_kib());
    }
    const long rss_at_end = resident_kib();
    EXPECT_EQ(mismatches, 0);

    std::printf("soak: %d lookups; VmRSS %ld KiB after %d (warm-up), %ld KiB after %d; growth %ld KiB\n",
                total, rss_after_warm_up, warm_up, rss_at_end, total, rss_at_end - rss_after_warm_up);
    std::printf("soak: VmRSS every %d lookups (KiB):", warm_up);
    for (const long kib : samples) std::printf(" %ld", kib);
    std::printf("\n");
    RecordProperty("lookups", total);
    RecordProperty("rss_kib_after_warm_up", static_cast<int>(rss_after_warm_up));
    RecordProperty("rss_kib_at_end", static_cast<int>(rss_at_end));
    ASSERT_GT(rss_after_warm_up, 0);
#ifdef UAINFLECT_SANITIZED
    // AddressSanitizer keeps freed memory in quarantine (up to 256 MiB), so the resident size says
    // nothing about leaks there; LeakSanitizer checks at exit instead.
#else
    EXPECT_LT(rss_at_end - rss_after_warm_up, 8 * 1024) << "resident memory grew by more than 8 MiB";
#endif
}

}  // namespace
}  // namespace uainflect

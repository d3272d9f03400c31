// The real window and the real client while an exchange waits: closing the window stops the transfer
// and ends the program at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <memory>

#include "tests/client/test_https_server.h"
#include "tests/ui/ui_test_support.h"
#include "ui/online_dictionary.h"

namespace uainflect {
namespace {

using test::raw_answer;
using test::raw_https_server;
using test::test_pki;

const test_pki& pki() {
    static const test_pki instance;
    return instance;
}

TEST(live_lookup, closing_the_window_during_a_stalled_exchange_ends_the_program_within_a_second) {
    // The search page's request is read, and then the server says nothing.
    raw_https_server stalled{pki(), {raw_answer{"", raw_answer::after::hang}}};
    main_window window(std::make_unique<online_dictionary>(stalled.endpoint()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.entry->setText(QStringLiteral("вода"));

    QElapsedTimer since_close;
    QTimer close_once_asked;
    QObject::connect(&close_once_asked, &QTimer::timeout, [&] {
        if (since_close.isValid() || stalled.requests().empty()) return;
        since_close.start();
        window.close();
    });
    close_once_asked.start(10);
    QTimer::singleShot(0, &window, [&] { window.get_declension(); });
    QTimer::singleShot(15'000, qApp, [] { QCoreApplication::exit(2); });
    test::dialog_closer closer;
    const int code = QApplication::exec();

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(since_close.isValid()) << "the request never reached the server";
    RecordProperty("milliseconds_from_close_to_end", static_cast<int>(since_close.elapsed()));
    EXPECT_LT(since_close.elapsed(), 1000);
    EXPECT_TRUE(closer.seen.empty());
    EXPECT_FALSE(window.is_looking_up());
}

}  // namespace
}  // namespace uainflect

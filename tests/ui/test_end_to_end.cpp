// The program's whole road: the window's lookup through the real client to a loopback HTTPS fake of
// the dictionary service, and the glossed grid that comes back.
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "client/dictionary_client.h"
#include "tests/support/fake_grids.h"
#include "tests/support/test_https_server.h"
#include "tests/support/ui_test_support.h"

using namespace uainflect;
using namespace uainflect::test;

namespace {}  // namespace

// Runs one real window against one loopback server, both built in initTestCase and shared by the
// tests, so the grid, the request log and the scripted answers carry over from one test to the
// next. Each test therefore sets up what it relies on, or puts back what it changed.
class end_to_end_test : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<test_pki> pki;
    std::unique_ptr<test_https_server> server;
    std::unique_ptr<main_window> window;

    // An empty result means that no dialog was seen. The closer has to exist before run_lookup
    // starts, because it collects the dialogs that appear during the lookup; its list is copied
    // out before it is destroyed.
    std::vector<shown_dialog> look_up(std::string_view word) {
        window->entry->setText(QString::fromUtf8(word.data(), qsizetype(word.size())));
        dialog_closer closer;
        run_lookup(*window);
        return closer.seen;
    }

  private slots:
    void initTestCase() {
        pki = std::make_unique<test_pki>();
        server = std::make_unique<test_https_server>(*pki);
        install_fake_dictionary(*server);
        const service_endpoint endpoint = server->endpoint();
        // The endpoint is captured by value, since lookups run long after this function's local is
        // gone.
        window = std::make_unique<main_window>(
            [endpoint](const std::string& word) { return fetch_inflection_table(word, endpoint); });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanupTestCase() {
        // Torn down in the reverse order of building: the window looks words up at the server, and
        // the server was built from the pki.
        window.reset();
        server.reset();
        pki.reset();
    }

    void tables_of_the_service_fill_the_grid_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("noun") << QString::fromUtf8(FAKE_NOUN.data(), qsizetype(FAKE_NOUN.size()))
                              << as_lines(noun_grid_of_the_fake());
        QTest::newRow("adjective") << QString::fromUtf8(FAKE_ADJECTIVE.data(),
                                                        qsizetype(FAKE_ADJECTIVE.size()))
                                   << as_lines(adjective_grid_of_the_fake());
        QTest::newRow("verb") << QString::fromUtf8(FAKE_VERB.data(), qsizetype(FAKE_VERB.size()))
                              << as_lines(verb_grid_of_the_fake());
    }
    void tables_of_the_service_fill_the_grid() {
        QFETCH(QString, word);
        QFETCH(QStringList, expected);
        server->clear_requests();
        // Spaces around the word are the user's; the service gets the word alone.
        const auto dialogs = look_up(("  " + word + "\u3000").toStdString());
        QVERIFY(dialogs.empty());
        QCOMPARE(grid_lines(*window->tree), expected);
        // One lookup costs exactly one GET and one POST. The log was cleared above, so requests of
        // earlier rows don't count.
        QCOMPARE(server->count("GET"), std::size_t{1});
        QCOMPARE(server->count("POST"), std::size_t{1});
    }

    void word_without_a_table_keeps_the_grid() {
        // Fills the grid first, so that the last check has known rows to find again, whatever test
        // ran before.
        QVERIFY(look_up(FAKE_VERB).empty());
        const auto dialogs = look_up(FAKE_UNKNOWN_WORD);
        QCOMPARE(dialogs.size(), std::size_t{1});
        QCOMPARE(dialogs.front().text, QStringLiteral("変化表が見つかりませんでした。"));
        QCOMPARE(grid_lines(*window->tree), as_lines(verb_grid_of_the_fake()));
    }

    void service_error_is_shown_with_its_description() {
        const service_endpoint endpoint = server->endpoint();
        server->answer("GET", "/dictua/", scripted_response{503, {}, "down", "text/plain"});
        const auto dialogs = look_up(FAKE_NOUN);
        // Restored before the checks, because a failing QCOMPARE returns at once and would leave
        // the 503 in place for later tests.
        install_fake_dictionary(*server);
        QCOMPARE(dialogs.size(), std::size_t{1});
        QCOMPARE(dialogs.front().title, QStringLiteral("エラー"));
        // The message carries the status with its standard phrase and the base URL, not the body
        // "down".
        QCOMPARE(dialogs.front().text,
                 QStringLiteral("取得に失敗しました: 503 Server Error: Service Unavailable for url: ") +
                     QString::fromStdString(endpoint.base_url));
        // Qt keeps override cursors on a stack; null means that the failed lookup left none
        // behind.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }
};

QTEST_MAIN(end_to_end_test)
#include "test_end_to_end.moc"

// Writes the window showing the verb table of the loopback fake dictionary to a PNG file, through the
// real client: `make_screenshot docs/screenshot.png`.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <cstdio>

#include "client/dictionary_client.h"
#include "tests/client/test_https_server.h"
#include "ui/main_window.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: make_screenshot OUTPUT.png\n", stderr);
        return 2;
    }
    uainflect::test::test_pki pki;
    uainflect::test::test_https_server server(pki);
    uainflect::test::install_fake_dictionary(server);
    const uainflect::service_endpoint endpoint = server.endpoint();

    uainflect::main_window window(
        [endpoint](const std::string& word) { return uainflect::fetch_inflection_table(word, endpoint); });
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    const std::string_view verb = uainflect::test::FAKE_VERB;
    window.entry->setText(QString::fromUtf8(verb.data(), qsizetype(verb.size())));
    window.get_declension();
    // Lets the grid lay out its rows and the status line settle before the picture is taken.
    QTest::qWait(300);
    return window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}

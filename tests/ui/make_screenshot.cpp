// Writes the window at its start size showing a table of the loopback fake dictionary to a PNG file,
// through the real client: `make_screenshot docs/screenshot.png [noun|adjective|verb [WIDTH]]` (the verb
// by default; WIDTH in pixels instead of the start width, as a tiling compositor sets it).
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/dictionary_client.h"
#include "tests/support/test_https_server.h"
#include "tests/support/ui_test_support.h"
#include "ui/window/main_window.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2 || argc > 4) {
        std::fputs("usage: make_screenshot OUTPUT.png [noun|adjective|verb [WIDTH]]\n", stderr);
        return 2;
    }
    const char* kind = argc >= 3 ? argv[2] : "verb";
    std::string_view word;
    if (std::strcmp(kind, "noun") == 0)
        word = uainflect::test::FAKE_NOUN;
    else if (std::strcmp(kind, "adjective") == 0)
        word = uainflect::test::FAKE_ADJECTIVE;
    else if (std::strcmp(kind, "verb") == 0)
        word = uainflect::test::FAKE_VERB;
    else {
        std::fprintf(stderr, "make_screenshot: no table of the kind %s\n", kind);
        return 2;
    }
    uainflect::test::test_pki pki;
    uainflect::test::test_https_server server(pki);
    uainflect::test::install_fake_dictionary(server);
    const uainflect::service_endpoint endpoint = server.endpoint();

    uainflect::main_window window(
        [endpoint](const std::string& word) { return uainflect::fetch_inflection_table(word, endpoint); });
    if (argc == 4) window.resize(std::atoi(argv[3]), window.height());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    window.entry->setText(QString::fromUtf8(word.data(), qsizetype(word.size())));
    uainflect::test::run_lookup(window);
    // Lets the grid lay out its rows and the status line settle before the picture is taken.
    QTest::qWait(300);
    return window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}

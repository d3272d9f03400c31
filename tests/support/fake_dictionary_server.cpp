// Serves the loopback fake of the dictionary until standard input closes, for measurements with other
// tools (curl, the program itself). Prints one line: the port, the CA file and the form body of a
// search for the verb, in that order, separated by spaces.
//
// With an argument N, every result page is padded with about N bytes of ordinary paragraphs before
// the article, so that the cost of page size can be measured; it is then the verb's page whatever the word.
#include <cstdlib>
#include <iostream>
#include <string>

#include "client/http/form_encoding.h"
#include "client/page/html_extraction.h"
#include "tests/support/test_https_server.h"

namespace t = uainflect::test;

int main(int argc, char** argv) {
    const std::size_t padding = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 0;
    t::test_pki pki;
    t::test_https_server server{pki};
    t::install_fake_dictionary(server);
    if (padding > 0) {
        std::string filler;
        const std::string paragraph = "<p>Словник української мови: тлумачення, граматика, наголоси.</p>\n";
        while (filler.size() < padding) filler += paragraph;
        // The padded pages skip the fake's session checks: only the cost of the bytes is measured.
        std::string page = t::fake_result_page(t::FAKE_VERB);
        page.insert(page.find("<body>") + 6, filler);
        server.answer("POST", "/dictua/", t::html_response(std::move(page)));
    }
    uainflect::form_fields body;
    for (auto& [name, value] : t::fake_hidden_fields()) body.assign(name, value);
    body.assign("ctl00$ContentPlaceHolder1$tsearch", std::string(t::FAKE_VERB));
    body.assign("ctl00$ContentPlaceHolder1$search.x", "0");
    body.assign("ctl00$ContentPlaceHolder1$search.y", "0");
    std::cout << server.port() << ' ' << pki.ca_file() << ' ' << uainflect::encode_form_body(body)
              << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

// One whole lookup as a process of its own, as the program makes it at Return without a prepared search:
// the search page, the postback, both pages read in parser processes. For tools/measure-lookup.sh, which
// times it beside the curl tool's same two exchanges.
//
//   build/bench/one_lookup PORT CA_FILE WORD
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "client/dictionary_client.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: one_lookup PORT CA_FILE WORD\n", stderr);
        return 2;
    }
    uainflect::service_endpoint endpoint;
    endpoint.base_url = "https://127.0.0.1:" + std::string(argv[1]) + "/dictua/";
    endpoint.ca_file = argv[2];
    try {
        const auto rows = uainflect::fetch_inflection_table(argv[3], endpoint);
        return rows && !rows->empty() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

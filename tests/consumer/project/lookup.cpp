// One lookup through uainflect::client as a consumer makes it, against the tests' fake of the dictionary
// on loopback HTTPS: the server is the program named by the first argument, which prints its port and CA
// file and serves until its standard input closes.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "client/dictionary_client.h"
#include "client/fetch_error.h"

namespace ua = uainflect;

int main(int argc, char** argv) {
    if (argc != 2) return 10;
    int to_server[2], from_server[2];
    if (pipe(to_server) != 0 || pipe(from_server) != 0) return 11;
    const pid_t server = fork();
    if (server < 0) return 12;
    if (server == 0) {
        dup2(to_server[0], STDIN_FILENO);
        dup2(from_server[1], STDOUT_FILENO);
        close(to_server[1]);
        close(from_server[0]);
        execl(argv[1], argv[1], static_cast<char*>(nullptr));
        _exit(127);
    }
    close(to_server[0]);
    close(from_server[1]);

    std::string line;
    char c = 0;
    while (read(from_server[0], &c, 1) == 1 && c != '\n') line += c;
    int port = 0;
    std::string ca_file;
    std::istringstream(line) >> port >> ca_file;

    int status = 0;
    if (port <= 0 || ca_file.empty()) {
        status = 13;
    } else {
        ua::service_endpoint endpoint;
        endpoint.base_url = "https://127.0.0.1:" + std::to_string(port) + "/dictua/";
        endpoint.ca_file = ca_file;
        try {
            // The verb the fake knows: its table opens with the infinitive.
            const std::optional<std::vector<ua::table_row>> rows =
                ua::fetch_inflection_table("читати", endpoint);
            if (!rows || rows->empty() || rows->front().size() < 2 || rows->front()[0] != "Інфінітив" ||
                rows->front()[1] != "чита́ти")
                status = 14;
            // A word the fake does not know: no table, and no failure.
            else if (ua::fetch_inflection_table("кракозябра", endpoint).has_value())
                status = 15;
        } catch (const ua::fetch_error& e) {
            std::fprintf(stderr, "lookup failed: %s\n", e.what());
            status = 16;
        }
    }
    close(to_server[1]);
    int server_status = 0;
    waitpid(server, &server_status, 0);
    return status;
}

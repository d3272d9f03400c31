/*
 * Each helper sets up one condition for a test to meet. Both endpoint makers return a loopback URL
 * with the shared CA file, but one port is closed again before it is returned while the other has
 * a thread behind it that accepts and resets. That thread shares an atomic counter with the test
 * and ends when the destructor writes to a pipe. The parser counter puts a shell script in place
 * of the client's parser program, reads its count from the size of the script's log, and restores
 * the program when destroyed.
 */
#include "tests/support/server_behaviours.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "client/parser/page_reader.h"

namespace uainflect::test {

void install_closing_dictionary(test_https_server& server) {
    const auto closing = [](const recorded_request& r) {
        return fake_dictionary_answer(r).with_header("Connection", "close");
    };
    server.on("GET", "/dictua/", closing);
    server.on("POST", "/dictua/", closing);
}

service_endpoint refusing_endpoint() {
    // A port bound and released again: nothing listens there, and nothing will within the test.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in the zeroed address is 0, so bind lets the kernel choose one, and getsockname
    // writes that choice back into addr for the URL.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("refusing endpoint: bind");
    ::close(fd);
    service_endpoint e;
    e.ca_file = pki().ca_file();
    e.base_url = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/dictua/";
    return e;
}

resetting_listener::resetting_listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 64) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("resetting listener: bind/listen");
    port_ = ntohs(addr.sin_port);
    // Started last, because the thread reads fd_ and wake_ without a lock.
    thread_ = std::thread([this] {
        for (;;) {
            pollfd fds[] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            // The pipe is checked before accept4, which could otherwise block and keep the
            // destructor waiting.
            if (fds[1].revents != 0) return;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            ++attempts_;
            // A zero linger makes close() send a reset instead of a FIN.
            const linger now{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &now, sizeof now);
            ::close(client);
        }
    });
}

resetting_listener::~resetting_listener() {
    // The byte makes wake_[0] readable and so ends the poll. The join must come before the closes,
    // since the thread still uses these descriptors.
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], "x", 1);
    thread_.join();
    ::close(fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

service_endpoint resetting_listener::endpoint() const {
    service_endpoint e;
    e.ca_file = pki().ca_file();
    e.base_url = "https://127.0.0.1:" + std::to_string(port_) + "/dictua/";
    return e;
}

counted_parsers::counted_parsers() : real_(parser_program()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "parsers-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("counted parsers: mkdtemp");
    dir_ = pattern;
    log_ = dir_ + "/started";
    const std::string wrapper = dir_ + "/ua-inflect-parse";
    {
        std::ofstream script(wrapper);
        // Appending lets parsers that start together each add their byte. The exec replaces the
        // shell, so the client gets the real parser's exit status and streams.
        script << "#!/bin/sh\nprintf x >> '" << log_ << "'\nexec '" << real_ << "' \"$@\"\n";
    }
    ::chmod(wrapper.c_str(), 0700);
    use_parser_program(wrapper);
}

counted_parsers::~counted_parsers() {
    // Restored before the directory goes, so that no later start looks for a deleted script.
    use_parser_program(real_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

int counted_parsers::started() const {
    std::error_code missing;
    // Three starts leave "xxx", a size of 3. Before the first start there is no log, and the error
    // code turns that into 0.
    const auto size = std::filesystem::file_size(log_, missing);
    return missing ? 0 : static_cast<int>(size);
}

}  // namespace uainflect::test

// Loopback HTTPS servers for tests: a scripted server, a raw-bytes server for faults, and a fake dictionary.
//
// How to use (link the CMake target `uainflect_test_server`; everything is in namespace uainflect::test):
//
//   test_pki pki;                              // a CA plus server certificates, made now in a temp dir
//                                              // (or pki(): the test program's one shared CA)
//   test_https_server server{pki};             // HTTPS on 127.0.0.1, a free port, serving at once
//   install_fake_dictionary(server);           // GET/POST /dictua/ behave like the dictionary service
//   auto rows = fetch_inflection_table(FAKE_NOUN, server.endpoint());
//   EXPECT_EQ(rows, fake_expected_rows(FAKE_NOUN));
//   server.requests();                         // every request seen so far, in arrival order
//
// Scripting answers yourself instead of the fake:
//   server.answer("GET", "/dictua/", html_response("<form id=form1>...</form>").with_cookie("s=1; Path=/"));
//   server.answer("POST", "/dictua/", scripted_response::redirect(302, server.url("/result")));
//   server.on("POST", "/dictua/", [](const recorded_request& r) { return html_response(r.body); });
//   A request nobody scripted gets 404 Not Found. Handlers run on the server's thread.
//
// Faults that a well-behaved server cannot produce:
//   raw_https_server raw{pki, {raw_answer{"HTTP/1.1 404 Not Found  \r\nContent-Length: 0\r\n\r\n"}}};
//   raw_answer{bytes, raw_answer::after::hang}     sends the bytes (possibly none) and then stays silent
//   raw_answer{bytes, raw_answer::after::close}    sends the bytes and closes (a drop mid-body if short)
//   raw_answer{bytes, raw_answer::after::drop}     the same with a bare FIN, no TLS close_notify before it
//   raw_answer{bytes, raw_answer::after::reset}    the same with a TCP reset (100 ms after any bytes)
//   raw_answer{bytes, raw_answer::after::stray}    sends the bytes, then a moment later bytes nobody asked
//   for raw_answer{bytes, raw_answer::after::close, 200ms}   a trickle: one byte every 200 ms
//   silent_tcp_listener                            accepts TCP connections and never speaks TLS
//   test_https_server{pki, server_certificate::wrong_host}   a certificate for another host name
//
// The fake dictionary (install_fake_dictionary):
//   GET  /dictua/  the search page: form "form1" with __VIEWSTATE, __VIEWSTATEGENERATOR, __EVENTVALIDATION
//                  hidden inputs and Set-Cookie "ASP.NET_SessionId=FAKESESSION42; path=/; secure; HttpOnly".
//   POST /dictua/  needs the session cookie and the hidden values of the search page back (otherwise
//                  "500 Internal Server Error"); answers with the result page of the word in
//                  ctl00$ContentPlaceHolder1$tsearch: FAKE_NOUN, FAKE_ADJECTIVE and FAKE_VERB have tables
//                  (fake_expected_rows gives their rows exactly as the client must read them); any other
//                  word gets a page without an inflection table (the absent result).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "client/dictionary_client.h"
#include "shaping/table_row.h"

namespace uainflect::test {

/// A throwaway certificate authority with the certificates it signed, as PEM files in a temp directory
/// that the destructor removes. Made with OpenSSL at construction (a fraction of a second).
class test_pki {
  public:
    test_pki();
    ~test_pki();
    test_pki(const test_pki&) = delete;
    test_pki& operator=(const test_pki&) = delete;

    /// The CA certificate: give it to the client as service_endpoint::ca_file.
    const std::string& ca_file() const { return ca_file_; }
    /// Certificate and key for IP 127.0.0.1 and DNS localhost.
    const std::string& server_cert_file() const { return server_cert_; }
    const std::string& server_key_file() const { return server_key_; }
    /// Certificate and key signed by the same CA, but only for the host name wrong.example.
    const std::string& wrong_host_cert_file() const { return wrong_cert_; }
    const std::string& wrong_host_key_file() const { return wrong_key_; }

  private:
    std::string dir_, ca_file_, server_cert_, server_key_, wrong_cert_, wrong_key_;
};

/// One CA for the whole test program, made at first use: it costs a few milliseconds, but there is no need
/// to repeat it. A test that needs its certificates to end with it makes a test_pki of its own.
const test_pki& pki();

/// One request as the server received it.
struct recorded_request {
    std::string method;                                        ///< "GET", "POST", ...
    std::string path;                                          ///< the path with its query, e.g. "/dictua/"
    std::vector<std::pair<std::string, std::string>> headers;  ///< names as sent (httplib sorts them by name)
    std::string body;                                          ///< the raw body bytes
    int remote_port = -1;  ///< the client's port: equal ports mean one reused connection
    /// When the server had read the whole request (test_https_server only), before it answered.
    std::chrono::steady_clock::time_point received_at{};

    /// The first value of a header, names compared without case; empty when absent.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
};

/// One scripted answer.
struct scripted_response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  ///< extra headers, e.g. Location, Set-Cookie
    std::string body;
    std::string content_type = "text/html; charset=utf-8";  ///< empty: no Content-Type header

    /// A redirect answer with a Location header and an empty body.
    static scripted_response redirect(int status, std::string location);
    /// Adds a Set-Cookie header (the whole header value, e.g. "sid=1; Path=/").
    scripted_response& with_cookie(std::string set_cookie);
    scripted_response& with_header(std::string name, std::string value);
};

/// A 200 answer with an HTML body, UTF-8 unless another Content-Type is given.
scripted_response html_response(std::string body, std::string content_type = "text/html; charset=utf-8");

enum class server_certificate { matching, wrong_host };

/// How long cpp-httplib keeps an idle connection open by default.
inline constexpr std::chrono::seconds HTTPLIB_KEEP_ALIVE{5};
/// How long IIS, which serves ASP.NET sites such as the dictionary, keeps one (its connectionTimeout).
inline constexpr std::chrono::seconds IIS_KEEP_ALIVE{120};

/// An HTTPS server (cpp-httplib) on 127.0.0.1 at a free port, serving from construction to destruction.
/// It answers HTTP/1.1 with keep-alive, closing a connection left idle for `keep_alive`; the reason phrase
/// is the standard one of the status. Its destructor waits for connections that clients still hold open,
/// up to `keep_alive`: release the clients first.
class test_https_server {
  public:
    using handler = std::function<scripted_response(const recorded_request&)>;

    explicit test_https_server(const test_pki& pki, server_certificate cert = server_certificate::matching,
                               std::chrono::seconds keep_alive = HTTPLIB_KEEP_ALIVE);
    ~test_https_server();
    test_https_server(const test_https_server&) = delete;
    test_https_server& operator=(const test_https_server&) = delete;

    int port() const { return port_; }
    /// "https://127.0.0.1:PORT" followed by the path.
    std::string url(std::string_view path) const;
    /// "https://127.0.0.1:PORT/dictua/".
    std::string base_url() const { return url("/dictua/"); }
    /// base_url() and the CA file, with the client's default time-outs.
    service_endpoint endpoint() const;

    /// Answers every request of this method and path (query included) through the handler; replaces an
    /// earlier script for the same pair.
    void on(std::string method, std::string path, handler h);
    /// Always the same answer.
    void answer(std::string method, std::string path, scripted_response r);
    /// The answers in turn, one per request; the last one repeats.
    void answer_in_turn(std::string method, std::string path, std::vector<scripted_response> rs);

    /// A copy of every request received so far.
    std::vector<recorded_request> requests() const;
    /// How many requests of this method were received.
    std::size_t count(std::string_view method) const;
    void clear_requests();

  private:
    struct impl;
    std::unique_ptr<impl> impl_;
    std::string ca_file_;
    int port_ = 0;
};

/// One answer of the raw server, sent on a connection after it has read one request.
struct raw_answer {
    /// Close the connection (TLS close_notify, then FIN), end it without close_notify (a bare FIN) or with
    /// a TCP reset (about 100 ms after the bytes, if any, so that the client reads them first), keep it open
    /// and silent until destruction, send a few stray bytes about 100 ms later and then stay silent, or
    /// (scripted servers only) read the connection's next request.
    enum class after { close, drop, reset, hang, stray, keep_open };
    std::string bytes;  ///< written as they stand, status line and headers included
    after then = after::close;
    /// Zero: all bytes at once. Otherwise one byte at a time with this pause before each one.
    std::chrono::milliseconds pace{0};
};

/// What a scripted raw server knows when it picks an answer: the request, the number of its connection
/// (0 for the first accepted) and its number on that connection (0 for the first).
struct raw_exchange {
    int connection = 0;
    int request = 0;
    const recorded_request& seen;
};

/// A TLS server of its own on 127.0.0.1 that writes exactly the bytes it is given: for reason phrases
/// httplib will not send, bodies that break off, answers that never come. With a list of answers: one
/// connection at a time, connection N gets answers[N] (the last one repeats), one request each. With a
/// script: every connection served at once on a thread of its own, each request answered as the script
/// says (after::keep_open reads the next one on the same connection). Each request is recorded, its
/// remote_port telling the connections apart.
class raw_https_server {
  public:
    using script = std::function<raw_answer(const raw_exchange&)>;

    raw_https_server(const test_pki& pki, std::vector<raw_answer> answers);
    raw_https_server(const test_pki& pki, script answer_for);
    ~raw_https_server();
    raw_https_server(const raw_https_server&) = delete;
    raw_https_server& operator=(const raw_https_server&) = delete;

    int port() const { return port_; }
    std::string url(std::string_view path) const;
    std::string base_url() const { return url("/dictua/"); }
    service_endpoint endpoint() const;
    std::vector<recorded_request> requests() const;

  private:
    struct impl;
    std::unique_ptr<impl> impl_;
    std::string ca_file_;
    int port_ = 0;
};

/// Accepts TCP connections on 127.0.0.1 and never sends a byte (a TLS handshake that never ends).
class silent_tcp_listener {
  public:
    silent_tcp_listener();
    ~silent_tcp_listener();
    silent_tcp_listener(const silent_tcp_listener&) = delete;
    silent_tcp_listener& operator=(const silent_tcp_listener&) = delete;

    int port() const { return port_; }
    std::string base_url() const;

  private:
    int fd_ = -1;
    int port_ = 0;
};

/// `data` packed by zlib as deflateInit2's window_bits say: 15 + 16 gzip, 15 the zlib format, -15 a bare
/// deflate stream; what a server sends under Content-Encoding.
std::string zlib_packed(std::string_view data, int window_bits);
inline std::string gzip(std::string_view data) {
    return zlib_packed(data, 15 + 16);
}

/// Words the fake dictionary knows: a noun, an adjective (its table has a gender row) and a verb.
inline constexpr std::string_view FAKE_NOUN = "вода";
inline constexpr std::string_view FAKE_ADJECTIVE = "добрий";
inline constexpr std::string_view FAKE_VERB = "читати";
/// A word without a table: the result page is the service's "not found" page.
inline constexpr std::string_view FAKE_UNKNOWN_WORD = "кракозябра";

/// The hidden inputs of the fake search page, in page order.
std::vector<std::pair<std::string, std::string>> fake_hidden_fields();
/// The session cookie the fake search page sets, as "name=value".
inline constexpr std::string_view FAKE_SESSION_COOKIE = "ASP.NET_SessionId=FAKESESSION42";

/// The fake search page (HTML with form "form1").
std::string fake_search_page();
/// The result page for a word: a table for the three known words, the "not found" page for any other.
std::string fake_result_page(std::string_view word);
/// The rows that the client must read from fake_result_page(word); empty for an unknown word.
std::vector<table_row> fake_expected_rows(std::string_view word);

/// Scripts GET and POST of /dictua/ on the server as the fake dictionary service (see the top of this file).
void install_fake_dictionary(test_https_server& server);
/// The fake dictionary's answer to one request of /dictua/, for a handler of a test's own that counts or
/// changes some answers and leaves the others to the fake.
scripted_response fake_dictionary_answer(const recorded_request& request);
/// The word a postback searched for (its search field, decoded); empty when it has none.
std::string fake_searched_word(const recorded_request& postback);

}  // namespace uainflect::test

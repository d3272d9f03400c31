// Runs in the program. Starting the parser process, feeding it the page and taking its reply, with every way
// it can fail.
//
// The parser is a program of its own, started with posix_spawn, rather than a parser forked off this
// process: the program runs threads, and ICU and Qt hold locks that a forked copy could find taken. A
// vfork-style spawn also copies none of this process's page tables, which a fork would for every page.
#include "client/parser/page_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "client/beside_program.h"
#include "client/fetch_error.h"
#include "client/parser/parse_protocol.h"
#include "client/parser/parser_sandbox.h"

namespace uainflect {
namespace {

namespace protocol = parse_protocol;
using clock = std::chrono::steady_clock;

constexpr const char* FAILURE = "ページを読めません: ";

[[noreturn]] void parser_failed(failure_cause cause, const std::string& why, int code = 0) {
    throw fetch_error(failure_kind::parser_died,
                      std::string(FAILURE) + "ページ読み取りプログラムが止まりました（" + why + "）", cause,
                      code);
}

[[noreturn]] void malformed_reply(failure_cause cause) {
    const char* why = cause == failure_cause::reply_too_large ? "大きすぎます"
                      : cause == failure_cause::reply_over_limit ? "このプログラムの上限を超えています"
                                                                 : "形式が正しくありません";
    throw fetch_error(failure_kind::parser_reply_malformed,
                      std::string(FAILURE) + "ページ読み取りプログラムの応答が不正です（" + why + "）",
                      cause);
}

// What the parser reports is one of the program's own failures; its detail, if any, only follows.
[[noreturn]] void reported_failure(const protocol::reply& r) {
    std::string text = unreadable_page_text(r.failure);
    if (!r.detail.empty()) text += "（ページ読み取りプログラムの報告: " + capped_text(r.detail) + "）";
    throw fetch_error(failure_kind::page_unreadable, text, r.failure);
}

[[noreturn]] void system_failure(const char* what) {
    throw fetch_error(failure_kind::local_failure, std::string(FAILURE) + what + ": " + std::strerror(errno));
}

std::string find_parser_program() {
#ifdef UAINFLECT_PARSER_PATH
    if (std::string_view(UAINFLECT_PARSER_PATH).size() > 0) return UAINFLECT_PARSER_PATH;
#endif
    return beside_program(UAINFLECT_PARSER_FROM_BINDIR, X_OK).value_or(UAINFLECT_PARSER_BUILD_PATH);
}

// One parser process and our end of the socket pair it reads and writes; killed and reaped on every path.
// Starts the program with `fd` as its fd 0 and 1, /dev/null as fd 2, no other descriptor, no
// environment, and the default action for the signals its limits and filter raise; 0 or an errno value.
int spawn(const std::string& program, int fd, char* const argv[], char* const envp[], pid_t& pid) {
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&files) != 0) return ENOMEM;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&files);
        return ENOMEM;
    }
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int sig : {SIGXCPU, SIGSYS, SIGPIPE, SIGSEGV, SIGBUS, SIGABRT}) sigaddset(&defaults, sig);
    int rc = posix_spawn_file_actions_adddup2(&files, fd, 0);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&files, fd, 1);
    if (rc == 0) rc = posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&files, 3);
    if (rc == 0) rc = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attributes, &none);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (rc == 0) rc = posix_spawn(&pid, program.c_str(), &files, &attributes, argv, envp);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    return rc;
}

class parser_process {
  public:
    parser_process() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            system_failure("ページ読み取りプログラムを起動できません");
        fd_ = fds[0];
        const int child_end = fds[1];
        if (::fcntl(fd_, F_SETFL, O_NONBLOCK) != 0) {
            ::close(child_end);
            system_failure("ページ読み取りプログラムを起動できません");
        }
        const std::string& program = parser_program();
        char* const argv[] = {const_cast<char*>("ua-inflect-parse"), nullptr};
        char* const envp[] = {nullptr};
        const int rc = spawn(program, child_end, argv, envp, pid_);
        ::close(child_end);
        if (rc != 0)
            throw fetch_error(failure_kind::parser_died,
                              std::string(FAILURE) + "ページ読み取りプログラムを起動できません（" +
                                  capped_text(program) + "）: " + std::strerror(rc),
                              failure_cause::not_started);
    }
    ~parser_process() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            reap();
        }
        ::close(fd_);
    }
    parser_process(const parser_process&) = delete;
    parser_process& operator=(const parser_process&) = delete;

    int fd() const { return fd_; }
    void kill() {
        ::kill(pid_, SIGKILL);
        killed_ = true;
    }
    bool killed() const { return killed_; }
    /// Waits for the process to end; its wait status.
    int reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

  private:
    int fd_ = -1;
    pid_t pid_ = -1;
    bool killed_ = false;
};

std::string signal_name(int sig) {
    const char* abbrev = ::sigabbrev_np(sig);
    return abbrev != nullptr ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
}

// Turns how the process ended into the words of the failure; returns only for a clean exit.
void check_ending(int status, bool killed_for_time) {
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
            case 0:
                return;
            case protocol::EXIT_OUT_OF_MEMORY:
                parser_failed(failure_cause::memory, "メモリ制限");
            case protocol::EXIT_NO_SANDBOX:
                parser_failed(failure_cause::no_sandbox, "サンドボックスを用意できませんでした");
            default:
                parser_failed(failure_cause::exit_status, "終了コード " + std::to_string(WEXITSTATUS(status)),
                              WEXITSTATUS(status));
        }
    }
    const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (killed_for_time || sig == SIGXCPU) parser_failed(failure_cause::cpu_time, "時間制限");
    if (sig == SIGSYS) parser_failed(failure_cause::forbidden_call, "禁止されたシステムコール");
    if (sig == SIGKILL) parser_failed(failure_cause::killed, "強制終了されました");
    parser_failed(failure_cause::crashed, "クラッシュしました: " + signal_name(sig), sig);
}

}  // namespace

struct parser_child::process : parser_process {};

parser_child::parser_child() : process_(std::make_unique<process>()) {}
parser_child::parser_child(parser_child&&) noexcept = default;
parser_child& parser_child::operator=(parser_child&&) noexcept = default;
parser_child::~parser_child() = default;

bool parser_child::is_waiting() const {
    if (!process_) return false;
    // A waiting parser writes nothing before its page: its end of the socket pair becomes readable only
    // when it has closed (the process ended) or broke the protocol.
    pollfd p{process_->fd(), static_cast<short>(POLLIN | POLLRDHUP), 0};
    return ::poll(&p, 1, 0) == 0;
}

struct page_reading {
    static parser_process& of(parser_child& child) { return *child.process_; }
};

namespace {

protocol::reply run_parser(protocol::page_kind kind, std::string_view body, std::string_view content_type,
                           const lookup_context& context, parser_child started) {
    context.check();
    parser_process& child = page_reading::of(started);
    const std::string header = protocol::encode_request_header(
        {kind, static_cast<std::uint32_t>(content_type.size()), static_cast<std::uint64_t>(body.size())});
    std::string_view pieces[] = {header, content_type, body};
    std::size_t piece = 0;
    std::string reply;
    const auto parse_deadline = clock::now() + PARSE_TIME_LIMIT;

    for (;;) {
        while (piece < 3 && pieces[piece].empty()) ++piece;
        if (context.stop_requested() || clock::now() >= context.deadline()) {
            child.kill();
            child.reap();
            context.check();
        }
        const auto now = clock::now();
        if (now >= parse_deadline) {
            child.kill();
            break;
        }
        const auto wait =
            std::min({std::chrono::duration_cast<std::chrono::milliseconds>(parse_deadline - now),
                      std::chrono::duration_cast<std::chrono::milliseconds>(context.deadline() - now),
                      CONTEXT_POLL_INTERVAL});
        pollfd p{child.fd(), static_cast<short>(POLLIN | (piece < 3 ? POLLOUT : 0)), 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(1, wait.count())));
        if (ready < 0 && errno != EINTR) system_failure("ページ読み取りプログラムを見張れません");
        if (ready <= 0) continue;
        if (piece < 3 && (p.revents & POLLOUT) != 0) {
            const ssize_t sent =
                ::send(child.fd(), pieces[piece].data(), pieces[piece].size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) pieces[piece].remove_prefix(static_cast<std::size_t>(sent));
            // A parser that stopped reading has ended or will; how it ended tells the story.
            if (sent < 0 && errno != EAGAIN && errno != EINTR) piece = 3;
        }
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char buffer[64 * 1024];
            const ssize_t got = ::recv(child.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) break;  // the parser has ended
            if (got > 0) {
                // A sound parser's reply is bounded by the page limits; a larger one is not read on.
                if (reply.size() + static_cast<std::size_t>(got) > protocol::MAX_REPLY_BYTES) {
                    child.kill();
                    child.reap();
                    malformed_reply(failure_cause::reply_too_large);
                }
                reply.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    const bool killed_for_time = child.killed();
    check_ending(child.reap(), killed_for_time);
    failure_cause why = failure_cause::none;
    std::optional<protocol::reply> decoded = protocol::decode_reply(reply, why);
    if (!decoded) malformed_reply(why);
    if (decoded->result == protocol::reply::outcome::failure) reported_failure(*decoded);
    const auto expected = kind == protocol::page_kind::search_form ? protocol::reply::outcome::fields
                                                                   : protocol::reply::outcome::rows;
    if (decoded->result != protocol::reply::outcome::absent && decoded->result != expected)
        malformed_reply(failure_cause::reply_garbled);
    return std::move(*decoded);
}

}  // namespace

namespace {
std::string& program_path() {
    static std::string path = find_parser_program();
    return path;
}
}  // namespace

const std::string& parser_program() {
    return program_path();
}

void use_parser_program(std::string path) {
    program_path() = std::move(path);
}

std::optional<form_fields> read_search_form(std::string_view body, std::string_view content_type,
                                            const lookup_context& context) {
    context.check();
    return read_search_form(body, content_type, context, parser_child{});
}

std::optional<form_fields> read_search_form(std::string_view body, std::string_view content_type,
                                            const lookup_context& context, parser_child child) {
    protocol::reply r =
        run_parser(protocol::page_kind::search_form, body, content_type, context, std::move(child));
    if (r.result == protocol::reply::outcome::absent) return std::nullopt;
    form_fields fields;
    for (auto& line : r.lines) fields.assign(std::move(line[0]), std::move(line[1]));
    return fields;
}

std::optional<std::vector<table_row>> read_inflection_table(std::string_view body,
                                                            std::string_view content_type,
                                                            const lookup_context& context) {
    context.check();
    return read_inflection_table(body, content_type, context, parser_child{});
}

std::optional<std::vector<table_row>> read_inflection_table(std::string_view body,
                                                            std::string_view content_type,
                                                            const lookup_context& context,
                                                            parser_child child) {
    protocol::reply r =
        run_parser(protocol::page_kind::inflection_table, body, content_type, context, std::move(child));
    if (r.result == protocol::reply::outcome::absent) return std::nullopt;
    return std::move(r.lines);
}

}  // namespace uainflect

// The parser's sandbox as a process sees it: what it may still do, and that anything else kills it.
#include "client/parser/parser_sandbox.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>

namespace uainflect {
namespace {

struct probe_ending {
    int exit_code = -1;  ///< -1 when a signal ended it
    int signal = 0;
    std::string output;
};

// Runs the probe with one action, its fd 0 and 1 a socket pair that gets one byte; bounded by 10 s.
// `inside`, when given, runs with the probe's pid once it has written "inside", before the byte is sent.
probe_ending run_probe(const std::string& action, const std::function<void(pid_t)>& inside = {}) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, fds[1], 0);
    posix_spawn_file_actions_adddup2(&files, fds[1], 1);
    const std::string program = UAINFLECT_SANDBOX_PROBE;
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(action.c_str()), nullptr};
    char* const envp[] = {nullptr};
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, program.c_str(), &files, nullptr, argv, envp), 0);
    posix_spawn_file_actions_destroy(&files);
    ::close(fds[1]);
    probe_ending ending;
    if (!inside) ::send(fds[0], "x", 1, MSG_NOSIGNAL);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds{10};
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[64];
        const ssize_t got = ::recv(fds[0], buffer, sizeof buffer, 0);
        if (got <= 0) break;
        ending.output.append(buffer, static_cast<std::size_t>(got));
        if (inside && ending.output == "inside") {
            inside(pid);
            ::send(fds[0], "x", 1, MSG_NOSIGNAL);
        }
    }
    ::close(fds[0]);
    ::kill(pid, SIGKILL);  // only if it is still running past the bound
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) ending.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
    return ending;
}

struct sandbox_case {
    const char* action;
    bool allowed;
};

// Test logs name the case.
void PrintTo(const sandbox_case& c, std::ostream* os) {
    *os << c.action;
}

class parser_sandbox_test : public ::testing::TestWithParam<sandbox_case> {};

TEST_P(parser_sandbox_test, allows_parsing_and_kills_everything_else) {
    const probe_ending ending = run_probe(GetParam().action);
    if (GetParam().allowed) {
        EXPECT_EQ(ending.exit_code, 0);
        EXPECT_EQ(ending.output, "done");
    } else {
        EXPECT_EQ(ending.signal, SIGSYS) << "exit code " << ending.exit_code;
        EXPECT_EQ(ending.output, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    actions, parser_sandbox_test,
    ::testing::Values(sandbox_case{"read_and_write", true}, sandbox_case{"allocate", true},
                      sandbox_case{"open", false}, sandbox_case{"socket", false}, sandbox_case{"exec", false},
                      sandbox_case{"write_stderr", false}, sandbox_case{"executable_mapping", false},
                      sandbox_case{"fork", false}, sandbox_case{"give_pages_back", true},
                      sandbox_case{"merge_pages", false}, sandbox_case{"keep_pages_from_a_fork", false}),
    [](const auto& info) { return std::string(info.param.action); });

// The fields of /proc/<pid>/status that start with `prefix`, e.g. "Cap" or "NoNewPrivs", as name: value.
std::map<std::string, std::string> status_fields(pid_t pid, std::string_view prefix) {
    std::map<std::string, std::string> fields;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos || !line.starts_with(prefix)) continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        fields[line.substr(0, colon)] = value;
    }
    return fields;
}

// Run by root (as in CI's containers), the parser holds no capability of root's once it is inside.
TEST(parser_sandbox_credentials_test, no_capability_is_left_and_none_can_come_back) {
    const auto ours = status_fields(::getpid(), "Cap");
    std::map<std::string, std::string> theirs;
    const probe_ending ending = run_probe("wait_inside", [&](pid_t pid) { theirs = status_fields(pid, ""); });
    EXPECT_EQ(ending.output, "insidedone");
    const std::string none = "0000000000000000";
    EXPECT_EQ(theirs["CapInh"], none);
    EXPECT_EQ(theirs["CapPrm"], none);
    EXPECT_EQ(theirs["CapEff"], none);
    EXPECT_EQ(theirs["CapAmb"], none);
    EXPECT_EQ(theirs["NoNewPrivs"], "1");
    // The bounding set can only be emptied by a process that may change it (CAP_SETPCAP, bit 8).
    const bool may_drop_bounding = (std::stoull(ours.at("CapEff"), nullptr, 16) >> 8 & 1) != 0;
    if (may_drop_bounding) {
        EXPECT_EQ(theirs["CapBnd"], none);
    }
}

#ifndef UAINFLECT_SANITIZED
TEST(parser_sandbox_limits_test, address_space_is_limited) {
    static_assert(PARSER_ADDRESS_SPACE < (std::uint64_t{3} << 30));
    EXPECT_EQ(run_probe("allocate_beyond_the_limit").exit_code, 68) << "malloc of 3 GiB must fail";
}
#endif

}  // namespace
}  // namespace uainflect

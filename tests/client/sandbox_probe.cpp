// Enters the parser's sandbox and then does what argv[1] names, so that a test can see which of it the
// sandbox lets through. Writes "done" to fd 1 and exits 0 when the action was allowed.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "client/parser/parser_sandbox.h"

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    const std::string_view action = argv[1];
    if (!uainflect::enter_parser_sandbox()) return 65;
    if (action == "read_and_write") {
        char c = 0;
        if (::read(0, &c, 1) != 1) return 66;
    } else if (action == "allocate") {
        // 200 MiB, touched: the heap and anonymous mappings are allowed.
        const std::size_t size = std::size_t{200} << 20;
        auto* p = static_cast<char*>(std::malloc(size));
        if (p == nullptr) return 67;
        std::memset(p, 1, size);
        std::free(p);
    } else if (action == "allocate_beyond_the_limit") {
        void* p = std::malloc(std::size_t{3} << 30);
        return p == nullptr ? 68 : 0;
    } else if (action == "open") {
        ::open("/etc/hostname", O_RDONLY);
    } else if (action == "socket") {
        ::socket(AF_INET, SOCK_STREAM, 0);
    } else if (action == "exec") {
        char* const args[] = {const_cast<char*>("/bin/true"), nullptr};
        ::execv("/bin/true", args);
    } else if (action == "write_stderr") {
        ::write(2, "x", 1);
    } else if (action == "executable_mapping") {
        ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    } else if (action == "give_pages_back" || action == "merge_pages" || action == "keep_pages_from_a_fork") {
        const std::size_t size = std::size_t{1} << 20;
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return 69;
        const int advice = action == "give_pages_back" ? MADV_DONTNEED
                           : action == "merge_pages"   ? MADV_MERGEABLE
                                                       : MADV_DONTFORK;
        ::madvise(p, size, advice);
    } else if (action == "wait_inside") {
        // Says it is inside, then waits for a byte, so that its credentials can be read from outside.
        ::write(1, "inside", 6);
        char c = 0;
        if (::read(0, &c, 1) != 1) return 66;
    } else if (action == "fork") {
        ::fork();
    } else {
        return 64;
    }
    ::write(1, "done", 4);
    ::_exit(0);
}

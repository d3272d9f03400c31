// Runs in the parser process.
#include "client/parser/parser_sandbox.h"

#include <linux/capability.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <memory>

namespace uainflect {
namespace {

struct filter_release {
    void operator()(void* ctx) const { seccomp_release(static_cast<scmp_filter_ctx>(ctx)); }
};

bool limit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit l{soft, hard};
    return setrlimit(resource, &l) == 0;
}

/// The condition that argument `index` of a call compares to `value` by `op` (after `mask` for
/// SCMP_CMP_MASKED_EQ). Spelled out, since libseccomp's SCMP_A* macros are C compound literals.
scmp_arg_cmp on_arg(unsigned index, scmp_compare op, scmp_datum_t value, scmp_datum_t mask = 0) {
    scmp_arg_cmp condition{};
    condition.arg = index;
    condition.op = op;
    if (op == SCMP_CMP_MASKED_EQ) {
        condition.datum_a = mask;
        condition.datum_b = value;
    } else {
        condition.datum_a = value;
    }
    return condition;
}

bool load_filter() {
    const std::unique_ptr<void, filter_release> owner{seccomp_init(SCMP_ACT_KILL_PROCESS)};
    const scmp_filter_ctx ctx = owner.get();
    if (ctx == nullptr) return false;
    bool ok = true;
    auto allow = [&](int syscall, auto... conditions) {
        ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, syscall, sizeof...(conditions), conditions...) == 0;
    };
    allow(SCMP_SYS(read), on_arg(0, SCMP_CMP_EQ, 0));
    allow(SCMP_SYS(write), on_arg(0, SCMP_CMP_EQ, 1));
    // Memory: the heap, anonymous mappings and their release; nothing may become executable.
    allow(SCMP_SYS(brk));
    allow(SCMP_SYS(mmap), on_arg(2, SCMP_CMP_MASKED_EQ, 0, PROT_EXEC));
    allow(SCMP_SYS(mprotect), on_arg(2, SCMP_CMP_MASKED_EQ, 0, PROT_EXEC));
    allow(SCMP_SYS(munmap));
    allow(SCMP_SYS(mremap));
    // glibc's allocator gives pages back with MADV_DONTNEED, and asks for nothing else (strace on the
    // hostile pages shows no madvise at all in this build); the others would let the parser change how
    // the kernel treats its memory (MADV_HWPOISON, MADV_MERGEABLE, MADV_DONTFORK, ...).
    allow(SCMP_SYS(madvise), on_arg(2, SCMP_CMP_EQ, MADV_DONTNEED));
    // ICU initialises its tables once, behind a mutex and a condition variable.
    allow(SCMP_SYS(futex));
    allow(SCMP_SYS(exit));
    allow(SCMP_SYS(exit_group));
#ifdef UAINFLECT_SANITIZED
    // AddressSanitizer asks for the signal stack (without changing it) before every call that does not
    // return, _exit included.
    allow(SCMP_SYS(sigaltstack), on_arg(0, SCMP_CMP_EQ, 0));
    // UndefinedBehaviorSanitizer checks the dynamic type of a thrown object by writing its vtable to a
    // pipe of its own (a write that fails marks unreadable memory). Its pipes only: no fd below 3.
    allow(SCMP_SYS(pipe2));
    allow(SCMP_SYS(write), on_arg(0, SCMP_CMP_GT, 2));
    allow(SCMP_SYS(close), on_arg(0, SCMP_CMP_GT, 2));
    // Its allocator marks each region it maps as left out of core dumps and of transparent huge pages.
    allow(SCMP_SYS(madvise), on_arg(2, SCMP_CMP_EQ, MADV_DONTDUMP));
    allow(SCMP_SYS(madvise), on_arg(2, SCMP_CMP_EQ, MADV_NOHUGEPAGE));
#endif
    return ok && seccomp_load(ctx) == 0;
}

// Every capability goes, for good: the bounding set (a privileged process may drop it), the ambient
// set, then the permitted, effective and inheritable ones, and no_new_privs keeps an exec from giving any
// back. A process run by root would otherwise parse with all of root's powers behind the filter.
bool drop_capabilities() {
    for (int cap = 0; cap < 64; ++cap) {
        if (::prctl(PR_CAPBSET_READ, cap) <= 0) continue;  // not held, or past the last capability
        // Without CAP_SETPCAP the bounding set stays, and with no permitted capability it gives nothing.
        if (::prctl(PR_CAPBSET_DROP, cap) != 0 && errno != EPERM) return false;
    }
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) return false;
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capset, &header, none) != 0) return false;
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

}  // namespace

bool enter_parser_sandbox() {
    if (!drop_capabilities()) return false;
    // The main thread's stack grows on demand up to the soft limit as it stands at each fault; the kernel
    // placed the mappings at least 128 MiB below the stack at exec, so raising the limit now is enough.
    rlimit stack{};
    getrlimit(RLIMIT_STACK, &stack);
    if (stack.rlim_cur != RLIM_INFINITY && stack.rlim_cur < PARSER_STACK)
        stack.rlim_cur =
            stack.rlim_max == RLIM_INFINITY ? PARSER_STACK : std::min<rlim_t>(PARSER_STACK, stack.rlim_max);
    bool ok = setrlimit(RLIMIT_STACK, &stack) == 0;
    ok = ok && limit(RLIMIT_CORE, 0, 0) && limit(RLIMIT_FSIZE, 0, 0) &&
         limit(RLIMIT_CPU, PARSER_CPU_SECONDS, PARSER_CPU_SECONDS + 1);
#ifndef UAINFLECT_SANITIZED
    ok = ok && limit(RLIMIT_AS, PARSER_ADDRESS_SPACE, PARSER_ADDRESS_SPACE);
#endif
    return ok && load_filter();
}

}  // namespace uainflect

// Runs in the parser process, before it reads anything. The confinement of the page parser process: resource
// limits and a system call filter.
#pragma once

#include <cstdint>

namespace uainflect {

/// Address space of the parser process. A 64 MiB page needs about 400 MiB to decode and parse.
inline constexpr std::uint64_t PARSER_ADDRESS_SPACE = std::uint64_t{1} << 30;
/// CPU seconds of the parser process; a 50 MB page takes about 3.
inline constexpr unsigned PARSER_CPU_SECONDS = 10;
/// Stack of the parser process: gumbo frees its tree recursively, one frame a level. A tree that gets past
/// the nesting pre-scan costs gumbo time with the square of its depth, so the CPU limit ends the parse
/// before some 30,000 levels (20,000 took 4.7 s), a few MiB of frames. (From 64 MiB on,
/// AddressSanitizer no longer cleans the stack up on a throw.)
inline constexpr std::uint64_t PARSER_STACK = std::uint64_t{32} << 20;

/// Confines the calling process for good, before it reads anything: no capabilities (bounding, ambient,
/// permitted, effective and inheritable sets emptied) and no_new_privs, no core dumps, no files written, the
/// stack, address space and CPU limits above, and a seccomp filter that kills the process on every system
/// call but reading fd 0, writing fd 1, memory management without executable mappings (madvise only to
/// give pages back), and exit. Returns
/// false when the sandbox could not be set up; the process must then not parse.
///
/// Builds with AddressSanitizer keep no address-space limit, since its shadow memory reserves terabytes.
bool enter_parser_sandbox();

}  // namespace uainflect

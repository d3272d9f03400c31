// How much longer the tests' time bounds are in the build with AddressSanitizer and UBSan.
#pragma once

namespace uainflect::test {

// Two factors, since the instrumented share of the time differs. A parse in the test's own process is
// all instrumented code, with every one of gumbo's allocations through ASan's allocator: about fourfold.
// A whole lookup also waits on loopback sockets and the parser child, which the sanitizers do not slow:
// about threefold.
#ifdef UAINFLECT_SANITIZED
inline constexpr int SANITIZED_PARSE_SLOWDOWN = 4;
inline constexpr int SANITIZED_LOOKUP_SLOWDOWN = 3;
#else
inline constexpr int SANITIZED_PARSE_SLOWDOWN = 1;
inline constexpr int SANITIZED_LOOKUP_SLOWDOWN = 1;
#endif

}  // namespace uainflect::test

// Qt Test's waits for an event, made hang guards: every window test compiles with this header first.
#pragma once

#include <QTest>

namespace uainflect::test {

/// How long a wait for an event may last before the test counts it as hung. Qt Test's own default, 5 s,
/// is a bound on the wall clock that a busy machine under the sanitizers crosses while nothing is wrong;
/// each of these waits is for something that happens, so only a hang may end it.
inline constexpr int HANG_GUARD_MS = 60'000;

}  // namespace uainflect::test

#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, uainflect::test::HANG_GUARD_MS)
#define QTRY_VERIFY2(expr, messageExpression) \
    QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, uainflect::test::HANG_GUARD_MS)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, uainflect::test::HANG_GUARD_MS)

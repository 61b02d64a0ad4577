// SystemTimes over GetSystemTimes, which Wine answers with the host's real
// cumulative counts.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

#include "platform/win32/Win32SystemPorts.h"

namespace kvl::test {
namespace {

struct Reading {
    std::uint64_t Idle, Kernel, User;
};

Reading Take(win32::SystemTimes& times) {
    // A value the call does not fill would show as this pattern.
    FileTime idle{0xdeadbeef, 0xdeadbeef}, kernel = idle, user = idle;
    times.GetSystemTimes(idle, kernel, user);
    return Reading{ToU64(idle), ToU64(kernel), ToU64(user)};
}

TEST(SystemTimes, TwoReadingsAMomentApartAdvanceWithKernelTimeHoldingIdleTime) {
    constexpr std::uint64_t kUnfilled = 0xdeadbeefdeadbeefull;
    win32::SystemTimes times;
    const Reading a = Take(times);
    ASSERT_NE(a.Idle, kUnfilled);
    ASSERT_NE(a.Kernel, kUnfilled);
    ASSERT_NE(a.User, kUnfilled);
    EXPECT_GE(a.Kernel, a.Idle);

    // The host's counts move in clock ticks; wait, within a bound, for one.
    Reading b = a;
    for (int i = 0; i < 400 && b.Idle == a.Idle && b.Kernel == a.Kernel && b.User == a.User; ++i) {
        ::Sleep(5);
        b = Take(times);
    }
    ASSERT_GE(b.Idle, a.Idle);
    ASSERT_GE(b.Kernel, a.Kernel);
    ASSERT_GE(b.User, a.User);
    EXPECT_GT((b.Kernel - a.Kernel) + (b.User - a.User), 0u) << "no time passed between the readings";
    EXPECT_GE(b.Kernel - a.Kernel, b.Idle - a.Idle);
}

}  // namespace
}  // namespace kvl::test

// Settings states shared by the settings tests of every backend.
#pragma once

#include <gtest/gtest.h>

#include "platform/SharedState.h"
#include "settings/SettingsStore.h"

namespace kvl::test {

inline constexpr Guid kG1 = ParseGuid("{11111111-2222-3333-4455-66778899aabb}");
inline constexpr Guid kG2 = ParseGuid("{99999999-8888-7777-6655-443322110000}");

// A complete stored state in which every value differs from its default.
inline SharedState FullState() {
    SharedState s;
    s.FNoticeShown = true;
    s.Paused = true;
    s.FLowCpu = 30;
    s.FHighCpu = 60;
    s.FChecksTime = 1500;
    s.FMinTime = 6000;
    s.LowScheme = kG1;
    s.HighScheme = kG2;
    return s;
}

inline SharedState DefaultState() { return DefaultSettings(); }

// The eight stored settings, compared one by one so a failure names the value.
inline void ExpectSettings(const SharedState& got, const SharedState& want) {
    EXPECT_EQ(got.FNoticeShown, want.FNoticeShown);
    EXPECT_EQ(got.Paused, want.Paused);
    EXPECT_EQ(got.FLowCpu, want.FLowCpu);
    EXPECT_EQ(got.FHighCpu, want.FHighCpu);
    EXPECT_EQ(got.FChecksTime, want.FChecksTime);
    EXPECT_EQ(got.FMinTime, want.FMinTime);
    EXPECT_TRUE(got.LowScheme == want.LowScheme) << "low scheme";
    EXPECT_TRUE(got.HighScheme == want.HighScheme) << "high scheme";
}

}  // namespace kvl::test

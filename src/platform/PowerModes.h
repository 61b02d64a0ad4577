// The power modes: the slider that sits on top of the Balanced plan, which is
// all that Modern Standby machines offer in place of the other plans. Their
// identifiers are the platform's and share the plans' 16-byte layout, so the
// settings store keeps either kind in the same values.
#pragma once

#include "platform/Types.h"

namespace kvl {

// A mode changes the machine only while this plan is the active one.
inline constexpr Guid kBalancedPlan = ParseGuid("{381b4222-f694-41f0-9685-ff5bb260df2e}");
inline constexpr Guid kPowerSaverPlan = ParseGuid("{a1841308-3541-4fab-bc81-f71556f20b4a}");

inline constexpr Guid kModeBestEfficiency = ParseGuid("{961cc777-2547-4f9d-8174-7d86181b8a7a}");
// All zero: also what a stored key without its scheme values leaves.
inline constexpr Guid kModeBalanced = ParseGuid("{00000000-0000-0000-0000-000000000000}");
inline constexpr Guid kModeBestPerformance = ParseGuid("{ded574b5-45a0-4f42-8737-46345c09c238}");

struct PowerMode {
    Guid Id;
    const char* Name;  // as the selection boxes list it
};

// In the order the boxes list them, after the installed plans.
inline constexpr PowerMode kPowerModes[] = {
    {kModeBestEfficiency, "Power mode: Best power efficiency"},
    {kModeBalanced, "Power mode: Balanced"},
    {kModeBestPerformance, "Power mode: Best performance"},
};
inline constexpr int kPowerModeCount = static_cast<int>(sizeof kPowerModes / sizeof kPowerModes[0]);

}  // namespace kvl

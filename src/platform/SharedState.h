// The program's control state: one instance of each per process, owned by
// the main window, all zero or false until the creation sequence fills them.
// What the user's key keeps between runs is Settings (the store's rows,
// settings/SettingRows.h, say how each value is kept); RunState lives only
// while the program runs.
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace kvl {

struct Settings {
    std::int32_t FLowCpu = 0;      // percent: below it the low scheme is activated
    std::int32_t FHighCpu = 0;     // percent: above it the high scheme is activated
    std::int32_t FMinTime = 0;     // ms: minimum time to stay in a scheme after a switch
    std::int32_t FChecksTime = 0;  // ms: time between load checks
    Guid LowScheme{};
    Guid HighScheme{};
    bool Paused = false;        // checks paused by the user (the pause action's check mark)
    bool FNoticeShown = false;  // the close notice was shown once
};

struct RunState {
    bool FRunning = false;        // the load is being checked (not paused)
    bool FModified = false;       // set by a change of a setting: a hide saves the settings
    bool FLowActive = false;      // false: the high scheme counts as current
    std::int32_t FHoldTicks = 0;  // remaining ticks of the hold after a switch
};

}  // namespace kvl

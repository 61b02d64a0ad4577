// The program's control state: one instance of each per process, owned by
// the main window, all zero or false until the creation sequence fills them.
// What the user's key keeps between runs is Settings (the store's rows,
// settings/SettingRows.h, say how each value is kept); RunState lives only
// while the program runs.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Types.h"

namespace kvl {

// What the controller switches by, one set for each power source.
struct SchemeSet {
    std::int32_t FLowCpu = 0;      // percent: below it the low scheme is activated
    std::int32_t FHighCpu = 0;     // percent: above it the high scheme is activated
    std::int32_t FMinTime = 0;     // ms: minimum time to stay in a scheme after a switch
    std::int32_t FChecksTime = 0;  // ms: time between load checks
    Guid LowScheme{};
    Guid HighScheme{};

    friend bool operator==(const SchemeSet&, const SchemeSet&) = default;
};

// The set for mains power is kept in the key itself, as it always was; the
// set for battery power in its subkey "Battery". Until that holds a set of
// its own (`BatteryStored`), the battery set is the mains set and follows it.
struct Settings : SchemeSet {
    bool Paused = false;        // checks paused by the user (the pause action's check mark)
    bool FNoticeShown = false;  // the close notice was shown once
    SchemeSet Battery;          // meaningful only while BatteryStored
    bool BatteryStored = false;

    const SchemeSet& Mains() const noexcept { return *this; }
    SchemeSet& Mains() noexcept { return *this; }
    // The set that applies on battery power, or on mains.
    const SchemeSet& For(bool onBattery) const noexcept {
        return onBattery && BatteryStored ? Battery : Mains();
    }
};

// The two sides the program switches between.
enum class SchemeSide : std::uint8_t { Low, High };

// When a program's rule applies.
enum class RuleWhen : std::uint8_t {
    InFront,  // the program owns the window in front
    Running,  // any of its processes runs
};

// A program that decides the side while it is in front or runs. Kept in the
// subkey "Programs" (settings/RuleStore.h).
struct ProgramRule {
    // The executable file's name, which the rule matches (blender.exe on
    // Windows, without case; blender on Linux, exactly). UTF-8.
    std::string name;
    // The full path where the user picked the file; may be empty. Shown in
    // the dialog only: a program of that name anywhere matches.
    std::string path;
    SchemeSide side = SchemeSide::High;
    RuleWhen when = RuleWhen::InFront;

    friend bool operator==(const ProgramRule&, const ProgramRule&) = default;
};

struct RunState {
    bool FRunning = false;        // the load is being checked (not paused)
    bool FModified = false;       // set by a change of a setting: a hide saves the settings
    bool FLowActive = false;      // false: the high scheme counts as current
    std::int32_t FHoldTicks = 0;  // remaining ticks of the hold after a switch
    bool OnBattery = false;       // the battery set is in force
    // Neither side counts as current: another program changed the scheme, or
    // the system refused the side's scheme and tells what is in force. The
    // next measurement outside the thresholds activates that side.
    bool FSideUnknown = false;
    bool FHeld = false;  // another program holds a scheme: no switch by the load
};

}  // namespace kvl

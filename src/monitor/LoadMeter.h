// System-wide processor load over the interval between two readings of the
// cumulative idle, kernel and user times.
#pragma once

#include <cstdint>

#include "platform/SystemPorts.h"

namespace kvl {

class LoadMeter : NonCopyable {
public:
    explicit LoadMeter(ISystemTimes& times) noexcept : times_(times) {}

    // Takes a new baseline.
    void SnapshotTimes() noexcept;
    // Computes CpuLoad over the time since the baseline when that interval is
    // positive, then moves the baseline to this reading.
    void Measure() noexcept;

    // The load for the given deltas, or false when TotalDelta is not positive.
    static bool LoadOf(std::int64_t idleDelta, std::int64_t kernelDelta, std::int64_t userDelta,
                       std::int32_t& load) noexcept;

    SystemTimes PrevTimes{};
    SystemTimes CurTimes{};
    std::int32_t CpuLoad = 0;

private:
    ISystemTimes& times_;
};

}  // namespace kvl

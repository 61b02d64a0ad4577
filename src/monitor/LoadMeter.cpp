/*
 * Derives processor load in percent from the growth of idle, kernel and user times between two
 * readings. SnapshotTimes sets the baseline; Measure compares a fresh reading with it. That
 * reading then becomes the next baseline, so each load covers the time since the last reading.
 */
#include "monitor/LoadMeter.h"

#include "platform/Rounding.h"

namespace kvl {
namespace {

// Wrapping two's-complement difference of two counters.
std::int64_t Delta(FileTime cur, FileTime prev) noexcept {
    return static_cast<std::int64_t>(ToU64(cur) - ToU64(prev));
}

// Added as unsigned because signed overflow is undefined.
std::int64_t WrappingAdd(std::int64_t a, std::int64_t b) noexcept {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

std::int64_t WrappingSub(std::int64_t a, std::int64_t b) noexcept {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

}  // namespace

void LoadMeter::SnapshotTimes() noexcept {
    times_.GetSystemTimes(PrevTimes.Idle, PrevTimes.Kernel, PrevTimes.User);
}

bool LoadMeter::LoadOf(std::int64_t idleDelta, std::int64_t kernelDelta, std::int64_t userDelta,
                       std::int32_t& load) noexcept {
    const std::int64_t totalDelta = WrappingAdd(kernelDelta, userDelta);
    // Prevents division by zero; load stays untouched, so Measure keeps the previous CpuLoad.
    if (totalDelta <= 0) return false;
    // Kernel time includes idle time: deltas idle 60, kernel 80, user 20 give busy 40 of 100, load
    // 40.
    const std::int64_t kernelBusy = WrappingSub(kernelDelta, idleDelta);
    const std::int64_t busy = WrappingAdd(kernelBusy, userDelta);
    const long double ratio = static_cast<long double>(busy) * 100.0L / static_cast<long double>(totalDelta);
    load = RoundHalfEvenLow32(ratio);
    return true;
}

void LoadMeter::Measure() noexcept {
    times_.GetSystemTimes(CurTimes.Idle, CurTimes.Kernel, CurTimes.User);
    LoadOf(Delta(CurTimes.Idle, PrevTimes.Idle), Delta(CurTimes.Kernel, PrevTimes.Kernel),
           Delta(CurTimes.User, PrevTimes.User), CpuLoad);
    PrevTimes = CurTimes;
}

}  // namespace kvl

#include <gtest/gtest.h>

#include <cstdint>

#include "Fakes.h"
#include "monitor/LoadMeter.h"
#include "platform/Rounding.h"

namespace kvl::test {
namespace {

SystemTimes Times(std::uint64_t idle, std::uint64_t kernel, std::uint64_t user) {
    return SystemTimes{FromU64(idle), FromU64(kernel), FromU64(user)};
}

struct MeterRow {
    const char* name;
    SystemTimes prev, cur;
    std::int32_t expected;  // the load after the measurement, which starts at 77
};

constexpr std::uint64_t kTop = ~std::uint64_t{0};

class MeterRows : public ::testing::TestWithParam<MeterRow> {};

TEST_P(MeterRows, MeasuresOneInterval) {
    const MeterRow& row = GetParam();
    FakeTimes times;
    LoadMeter meter(times);
    meter.CpuLoad = 77;
    times.queued = {row.prev, row.cur};
    meter.SnapshotTimes();
    meter.Measure();
    EXPECT_EQ(meter.CpuLoad, row.expected);
    // The baseline moves to the latest reading whether or not a value was computed.
    EXPECT_EQ(ToU64(meter.PrevTimes.Idle), ToU64(row.cur.Idle));
    EXPECT_EQ(ToU64(meter.PrevTimes.Kernel), ToU64(row.cur.Kernel));
    EXPECT_EQ(ToU64(meter.PrevTimes.User), ToU64(row.cur.User));
}

INSTANTIATE_TEST_SUITE_P(
    Load, MeterRows,
    ::testing::Values(MeterRow{"half_down_to_even", Times(0, 0, 0), Times(875, 1000, 0), 12},  // 12.5 %
                      MeterRow{"half_up_to_even", Times(0, 0, 0), Times(865, 1000, 0), 14},    // 13.5 %
                      MeterRow{"half_50_5", Times(0, 0, 0), Times(990, 1000, 1000), 50},       // 50.5 %
                      MeterRow{"half_51_5", Times(0, 0, 0), Times(970, 1000, 1000), 52},       // 51.5 %
                      MeterRow{"rounds_down_below_half", Times(0, 0, 0), Times(2, 3, 0), 33},  // 33.33 %
                      MeterRow{"idle_equals_kernel", Times(5, 5, 5), Times(1005, 1005, 5), 0},
                      MeterRow{"zero_idle", Times(5, 5, 5), Times(5, 505, 505), 100},
                      MeterRow{"user_only", Times(0, 0, 0), Times(0, 0, 400), 100},
                      MeterRow{"zero_total_keeps_value", Times(9, 9, 9), Times(9, 9, 9), 77},
                      MeterRow{"negative_total_keeps_value", Times(0, 500, 500), Times(0, 400, 500), 77},
                      // Not clamped: idle running ahead of kernel time gives a negative load.
                      MeterRow{"negative_load", Times(0, 0, 0), Times(1500, 1000, 0), -50},
                      // Counters that wrapped past 2^64 still give the true deltas.
                      MeterRow{"wrapping_counters", Times(kTop - 99, kTop - 199, kTop), Times(260, 300, 99),
                               40},
                      // A load beyond 32 bits keeps the low 32 bits of the rounded value.
                      MeterRow{"low_32_bits", Times(0, 0, 0),
                               Times(std::uint64_t{0} - ((std::uint64_t{1} << 32) - 93), 100, 0), 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoadMeter, FirstMeasurementCoversTheTimeSinceTheBaseline) {
    FakeTimes times;
    LoadMeter meter(times);
    meter.SnapshotTimes();  // the baseline taken at creation
    times.Advance(30);
    times.Advance(90);  // two intervals pass before the first tick
    meter.Measure();
    EXPECT_EQ(meter.CpuLoad, 60);
    times.Advance(10);
    meter.Measure();  // the next one covers only its own interval
    EXPECT_EQ(meter.CpuLoad, 10);
}

TEST(LoadMeter, StartsAtZeroAndKeepsItWithoutProgress) {
    FakeTimes times;
    LoadMeter meter(times);
    meter.SnapshotTimes();
    meter.Measure();
    EXPECT_EQ(meter.CpuLoad, 0);
}

TEST(Rounding, HalvesGoToTheEvenNeighbourAndResultsWrap) {
    struct Row {
        long double in;
        std::int32_t out;
    } rows[] = {{0.5L, 0},
                {1.5L, 2},
                {2.5L, 2},
                {-0.5L, 0},
                {-1.5L, -2},
                {-2.5L, -2},
                {2.4999L, 2},
                {2.5001L, 3},
                {2147483647.0L, 2147483647},
                {2147483648.0L, -2147483647 - 1},
                {4294967296.0L + 5, 5},
                {-4294967296.0L - 5, -5},
                {1e30L, 0}};  // far beyond 64 bits: a multiple of 2^36 in extended precision
    for (const auto& r : rows) {
        SCOPED_TRACE(static_cast<double>(r.in));
        EXPECT_EQ(RoundHalfEvenLow32(r.in), r.out);
    }
}

}  // namespace
}  // namespace kvl::test

// The cost of one timer tick through the real meter and switching policy,
// with an in-memory source of system times.
//
//   tick_bench                       Google Benchmark figures
//   tick_bench --ticks=measure N     runs N measuring ticks and nothing else (for instruction counts)
//   tick_bench --ticks=hold N        the same for holding ticks
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "monitor/LoadMeter.h"
#include "monitor/SwitchPolicy.h"

namespace {

using namespace kvl;

// Counters that advance by a fixed interval at 50 % load on every reading.
class SteadyTimes final : public ISystemTimes {
public:
    void GetSystemTimes(FileTime& idle, FileTime& kernel, FileTime& user) override {
        idle_ += 5000;
        kernel_ += 5000;
        user_ += 5000;
        idle = FromU64(idle_);
        kernel = FromU64(kernel_);
        user = FromU64(user_);
    }

private:
    std::uint64_t idle_ = 0, kernel_ = 0, user_ = 0;
};

class NoSystem final : public ISwitchSystem {
public:
    bool Activate(const Guid&) override { return true; }
    bool IsPowerMode(const Guid&) const override { return false; }
    ActiveScheme ReadInForce() override { return {}; }
    std::int64_t NowMs() override { return ++now_; }

private:
    std::int64_t now_ = 0;
};

struct Rig {
    Rig() {
        settings.FLowCpu = 20;
        settings.FHighCpu = 75;
        settings.FMinTime = 4000;
        settings.FChecksTime = 1000;
        meter.SnapshotTimes();
    }
    Settings settings;
    SteadyTimes times;
    NoSystem system;
    LoadMeter meter{times};
    SwitchPolicy policy{settings, meter, system};
    RunState& run = policy.Run();
};

void MeasuringTick(benchmark::State& s) {
    Rig rig;
    for (auto _ : s) {
        rig.policy.Tick(1000);
        benchmark::DoNotOptimize(rig.policy.View().load);
    }
}
BENCHMARK(MeasuringTick);

void HoldingTick(benchmark::State& s) {
    Rig rig;
    rig.run.FHoldTicks = 1 << 30;
    for (auto _ : s) {
        rig.policy.Tick(1000);
        benchmark::DoNotOptimize(rig.run.FHoldTicks);
    }
}
BENCHMARK(HoldingTick);

int RunTicks(const char* kind, long count) {
    Rig rig;
    const bool hold = std::strcmp(kind, "hold") == 0;
    for (long i = 0; i < count; ++i) {
        if (hold) rig.run.FHoldTicks = 1000;
        rig.policy.Tick(1000);
    }
    return rig.meter.CpuLoad == 50 || hold ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strncmp(argv[1], "--ticks=", 8) == 0)
        return RunTicks(argv[1] + 8, std::atol(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

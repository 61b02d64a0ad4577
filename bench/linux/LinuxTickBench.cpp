// What a measuring tick costs on Linux: reading the kernel's processor
// times, and the meter's step with them.
#include <benchmark/benchmark.h>

#include "monitor/LoadMeter.h"
#include "platform/linux/LinuxPorts.h"

namespace {

void BM_ReadProcStat(benchmark::State& state) {
    kvl::linux_port::ProcStatTimes times;
    kvl::FileTime idle, kernel, user;
    for (auto _ : state) {
        times.GetSystemTimes(idle, kernel, user);
        benchmark::DoNotOptimize(idle);
    }
}
BENCHMARK(BM_ReadProcStat);

void BM_MeasuringTickOnLinux(benchmark::State& state) {
    kvl::linux_port::ProcStatTimes times;
    kvl::LoadMeter meter(times);
    meter.SnapshotTimes();
    for (auto _ : state) {
        meter.Measure();
        benchmark::DoNotOptimize(meter.CpuLoad);
    }
}
BENCHMARK(BM_MeasuringTickOnLinux);

}  // namespace

BENCHMARK_MAIN();

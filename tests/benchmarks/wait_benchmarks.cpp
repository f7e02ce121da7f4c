// The probe's wait on Linux: its wall time, and the processor time it takes while it lasts.

#include "printer/probe.h"
#include "printer/wait_services_qt.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>

namespace talven::bench {

namespace {

double ProcessCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double WallSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The real services, counting the sleeps so the figure shows the cycles it is made of.
class CountingWait : public WaitServices {
public:
    void Sleep1ms() override
    {
        ++sleeps;
        real_.Sleep1ms();
    }
    void ProcessMessages() override { real_.ProcessMessages(); }
    std::uint32_t TickCount() override { return real_.TickCount(); }
    std::int64_t sleeps = 0;

private:
    QtWaitServices real_;
};

void BM_PumpingWait3000(benchmark::State& run)
{
    CountingWait wait;
    double cpu = 0;
    double wall = 0;
    for (auto _ : run) {
        const double cpuStart = ProcessCpuSeconds();
        const double wallStart = WallSeconds();
        PumpingWait(3000, wait);
        cpu += ProcessCpuSeconds() - cpuStart;
        wall += WallSeconds() - wallStart;
    }
    const auto iterations = static_cast<double>(run.iterations());
    run.counters["cycles"] = static_cast<double>(wait.sleeps) / iterations;
    run.counters["process_cpu_ms"] = cpu * 1000 / iterations;
    run.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
}
BENCHMARK(BM_PumpingWait3000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

} // namespace talven::bench

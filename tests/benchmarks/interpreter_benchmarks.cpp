// One sale line into an open receipt, through the interpreter and the session: over the in-process
// recording driver (the interpreter's own cost) and over the bundled virtual printer library.

#include "tests/benchmarks/bench_fixtures.h"

#include "exchange/poller.h"
#include "printer/driver_loader.h"
#include "tests/support/recording_driver.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <exception>
#include <string>

namespace talven::bench {

namespace {

// The receipt is begun again every so many lines, so every line meets a receipt of the same size.
constexpr std::int64_t LinesPerReceipt = 100;

// A first sale line while the FlagFile is there: detection, sales session, shift and receipt opened.
void BeginReceipt(InstantSession& session, const std::string& exchangeFolder)
{
    session.State().FlagFilePath = exchangeFolder + "/" + FlagFileName;
    CreateFlagFile(exchangeFolder);
    session.Execute(SaleLine(0));
}

void BM_ExecuteSaleLine_RecordingDriver(benchmark::State& run)
{
    const Profile profile;
    const TempFolder exchange("talven-bench-exchange");
    testing::RecordingFactory drivers;
    InstantSession session(drivers);
    BeginReceipt(session, exchange.Path());
    const std::string line = SaleLine(1);
    std::int64_t count = 0;
    for (auto _ : run) {
        session.Execute(line);
        // Keeps the driver's journal from growing without end; clearing keeps its capacity.
        if (++count % 4096 == 0)
            drivers.script->calls.clear();
    }
    run.SetItemsProcessed(run.iterations());
}
BENCHMARK(BM_ExecuteSaleLine_RecordingDriver);

void BM_ExecuteSaleLine_VirtualPrinter(benchmark::State& run)
{
    const Profile profile;
    const TempFolder exchange("talven-bench-exchange");
    DriverLoader drivers({VirtualPrinterFolder()});
    InstantSession session(drivers);
    try {
        BeginReceipt(session, exchange.Path());
        const std::string line = SaleLine(1);
        std::int64_t inReceipt = 1;
        for (auto _ : run) {
            session.Execute(line);
            if (++inReceipt == LinesPerReceipt) {
                run.PauseTiming();
                session.Execute(PaymentLine());
                BeginReceipt(session, exchange.Path());
                inReceipt = 1;
                run.ResumeTiming();
            }
        }
    } catch (const std::exception& e) {
        run.SkipWithError(e.what());
        return;
    }
    run.SetItemsProcessed(run.iterations());
    run.counters["receipt_lines"] = static_cast<double>(LinesPerReceipt);
}
BENCHMARK(BM_ExecuteSaleLine_VirtualPrinter)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

} // namespace talven::bench

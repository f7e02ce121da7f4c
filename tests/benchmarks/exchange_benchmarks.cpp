// The exchange core on its own: an idle tick's poll, and reading and splitting a large command file.

#include "tests/benchmarks/bench_fixtures.h"

#include "exchange/command_file.h"
#include "exchange/command_record.h"
#include "exchange/poller.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace talven::bench {

namespace {

constexpr std::size_t LargeFileLines = 100'000;

// No FlagFile is ever put into the folder, so each pass measures a poll that finds nothing to do.
// The counter proves it: one line run means the figure is not that of an idle tick.
void BM_IdlePoll(benchmark::State& run)
{
    const TempFolder exchange("talven-bench-idle");
    ProgramState state;
    std::int64_t lines = 0;
    for (auto _ : run)
        PollExchangeFolder(state, exchange.Path(), [&](const std::string&) { ++lines; });
    if (lines != 0)
        run.SkipWithError("an idle poll ran a line");
}
BENCHMARK(BM_IdlePoll);

// Written once for the whole run: generating it is no part of the figure.
const std::string& LargeCommandFile()
{
    // Declared before path, so the folder exists when the lambda writes into it.
    static const TempFolder folder("talven-bench-large");
    static const std::string path = [] {
        const std::string file = folder.Path() + "/" + CommandFileName;
        WriteCommandFile(file, ReceiptLines(LargeFileLines));
        return file;
    }();
    return path;
}

void BM_ReadAndSplit100kLines(benchmark::State& run)
{
    // Fetched before the loop, which keeps the first call's file writing out of the timing.
    const std::string& path = LargeCommandFile();
    std::size_t lines = 0;
    std::size_t fields = 0;
    for (auto _ : run) {
        CommandFile file(path);
        std::string line;
        // Reset on each pass, so both counts describe one reading of the file, opening included.
        lines = 0;
        fields = 0;
        while (file.ReadLine(line)) {
            const CommandRecord record(line);
            fields += record.Count();
            ++lines;
        }
        // Keeps the optimiser from dropping the splitting as work whose result nobody uses.
        benchmark::DoNotOptimize(fields);
    }
    if (lines != LargeFileLines)
        run.SkipWithError("the command file did not read back line for line");
    // Items are lines over all passes: 10 passes of 100,000 lines make 1,000,000.
    run.SetItemsProcessed(static_cast<std::int64_t>(run.iterations() * lines));
    run.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ReadAndSplit100kLines)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace talven::bench

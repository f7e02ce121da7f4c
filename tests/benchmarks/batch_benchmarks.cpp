// A whole batch of 1,000 lines on the virtual printer, from the FlagFile to the last CloseFP, and
// the same driver calls made straight into the library: the ratio of the two is TALVEN's overhead.
// The printer's own time varies from run to run far more than TALVEN adds, so the same batch over
// the recording driver shows TALVEN's part on its own. Every printer run starts with empty memory
// in a profile of its own.

#include "tests/benchmarks/bench_fixtures.h"
#include "tests/benchmarks/direct_driver.h"

#include "base/user_folders.h"
#include "exchange/interpreter.h"
#include "exchange/poller.h"
#include "printer/driver_loader.h"
#include "tests/support/recording_driver.h"

#include <benchmark/benchmark.h>

#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace talven::bench {

namespace {

constexpr std::size_t BatchLines = 1000;

// The exchange folder with the batch's CommandFile, written once.
const TempFolder& BatchFolder()
{
    static const TempFolder folder("talven-bench-batch");
    return folder;
}

const std::string& BatchExchange()
{
    static const std::string path = [] {
        const std::string folder = BatchFolder().Path();
        WriteCommandFile(folder + "/" + CommandFileName, ReceiptLines(BatchLines));
        return folder;
    }();
    return path;
}

// As the program runs a batch: every line checked first, the batch journalled in the profile.
void RunBatch(InstantSession& session)
{
    BatchOptions options;
    options.journalPath = UserDataHome() + "/talven/batch-journal";
    options.checkCommandFile = [&session] { return MakeCommandFileCheck(session.Regional()); };
    PollExchangeFolder(session.State(), BatchExchange(), [&](const std::string& line) { session.Execute(line); },
                       options);
}

// The driver calls the batch makes, in order, as the interpreter and the session make them.
const std::vector<testing::RecordedCall>& BatchCalls()
{
    static const std::vector<testing::RecordedCall> calls = [] {
        const Profile profile;
        testing::RecordingFactory drivers;
        InstantSession session(drivers);
        CreateFlagFile(BatchExchange());
        RunBatch(session);
        return drivers.script->calls;
    }();
    return calls;
}

std::size_t CountLines(const std::string& path)
{
    std::ifstream file(path);
    std::size_t lines = 0;
    for (std::string line; std::getline(file, line);)
        ++lines;
    return lines;
}

std::string JournalPath(const Profile& profile) { return profile.DataHome() + "/talven/emulator/journal.jsonl"; }

void BM_Batch1000Lines_Talven(benchmark::State& run)
{
    const std::size_t expectedCalls = BatchCalls().size();
    DriverLoader drivers({VirtualPrinterFolder()});
    std::optional<InstantSession> session;
    std::optional<Profile> profile;
    try {
        for (auto _ : run) {
            run.PauseTiming();
            session.reset(); // releases the last run's printer object before its profile goes
            profile.reset();
            profile.emplace();
            session.emplace(drivers);
            CreateFlagFile(BatchExchange());
            run.ResumeTiming();

            RunBatch(*session);

            run.PauseTiming();
            const std::size_t made = CountLines(JournalPath(*profile));
            if (session->State().BatchStop || made != expectedCalls) {
                run.SkipWithError(("the batch made " + std::to_string(made) + " driver calls, the direct run " +
                                   std::to_string(expectedCalls))
                                      .c_str());
                break;
            }
            run.ResumeTiming();
        }
    } catch (const std::exception& e) {
        run.SkipWithError(e.what());
    }
    session.reset();
    run.counters["lines"] = static_cast<double>(BatchLines);
    run.counters["driver_calls"] = static_cast<double>(expectedCalls);
}
BENCHMARK(BM_Batch1000Lines_Talven)->Unit(benchmark::kMillisecond)->UseRealTime();

// TALVEN's own part of the batch: the same batch over the in-process recording driver.
void BM_Batch1000Lines_RecordingDriver(benchmark::State& run)
{
    const Profile profile;
    std::optional<testing::RecordingFactory> drivers;
    std::optional<InstantSession> session;
    for (auto _ : run) {
        run.PauseTiming();
        session.reset();
        drivers.emplace();
        session.emplace(*drivers);
        CreateFlagFile(BatchExchange());
        run.ResumeTiming();

        RunBatch(*session);
    }
    run.counters["lines"] = static_cast<double>(BatchLines);
    run.counters["driver_calls"] = drivers ? static_cast<double>(drivers->script->calls.size()) : 0;
}
BENCHMARK(BM_Batch1000Lines_RecordingDriver)->Unit(benchmark::kMillisecond);

void BM_Batch1000Lines_DirectCalls(benchmark::State& run)
{
    const std::vector<testing::RecordedCall>& calls = BatchCalls();
    std::optional<DirectDriverLibrary> library;
    std::optional<Profile> profile;
    try {
        for (auto _ : run) {
            run.PauseTiming();
            library.reset(); // as in the batch above, releasing the last run's library is not timed
            profile.reset();
            profile.emplace();
            run.ResumeTiming();

            library.emplace(VirtualPrinterLibrary());
            talven_object* object = library->Create();
            const int failed = library->Replay(object, calls);

            run.PauseTiming();
            library->Release(object);
            if (failed != 0) {
                run.SkipWithError((std::to_string(failed) + " direct calls failed").c_str());
                break;
            }
            run.ResumeTiming();
        }
    } catch (const std::exception& e) {
        run.SkipWithError(e.what());
    }
    library.reset();
    run.counters["lines"] = static_cast<double>(BatchLines);
    run.counters["driver_calls"] = static_cast<double>(calls.size());
}
BENCHMARK(BM_Batch1000Lines_DirectCalls)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

} // namespace talven::bench

// Command files near the size limit run line by line: beyond the file it holds, the memory a batch
// needs follows its longest line, not the number of lines.
#include "exchange/command_file.h"
#include "exchange/interpreter.h"
#include "exchange/poller.h"
#include "tests/exchange/exchange_test_support.h"
#include "tests/reliability/core_support.h"

#include <fstream>

namespace talven::testing {
namespace {

struct LargeFile {
    const char* name;
    std::size_t nameBytes; // length of each sale's article name, in bytes of the command file
    long boundKb;          // how far the batch may raise the resident memory beyond the size of its file:
                           // keeping every line would take at least 15 MiB more; the sanitizers' own
                           // bookkeeping takes a few MiB
};

constexpr std::string_view ZeroReceipt = "N;1\r\n";

std::string SaleLine(const LargeFile& shape)
{
    const std::string name(shape.nameBytes, '\xE6'); // "ж" in Windows-1251, two bytes once decoded
    return "S;1;" + name + ";1;1.00;pc;1;1;4601234567890\r\n";
}

// As many sales as fit below the size limit of a command file.
long SaleLines(const LargeFile& shape)
{
    return static_cast<long>((MaxCommandFileBytes - ZeroReceipt.size()) / SaleLine(shape).size());
}

void PrintTo(const LargeFile& c, std::ostream* out) { *out << c.name; }

class LargeInputTest : public ExchangeTest, public ::testing::WithParamInterface<LargeFile> {};

// A zero receipt claims the batch, then the sales follow with the FlagFile gone: each one is a single
// FullProd, so the file is read and split in full while the printer costs nothing.
std::string WriteLargeFile(const std::string& path, const LargeFile& shape)
{
    std::ofstream file(path, std::ios::binary);
    file << ZeroReceipt;
    const std::string sale = SaleLine(shape);
    std::string chunk;
    for (long i = 0; i < SaleLines(shape); ++i) {
        chunk += sale;
        if (chunk.size() > (1u << 20)) {
            file << chunk;
            chunk.clear();
        }
    }
    file << chunk;
    return path;
}

TEST_P(LargeInputTest, RunsLineByLineInBoundedMemory)
{
    const LargeFile& shape = GetParam();
    const std::string commandFile = WriteLargeFile(PathOf(CommandFileName), shape);
    Write(FlagFileName, "");
    const std::uintmax_t fileBytes = std::filesystem::file_size(commandFile);
    ASSERT_LE(fileBytes, MaxCommandFileBytes);
    ASSERT_GT(fileBytes, MaxCommandFileBytes - SaleLine(shape).size());
    const auto fileKb = static_cast<long>(fileBytes / 1024);

    ProgramState state;
    auto driver = std::make_shared<CountingDriver>();
    FoundPrinter printer(state, driver);
    const RegionalSettings regional = RegionalSettings::Russian();
    long lines = 0;
    const long growthKb = PeakGrowthKb([&] {
        PollExchangeFolder(state, Folder(), [&](const std::string& line) {
            ++lines;
            ExecuteCommandLine(state, printer, regional, line);
        });
    });

    EXPECT_EQ(lines, 1 + SaleLines(shape));
    EXPECT_EQ(driver->counts["FullProd"], SaleLines(shape));
    EXPECT_EQ(printer.detections, 1);
    EXPECT_FALSE(IsRegularFile(PathOf(FlagFileName)));
    EXPECT_LT(growthKb, fileKb + shape.boundKb) << "the command file holds " << fileKb << " kB";
    std::filesystem::remove(commandFile);
}

// The other fields of a sale take 32 bytes, so the second file's lines are one byte below the limit.
INSTANTIATE_TEST_SUITE_P(Files, LargeInputTest,
                         ::testing::Values(LargeFile{"AlmostHalfAMillionShortLines", 1, 8 * 1024},
                                           LargeFile{"LinesJustUnderTheLineLimit", MaxCommandLineBytes - 33, 8 * 1024}),
                         [](const ::testing::TestParamInfo<LargeFile>& file) { return std::string(file.param.name); });

} // namespace
} // namespace talven::testing

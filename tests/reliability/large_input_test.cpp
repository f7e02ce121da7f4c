// Very large command files run line by line: the memory a batch needs follows its longest line, not
// the size of the file.
#include "exchange/interpreter.h"
#include "exchange/poller.h"
#include "tests/exchange/exchange_test_support.h"
#include "tests/reliability/core_support.h"

#include <fstream>

namespace talven::testing {
namespace {

struct LargeFile {
    const char* name;
    long saleLines;
    std::size_t nameBytes; // length of each sale's article name, in bytes of the command file
    long boundKb;          // how far the batch may raise the resident memory
};

void PrintTo(const LargeFile& c, std::ostream* out) { *out << c.name; }

class LargeInputTest : public ExchangeTest, public ::testing::WithParamInterface<LargeFile> {};

// A zero receipt claims the batch, then the sales follow with the FlagFile gone: each one is a single
// FullProd, so the file is read and split in full while the printer costs nothing.
std::string WriteLargeFile(const std::string& path, const LargeFile& shape)
{
    std::ofstream file(path, std::ios::binary);
    file << "N;1\r\n";
    const std::string name(shape.nameBytes, '\xE6'); // "ж" in Windows-1251, two bytes once decoded
    const std::string sale = "S;1;" + name + ";1;1.00;pc;1;1;4601234567890\r\n";
    std::string chunk;
    for (long i = 0; i < shape.saleLines; ++i) {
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
    const auto fileKb = static_cast<long>(std::filesystem::file_size(commandFile) / 1024);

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

    EXPECT_EQ(lines, 1 + shape.saleLines);
    EXPECT_EQ(driver->counts["FullProd"], shape.saleLines);
    EXPECT_EQ(printer.detections, 1);
    EXPECT_FALSE(IsRegularFile(PathOf(FlagFileName)));
    EXPECT_LT(growthKb, shape.boundKb) << "the command file holds " << fileKb << " kB";
    std::filesystem::remove(commandFile);
}

INSTANTIATE_TEST_SUITE_P(Files, LargeInputTest,
                         ::testing::Values(LargeFile{"AMillionLines", 1'000'000, 5, 8 * 1024},
                                           LargeFile{"ALineOf10MB", 1, 10u << 20, 128 * 1024}),
                         [](const ::testing::TestParamInfo<LargeFile>& file) { return std::string(file.param.name); });

} // namespace
} // namespace talven::testing

// The printer's own files that are no files: a FIFO in the place of its roll, journal, state (or the
// state's log) or settings. The printer never waits on one, as TALVEN would wait with it: the call fails at
// once naming the file (the journal, which never fails a call, is left unwritten), and nothing
// reaches a FIFO. The test holds each FIFO's reading end, so that a printer that did open it for
// writing would not wait either, and would be seen writing.
#include "tests/emulator/printer_harness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talven::emulator::testing {
namespace {

using ::testing::HasSubstr;

struct PlantedFile {
    const char* name;
    const char* file; // under the printer's folder, or "emulator.ini" in the settings' folder
    const char* failure; // what the failing call's description says after the path; "" when the call works
};

void PrintTo(const PlantedFile& c, std::ostream* out) { *out << c.name; }

class PrinterFilesTest : public ::testing::TestWithParam<PlantedFile> {
protected:
    void SetUp() override
    {
        const std::string file = GetParam().file;
        path = file == "emulator.ini" ? profile.Root() / "config/talven/emulator.ini" : profile.DataFolder() / file;
        std::filesystem::create_directories(path.parent_path());
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
    }
    void TearDown() override
    {
        if (reader >= 0)
            ::close(reader);
    }

    // What a FIFO in the file's place was given: nothing, if the printer kept away from it.
    std::string WrittenToTheFifo() const
    {
        char chunk[256];
        std::string bytes;
        for (ssize_t got; reader >= 0 && (got = ::read(reader, chunk, sizeof chunk)) > 0;)
            bytes.append(chunk, static_cast<std::size_t>(got));
        return bytes;
    }

    Profile profile;
    std::filesystem::path path;
    int reader = -1;
};

// The shift's opening is printed: every file is touched.
TEST_P(PrinterFilesTest, IsRefusedAtOnceNamingIt)
{
    DriverLibrary library;
    Printer printer(library);
    printer.Method("FindFP", {1});
    printer.Method("InitFP", {"1", "0"});
    const Reply opened = printer.Proc("SmenBegin");
    const std::string failure = GetParam().failure;
    if (failure.empty()) {
        EXPECT_EQ(opened.status, TALVEN_OK) << opened.description;
    } else {
        EXPECT_NE(opened.status, TALVEN_OK);
        EXPECT_THAT(opened.description, HasSubstr(Utf8(path) + ": " + failure));
    }
    EXPECT_EQ(WrittenToTheFifo(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, PrinterFilesTest,
    ::testing::Values(PlantedFile{"RollAFifo", "roll.txt", "это не обычный файл"},
                      PlantedFile{"JournalAFifo", "journal.jsonl", ""},
                      PlantedFile{"StateAFifo", "state.sqlite", "это не обычный файл"},
                      PlantedFile{"StateLogAFifo", "state.sqlite-wal", "это не обычный файл"},
                      PlantedFile{"SettingsAFifo", "emulator.ini", "это не обычный файл"}),
    [](const ::testing::TestParamInfo<PlantedFile>& c) { return std::string(c.param.name); });

} // namespace
} // namespace talven::emulator::testing

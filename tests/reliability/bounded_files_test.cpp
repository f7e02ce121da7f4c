// Files that TALVEN and its virtual printer read are refused above a limit, by their size, without
// being read whole: a sparse file of gigabytes costs nothing and says why.
#include "emulator/ini_file.h"
#include "emulator/state_store.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace talven {
namespace {

// Turns the outcome into text, so that success and refusal are compared alike. Something not
// derived from std::exception passes through and fails the test.
std::string FailureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

class BoundedFiles : public ::testing::Test {
protected:
    // The start is written and the stream closed before truncate sets the length, which adds zero
    // bytes or cuts a longer start.
    std::string Sized(const std::string& name, std::uint64_t size, const std::string& start = "") const
    {
        const std::string path = folder.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << start;
        EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
        return path;
    }

    testing::TempFolder folder{"talven-bounded"};
};

TEST_F(BoundedFiles, PrinterSettingsAboveTheLimitAreRefused)
{
    // Newlines fill the file so that no zero bytes get into the settings. The section line has 10
    // characters and replaces 10, so the length stays exactly at the limit, which is still
    // accepted.
    std::string blankLines(emulator::IniFile::MaxBytes, '\n');
    blankLines.replace(0, 10, "[Printer]\n");
    const std::string atLimit = Sized("at-limit.ini", emulator::IniFile::MaxBytes, blankLines);
    EXPECT_EQ(FailureOf([&] { emulator::IniFile::Load(atLimit); }), "(no error)");
    const std::string huge = Sized("emulator.ini", 2ULL * 1024 * 1024 * 1024, "[Printer]\n");
    EXPECT_EQ(FailureOf([&] { emulator::IniFile::Load(huge); }),
              "не удалось прочитать " + huge + ": файл больше предела в 1 МиБ (1048576 байт)");
}

TEST_F(BoundedFiles, PrinterSettingsThatAreAFifoAreRefusedAtOnce)
{
    // A plain open of a FIFO for reading waits for a writer, and none comes here, so a loader that
    // did that would hang.
    const std::string path = folder.Path() + "/emulator.ini";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(FailureOf([&] { emulator::IniFile::Load(path); }), "не удалось прочитать " + path + ": это не обычный файл");
}

TEST_F(BoundedFiles, PrinterStateAboveTheLimitIsRefused)
{
    // One byte too many, 67108865 in all, and zero throughout: the message must name the size, not
    // the content.
    const std::string path = Sized("state.sqlite", emulator::StateStore::MaxStateBytes + 1);
    EXPECT_EQ(FailureOf([&] { emulator::StateStore store(path); }),
              path + ": файл состояния больше предела в 64 МиБ (67108864 байт)");
}

} // namespace
} // namespace talven

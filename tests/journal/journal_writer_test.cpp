// The virtual printer's journal, kept open between calls: every line intact, in order, after many
// calls and once the printer is gone, and a journal deleted meanwhile started again.

#include "emulator/journal_writer.h"
#include "emulator/virtual_printer.h"
#include "tests/emulator/printer_harness.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace talven::emulator::testing {
namespace {

using Json = nlohmann::json;

// Each line one whole call, numbered by its first argument as the calls were made.
void ExpectCalls(const std::vector<std::string>& lines, int first, int count)
{
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const Json entry = Json::parse(lines[static_cast<std::size_t>(i)], nullptr, false);
        ASSERT_TRUE(entry.is_object()) << lines[static_cast<std::size_t>(i)];
        EXPECT_EQ(entry["operation"], "FindFP");
        EXPECT_EQ(entry["args"][0], first + i);
    }
}

// How many of this process's descriptors are open on the file.
int OpenDescriptors(const std::filesystem::path& file)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code unreadable;
        count += std::filesystem::read_symlink(entry.path(), unreadable) == file ? 1 : 0;
    }
    return count;
}

class JournalWriterTest : public ::testing::Test {
protected:
    std::filesystem::path Journal() const { return profile.DataFolder() / "journal.jsonl"; }

    // A call as the library journals it, without running it.
    void Write(JournalWriter& journal, int number)
    {
        const std::vector<CallArgument> args{{TALVEN_ARG_NUMBER, number, "", std::nullopt}};
        journal.Write(*printer, "FindFP", TALVEN_CALL_METHOD, args, CallOutcome{});
    }

    Profile profile;
    std::unique_ptr<VirtualPrinter> printer = std::make_unique<VirtualPrinter>();
};

TEST_F(JournalWriterTest, ManyCallsAreAllThereOnceTheWriterIsGone)
{
    {
        JournalWriter journal(printer->Settings().journalPath);
        for (int i = 0; i < 2000; ++i)
            Write(journal, i);
        ExpectCalls(profile.JournalLines(), 0, 2000); // each line is out as soon as it is written
        EXPECT_EQ(OpenDescriptors(Journal()), 1);
    }
    ExpectCalls(profile.JournalLines(), 0, 2000);
    EXPECT_EQ(OpenDescriptors(Journal()), 0);
}

TEST_F(JournalWriterTest, DeletedJournalIsStartedAgain)
{
    JournalWriter journal(printer->Settings().journalPath);
    Write(journal, 1);
    std::filesystem::remove(Journal());
    Write(journal, 2);
    Write(journal, 3);
    ExpectCalls(profile.JournalLines(), 2, 2);
}

TEST_F(JournalWriterTest, JournalThatCannotBeOpenedFailsNoCall)
{
    std::filesystem::create_directories(Journal()); // a folder where the file should be
    JournalWriter journal(printer->Settings().journalPath);
    Write(journal, 1);
    std::filesystem::remove(Journal());
    Write(journal, 2);
    ExpectCalls(profile.JournalLines(), 2, 1);
}

// Through the library, as TALVEN calls it: the object's calls, then the object released.
TEST(DriverJournalTest, EveryCallIsJournaledOnceTheObjectIsReleased)
{
    Profile profile;
    DriverLibrary library;
    {
        Printer printer(library);
        for (int i = 0; i < 500; ++i)
            printer.Method("FindFP", {i});
    }
    ExpectCalls(profile.JournalLines(), 0, 500);
}

} // namespace
} // namespace talven::emulator::testing

// The order of a claim, seen through the test program's own unlink standing in front of the C
// library's: the journal holds the claim before the FlagFile is deleted, the last batch's result goes
// only after it, and a claim that lost its FlagFile to another program is taken back from the journal.
#include "batch/batch_history.h"
#include "batch/batch_journal.h"
#include "tests/batch/batch_test_support.h"

#include <gmock/gmock.h>

#include <dlfcn.h>

#include <cerrno>
#include <filesystem>

namespace {

using RealUnlink = int (*)(const char*);

// What unlink does in this program besides the real deletion: the only state the tests share.
std::function<int(const std::string& path, RealUnlink real)>& UnlinkHook()
{
    static std::function<int(const std::string&, RealUnlink)> hook;
    return hook;
}

} // namespace

extern "C" int unlink(const char* path)
{
    static const auto real = reinterpret_cast<RealUnlink>(::dlsym(RTLD_NEXT, "unlink"));
    return UnlinkHook() ? UnlinkHook()(path, real) : real(path);
}

namespace talven::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class ClaimOrder : public BatchTest {
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        options.journalPath = Root() + "/data/talven/batch-journal";
        options.historyPath = Root() + "/data/talven/history.log";
        options.writeResultFile = true;
    }
    void TearDown() override { UnlinkHook() = nullptr; }

    // The names unlink was asked to delete in the exchange folder, in order.
    std::vector<std::string> deleted;
};

const std::string PreviousResult = "[Batch]\r\nStatus=printed\r\n";

// A refused file is claimed as a batch is: its claim is in the journal, flushed, when its FlagFile goes.
TEST_F(ClaimOrder, ARefusedFileIsJournalledBeforeItsFlagFileGoesAndItsLastResultAfter)
{
    Drop("ID;order-1\r\nX;1\r\nI;1;x\r\n");
    Write(ResultFileName, PreviousResult);
    std::optional<JournalledBatch> journalled;
    bool resultThere = false;
    UnlinkHook() = [&](const std::string& path, RealUnlink real) {
        const std::filesystem::path name = std::filesystem::path(path).filename();
        if (std::filesystem::path(path).parent_path() == Folder())
            deleted.push_back(name.string());
        if (name == FlagFileName) {
            journalled = ReadBatchJournal(options.journalPath);
            resultThere = IsRegularFile(PathOf(ResultFileName));
        }
        return real(path.c_str());
    };
    EXPECT_EQ(PollError(), "'x' is not a valid floating point value");
    EXPECT_THAT(deleted, ElementsAre(FlagFileName, ResultFileName));
    ASSERT_TRUE(journalled);
    EXPECT_FALSE(journalled->ended);
    EXPECT_EQ(journalled->record.id, "order-1");
    EXPECT_EQ(journalled->record.line, 3u);
    EXPECT_TRUE(resultThere);
    EXPECT_THAT(ReadAll(PathOf(ResultFileName)), HasSubstr("Status=failed\r\nLine=3\r\n"));
    EXPECT_THAT(DriverCalls(), IsEmpty());
}

// Another program deletes the FlagFile between this TALVEN's look at it and its deletion.
TEST_F(ClaimOrder, AFlagFileTakenAtTheLastMomentLeavesNoClaimInTheJournal)
{
    Drop("X;1\r\n");
    Write(ResultFileName, PreviousResult);
    UnlinkHook() = [&](const std::string& path, RealUnlink real) {
        if (std::filesystem::path(path).filename() != FlagFileName)
            return real(path.c_str());
        deleted.push_back(FlagFileName);
        real(path.c_str()); // the other program's deletion, just before this one's
        errno = ENOENT;
        return -1;
    };
    EXPECT_THAT(PollError(), HasSubstr("Пакет взяла другая программа"));
    EXPECT_THAT(deleted, ElementsAre(FlagFileName));
    EXPECT_FALSE(ReadBatchJournal(options.journalPath)) << "the next start must not answer it as interrupted";
    EXPECT_THAT(ReadHistory(options.historyPath), IsEmpty());
    EXPECT_EQ(ReadAll(PathOf(ResultFileName)), PreviousResult);
    EXPECT_THAT(DriverCalls(), IsEmpty());
}

} // namespace
} // namespace talven::testing

#include "exchange/poller.h"

#include "exchange/interpreter.h"
#include "tests/exchange/exchange_test_support.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <unistd.h>

namespace talven {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing::ErrorOf;
using testing::ExchangeTest;
using testing::RecordingFactory;
using testing::UndeletableFolder;

// Whether a writer could take a write lock on the file now, i.e. no reader holds it open.
bool WriterCanLock(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool locked = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
    if (fd >= 0)
        ::close(fd);
    return locked;
}

class Poller : public ExchangeTest {
protected:
    void CreateDriver() { state.PrinterDriver = AutomationObject(factory.Create("VELDRIX.TALVEN")); }
    void Poll(const std::string& folder) { PollExchangeFolder(state, folder, execute); }
    void Poll() { Poll(Folder()); }
    std::vector<std::string> DriverCalls() const { return factory.script->Names(); }

    ProgramState state;
    RecordingFactory factory;
    std::vector<std::string> lines;
    std::function<void(const std::string&)> execute = [this](const std::string& line) { lines.push_back(line); };
};

TEST_F(Poller, WithoutFlagFileNothingHappens)
{
    Write("Check.inp", "X;1\n");
    CreateDriver();
    state.BatchStop = true;
    Poll();
    EXPECT_EQ(state.FlagFilePath, Folder() + "/beg-prn.fl");
    EXPECT_EQ(state.CommandFilePath, Folder() + "/Check.inp");
    EXPECT_THAT(lines, IsEmpty());
    EXPECT_THAT(DriverCalls(), IsEmpty());
    EXPECT_TRUE(state.BatchStop);
}

TEST_F(Poller, DirectoryNamedLikeFlagFileAnnouncesNothing)
{
    std::filesystem::create_directory(PathOf("beg-prn.fl"));
    Write("Check.inp", "X;1\n");
    CreateDriver();
    state.BatchStop = true;
    Poll();
    EXPECT_THAT(lines, IsEmpty());
    EXPECT_THAT(DriverCalls(), IsEmpty());
    EXPECT_TRUE(state.BatchStop);
}

TEST_F(Poller, FlagFileWithoutCommandFileIsWaitedOn)
{
    Write("beg-prn.fl", "");
    CreateDriver();
    state.BatchStop = true;
    Poll();
    Poll();
    EXPECT_THAT(lines, IsEmpty());
    EXPECT_THAT(DriverCalls(), IsEmpty());
    EXPECT_FALSE(state.BatchStop);
    EXPECT_TRUE(std::filesystem::exists(state.FlagFilePath));

    Write("Check.inp", "X;1\n");
    Poll();
    EXPECT_THAT(lines, ElementsAre("X;1"));
}

TEST_F(Poller, EmptyCommandFileIsABatchReadAgainEachPoll)
{
    Write("beg-prn.fl", "");
    Write("Check.inp", "");
    Poll(); // no driver yet: nothing to close
    CreateDriver();
    Poll();
    Poll();
    EXPECT_THAT(lines, IsEmpty());
    EXPECT_THAT(DriverCalls(), ElementsAre("CloseFP", "CloseFP"));
}

TEST_F(Poller, LinesRunInFileOrderThenTheSessionCloses)
{
    Write("beg-prn.fl", "");
    Write("Check.inp", "S;1\r\nD;1\r\nT;1\r\n");
    CreateDriver();
    Poll();
    EXPECT_THAT(lines, ElementsAre("S;1", "D;1", "T;1"));
    EXPECT_THAT(DriverCalls(), ElementsAre("CloseFP"));
    EXPECT_FALSE(state.BatchRunning);
}

TEST_F(Poller, LineThatSetsBatchStopEndsTheBatch)
{
    Write("beg-prn.fl", "");
    const std::string path = Write("Check.inp", "1\n2\n3\n4\n5\n");
    CreateDriver();
    execute = [this](const std::string& line) {
        lines.push_back(line);
        state.BatchStop = line == "3";
    };
    Poll();
    EXPECT_THAT(lines, ElementsAre("1", "2", "3"));
    EXPECT_THAT(DriverCalls(), ElementsAre("CloseFP"));
    EXPECT_TRUE(WriterCanLock(path));
}

TEST_F(Poller, ErrorAfterFlagFileDeletedEndsTheBatchForGood)
{
    Write("beg-prn.fl", "");
    const std::string path = Write("Check.inp", "1\n2\n3\n");
    CreateDriver();
    execute = [this](const std::string& line) {
        lines.push_back(line);
        if (line == "1")
            DeleteFlagFile(state);
        if (line == "2")
            throw Error("broken line");
    };
    EXPECT_EQ(ErrorOf([&] { Poll(); }), "broken line");
    EXPECT_THAT(lines, ElementsAre("1", "2"));
    EXPECT_THAT(DriverCalls(), IsEmpty()); // the session stays as the failing line left it
    EXPECT_TRUE(WriterCanLock(path));
    EXPECT_FALSE(state.BatchRunning);

    Poll();
    EXPECT_THAT(lines, ElementsAre("1", "2"));
}

TEST_F(Poller, PollDuringABatchReturnsAtOnce)
{
    Write("beg-prn.fl", "");
    Write("Check.inp", "1\n2\n");
    const std::string other = Folder() + "/other";
    std::filesystem::create_directory(other);
    std::ofstream(other + "/beg-prn.fl") << "";
    std::ofstream(other + "/Check.inp") << "other\n";
    CreateDriver();
    bool stopAfterNested = false;
    execute = [&](const std::string& line) {
        lines.push_back(line);
        if (line != "1")
            return;
        DeleteFlagFile(state);
        Write("beg-prn.fl", ""); // the writer announces again while the batch still runs
        state.BatchStop = true;
        Poll();
        Poll(other);
        stopAfterNested = state.BatchStop;
        state.BatchStop = false;
    };
    Poll();
    EXPECT_THAT(lines, ElementsAre("1", "2"));
    EXPECT_TRUE(stopAfterNested);
    EXPECT_EQ(state.FlagFilePath, Folder() + "/beg-prn.fl");
    EXPECT_THAT(DriverCalls(), ElementsAre("CloseFP"));
    EXPECT_TRUE(std::filesystem::exists(other + "/beg-prn.fl"));

    // The announcement made during the batch starts the next one.
    execute = [this](const std::string& line) { lines.push_back(line); };
    Poll();
    EXPECT_THAT(lines, ElementsAre("1", "2", "1", "2"));
}

TEST_F(Poller, CommandFileHeldByWriterFailsUntilReleased)
{
    Write("beg-prn.fl", "");
    const std::string path = Write("Check.inp", "X;1\n");
    CreateDriver();
    const int writer = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(writer, F_OFD_SETLK, &lock), 0);

    EXPECT_EQ(ErrorOf([&] { Poll(); }), "Cannot open file \"" + path + "\". Resource temporarily unavailable");
    EXPECT_THAT(DriverCalls(), IsEmpty());
    EXPECT_FALSE(state.BatchRunning);
    EXPECT_TRUE(std::filesystem::exists(state.FlagFilePath));

    ::close(writer);
    Poll();
    EXPECT_THAT(lines, ElementsAre("X;1"));
}

TEST_F(Poller, FolderTextIsUsedAsWritten)
{
    Write("beg-prn.fl", "");
    Write("Check.inp", "X;1\n");
    Poll(Folder() + "/");
    EXPECT_EQ(state.FlagFilePath, Folder() + "//beg-prn.fl");
    EXPECT_THAT(lines, ElementsAre("X;1"));
}

// The writer's receipt in Windows-1251, through the real interpreter: one receipt opened by the
// first sale, the later sale, the discount and the payment, then the end of the batch.
TEST_F(Poller, SalesReceiptBatch)
{
    Write("beg-prn.fl", "");
    Write("Check.inp", "S;1;\xd5\xeb\xe5\xe1;1;2;3;4;5;\xd0\xe6\xe0\xed\xee\xe9\r\n"
                       "S;1;a;b;c;d;e;f;g\r\n"
                       "D;1;10;0\r\n"
                       "T;1;100;1\r\n");
    testing::FakeSession session(state, factory);
    execute = [&](const std::string& line) {
        ExecuteCommandLine(state, session, RegionalSettings::Russian(), line);
    };
    Poll();
    EXPECT_THAT(testing::Rendered(*factory.script),
                ElementsAreArray({"DetectPrinter", "OpenSalesSession", "ExecProcFP 'SmenBegin' 0 '' &''", "IdLastErr",
                                  "ExecProcFP 'BegChk' 0 '' &''", "FullProd 'Ржаной' '1' '2' '5' '4' '3' 'Хлеб'",
                                  "FullProd 'g' 'b' 'c' 'f' 'e' 'd' 'a'", "NacSkd '10' '0' 0", "Oplata '100' '1'",
                                  "ExecProcFP 'EndChk' 0 '' &''", "IdLastErr", "CloseFP", "CloseFP"}));
    EXPECT_FALSE(std::filesystem::exists(state.FlagFilePath));
}

// The journal's side of a claim: whether the FlagFile was still there when the claim was recorded.
class NotedClaims : public BatchEvents {
public:
    explicit NotedClaims(const ProgramState& state) : state_(state) {}
    void Claiming() override { flagFileThere.push_back(IsRegularFile(state_.FlagFilePath)); }
    void DocumentOpening() override {}
    void DocumentOpened() override {}
    void DocumentClosing() override {}
    void DocumentClosed() override {}
    void DocumentNotClosed() override {}

    std::vector<bool> flagFileThere;

private:
    const ProgramState& state_;
};

class FlagFileDeletion : public ExchangeTest {
protected:
    void SetUp() override
    {
        ExchangeTest::SetUp();
        state.FlagFilePath = PathOf("beg-prn.fl");
        state.CommandFilePath = PathOf("Check.inp");
    }

    // As the poll leaves things for the running batch's lines: the two files as the batch found them.
    void RunningABatch()
    {
        Write("Check.inp", "X;1\n");
        state.BatchRunning = true;
        state.Events = &claims;
        state.Announcement = BatchFiles{IdentifyFile(state.FlagFilePath), IdentifyFile(state.CommandFilePath)};
    }

    ProgramState state;
    NotedClaims claims{state};
};

TEST_F(FlagFileDeletion, DeletedOnceThenGone)
{
    Write("beg-prn.fl", "");
    EXPECT_TRUE(DeleteFlagFile(state));
    EXPECT_FALSE(std::filesystem::exists(state.FlagFilePath));
    EXPECT_FALSE(DeleteFlagFile(state));
}

TEST_F(FlagFileDeletion, DirectoryOfThatNameIsNoFlagFile)
{
    std::filesystem::create_directory(state.FlagFilePath);
    EXPECT_FALSE(DeleteFlagFile(state));
}

// The three outcomes of a batch's claim: the batch is this TALVEN's, another program's, or no one's yet.
TEST_F(FlagFileDeletion, InABatchTheDeletionIsTheClaimJournalledFirst)
{
    Write("beg-prn.fl", "");
    RunningABatch();
    EXPECT_TRUE(DeleteFlagFile(state));
    EXPECT_TRUE(state.FlagFileClaimed);
    EXPECT_THAT(claims.flagFileThere, ElementsAre(true));
    EXPECT_FALSE(std::filesystem::exists(state.FlagFilePath));
}

TEST_F(FlagFileDeletion, InABatchOneAlreadyGoneWasClaimedByAnother)
{
    Write("beg-prn.fl", "");
    RunningABatch();
    std::filesystem::remove(state.FlagFilePath);
    EXPECT_THROW(DeleteFlagFile(state), ClaimedByAnother);
    EXPECT_FALSE(state.FlagFileClaimed);
    EXPECT_THAT(claims.flagFileThere, IsEmpty()) << "nothing journalled";
}

TEST_F(FlagFileDeletion, FlagFileThatStaysIsAnErrorAndNoClaim)
{
    Write("beg-prn.fl", "");
    RunningABatch();
    const UndeletableFolder guard(Folder());
    if (!guard.Active())
        GTEST_SKIP() << testing::NoUndeletableFolder;
    EXPECT_THROW(DeleteFlagFile(state), FlagFileNotDeleted);
    EXPECT_EQ(ErrorOf([&] { DeleteFlagFile(state); }), "Не удалось удалить файл " + state.FlagFilePath);
    EXPECT_FALSE(state.FlagFileClaimed);
    EXPECT_TRUE(std::filesystem::exists(state.FlagFilePath));
}

// The writer's next announcement in the batch's place is not this batch's to claim.
TEST_F(FlagFileDeletion, InABatchAnotherFlagFileIsLeftForItsOwnBatch)
{
    Write("beg-prn.fl", "");
    RunningABatch();
    Write("beg-prn.new", "");
    std::filesystem::rename(PathOf("beg-prn.new"), state.FlagFilePath);
    EXPECT_THROW(DeleteFlagFile(state), AnnouncementChanged);
    EXPECT_FALSE(state.FlagFileClaimed);
    EXPECT_THAT(claims.flagFileThere, IsEmpty());
    EXPECT_TRUE(std::filesystem::exists(state.FlagFilePath));
}

TEST_F(FlagFileDeletion, OutsideABatchOneThatStaysIsAnError)
{
    Write("beg-prn.fl", "");
    const UndeletableFolder guard(Folder());
    if (!guard.Active())
        GTEST_SKIP() << testing::NoUndeletableFolder;
    EXPECT_EQ(ErrorOf([&] { DeleteFlagFile(state); }), "Не удалось удалить файл " + state.FlagFilePath);
    EXPECT_TRUE(std::filesystem::exists(state.FlagFilePath));
}

} // namespace
} // namespace talven

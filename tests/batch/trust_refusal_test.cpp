// Exchange files the trust check refuses are no batch of the writer's: nothing in the folder is
// touched, the refusal is told once for the files as they stand, and they are looked at again at every
// tick, so that the writer's own "ln tmp beg-prn.fl; rm tmp" runs once its second name is gone.
#include "batch/batch_history.h"
#include "tests/batch/batch_test_support.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>

#include <unistd.h>

namespace talven::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::SizeIs;

const std::string WritersResult = "[Batch]\r\nStatus=printed\r\nId=the-writers-last\r\n";

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class TrustRefusal : public BatchTest {
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        options.historyPath = Root() + "/data/talven/history.log";
        options.writeResultFile = true;
        options.reportToStandardError = true;
    }

    // The poll's error, and what it wrote to standard error besides.
    std::pair<std::string, std::string> PollTelling()
    {
        ::testing::internal::CaptureStderr();
        const std::string error = PollError();
        return {error, ::testing::internal::GetCapturedStderr()};
    }

    std::vector<std::string> History() const { return ReadHistory(options.historyPath); }

    // A second name of the FlagFile, as another account with the right to write the folder leaves one.
    void PlantSecondName(const std::string& name) const
    {
        ASSERT_EQ(::link(PathOf(FlagFileName).c_str(), (Root() + "/" + name).c_str()), 0);
    }
};

struct RefusedCase {
    const char* name;
    const char* file;  // the file refused
    void (*plant)(const std::string& folder, const std::string& root);
    const char* refusal; // part of the message
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedFiles : public TrustRefusal, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFiles, TouchNothingInTheFolderAndAreToldOnce)
{
    const RefusedCase& c = GetParam();
    Drop("X;1\r\n");
    Write(ResultFileName, WritersResult);
    c.plant(Folder(), Root());

    const auto [error, told] = PollTelling();
    EXPECT_THAT(error, HasSubstr("Файл " + PathOf(c.file) + " " + c.refusal));
    EXPECT_EQ(Count(told, "talven: batch "), 1u) << told;
    EXPECT_EQ(ReadAll(PathOf(ResultFileName)), WritersResult) << "neither removed nor written";
    EXPECT_THAT(History(), ElementsAre(MatchesRegex(".*\tfailed\t1\t0\t0\t\t.*")));

    for (int tick = 0; tick < 12; ++tick) { // past the 10th repeat, which a batch's repeats are told at
        const auto [again, toldAgain] = PollTelling();
        EXPECT_EQ(again, "");
        EXPECT_EQ(Count(toldAgain, "talven: batch "), 0u) << toldAgain;
    }
    EXPECT_THAT(History(), SizeIs(1));
    EXPECT_EQ(ReadAll(PathOf(ResultFileName)), WritersResult);
    EXPECT_TRUE(IsRegularFile(PathOf(FlagFileName)));
    EXPECT_THAT(ran, IsEmpty());
    EXPECT_THAT(DriverCalls(), IsEmpty());
}

void FlagFileWithASecondName(const std::string& folder, const std::string& root)
{
    ASSERT_EQ(::link((folder + "/" + FlagFileName).c_str(), (root + "/planted").c_str()), 0);
}

void CommandFileWithASecondName(const std::string& folder, const std::string& root)
{
    ASSERT_EQ(::link((folder + "/" + CommandFileName).c_str(), (root + "/planted").c_str()), 0);
}

void CommandFileALink(const std::string& folder, const std::string& root)
{
    const std::string target = root + "/elsewhere.inp";
    ASSERT_EQ(::rename((folder + "/" + CommandFileName).c_str(), target.c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), (folder + "/" + CommandFileName).c_str()), 0);
}

void FlagFileALink(const std::string& folder, const std::string& root)
{
    const std::string target = root + "/elsewhere.fl";
    ASSERT_EQ(::rename((folder + "/" + FlagFileName).c_str(), target.c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), (folder + "/" + FlagFileName).c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Plants, RefusedFiles,
    ::testing::Values(RefusedCase{"FlagFileWithASecondName", FlagFileName, FlagFileWithASecondName, "имеет ещё одно имя"},
                      RefusedCase{"CommandFileWithASecondName", CommandFileName, CommandFileWithASecondName,
                                  "имеет ещё одно имя"},
                      RefusedCase{"CommandFileALink", CommandFileName, CommandFileALink, "является символической ссылкой"},
                      RefusedCase{"FlagFileALink", FlagFileName, FlagFileALink, "является символической ссылкой"}),
    [](const ::testing::TestParamInfo<RefusedCase>& c) { return std::string(c.param.name); });

// The writer makes its FlagFile under another name and links it in; refused while both names stand,
// it runs once the first name is gone.
TEST_F(TrustRefusal, AFlagFileLinkedInRunsOnceItsFirstNameIsGone)
{
    Write(CommandFileName, "X;1\r\n");
    const std::string temporary = Root() + "/tmp";
    std::ofstream(temporary) << "";
    ASSERT_EQ(::link(temporary.c_str(), PathOf(FlagFileName).c_str()), 0);
    EXPECT_THAT(PollTelling().first, HasSubstr("имеет ещё одно имя"));
    EXPECT_EQ(PollTelling().first, "");
    EXPECT_THAT(ran, IsEmpty());

    ASSERT_EQ(::unlink(temporary.c_str()), 0);
    EXPECT_EQ(PollTelling().first, "");
    EXPECT_THAT(ran, ElementsAre("X;1"));
    EXPECT_FALSE(IsRegularFile(PathOf(FlagFileName)));
    ASSERT_THAT(History(), SizeIs(2));
    EXPECT_THAT(History()[1], HasSubstr("\tprinted\t"));
}

// Another account plants a new FlagFile again and again; each one is refused, and the writer's own
// batches keep their place in the history.
TEST_F(TrustRefusal, PlantedFlagFilesCannotPushTheWritersBatchesOutOfTheHistory)
{
    for (const char* id : {"real-1", "real-2", "real-3"}) {
        Drop(std::string("ID;") + id + "\r\nX;1\r\n");
        ASSERT_EQ(PollError(), "");
    }
    std::vector<std::string> boxes;
    for (int planted = 0; planted < 1100; ++planted) {
        Write(FlagFileName, std::to_string(planted));
        PlantSecondName("planted");
        if (std::string error = PollError(); !error.empty())
            boxes.push_back(error);
        ASSERT_EQ(::unlink(PathOf(FlagFileName).c_str()), 0);
        ASSERT_EQ(::unlink((Root() + "/planted").c_str()), 0);
    }
    EXPECT_THAT(ran, SizeIs(6)) << "the writer's three batches ran, nothing planted did";
    const std::vector<std::string> history = History();
    for (const char* id : {"real-1", "real-2", "real-3"})
        EXPECT_EQ(std::count_if(history.begin(), history.end(),
                                [&](const std::string& line) { return line.find(std::string("\t") + id + "\t") != std::string::npos; }),
                  1)
            << id;
    // Told at the first, then at the 10th, 100th and 1000th repeat, with the count.
    ASSERT_THAT(boxes, SizeIs(4));
    EXPECT_THAT(boxes[0], HasSubstr("имеет ещё одно имя"));
    EXPECT_THAT(boxes[1], HasSubstr("(повторилось 10 раз)"));
    EXPECT_THAT(boxes[3], HasSubstr("(повторилось 1000 раз)"));
    EXPECT_THAT(history, SizeIs(7));
}

} // namespace
} // namespace talven::testing

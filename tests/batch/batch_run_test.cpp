// What a batch runs and how it ends: one version of the CommandFile, failures the printer tells only
// through its error code, and a failed batch that is not run again every second.
#include "tests/batch/batch_test_support.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <unistd.h>

namespace talven::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class BatchRun : public BatchTest {};

// Long enough that a reader that reads as it goes has not yet reached the second line.
const std::string Padding(60 * 1024, 'p');

TEST_F(BatchRun, AWriterRewritingInPlaceMidBatchGetsItsNewContentRunOnceInTheNextBatch)
{
    const std::string first = "N;1;" + Padding + "\nX;1\n";
    const std::string second = "N;1;" + Padding + "\nZ;1;3\nX;2\n";
    Drop(first);
    Poll([&](const std::string&) {
        if (ran.size() != 1)
            return;
        // The FlagFile is gone: the writer takes its chance and rewrites the file where it stands.
        const int writer = ::open(PathOf(CommandFileName).c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(::pwrite(writer, second.data(), second.size(), 0), static_cast<ssize_t>(second.size()));
        ::close(writer);
    });
    EXPECT_THAT(ran, ElementsAre("N;1;" + Padding, "X;1"));

    ran.clear();
    Write(FlagFileName, "");
    Poll();
    Poll();
    EXPECT_THAT(ran, ElementsAre("N;1;" + Padding, "Z;1;3", "X;2"));
}

TEST_F(BatchRun, AZeroByteInAFieldIsRefusedBeforeAnyLineRuns)
{
    Drop(std::string("N;1\nS;1;Br\0ad;1;1;pc;1;1;0\nT;1;0;1\n", 33));
    EXPECT_EQ(PollError(), "Строка 2 файла команд содержит нулевой байт");
    EXPECT_THAT(ran, IsEmpty());
    EXPECT_THAT(DriverCalls(), IsEmpty());
}

struct BadFileCase {
    const char* name;
    std::string commands;
    std::string error; // the message, naming the line where the line rules name one
    std::size_t line;  // the line the answer names
};

void PrintTo(const BadFileCase& c, std::ostream* out) { *out << c.name; }

class BadFiles : public BatchTest, public ::testing::WithParamInterface<BadFileCase> {};

// Every field a command converts is converted before the first line runs: the printer hears nothing.
// The file is claimed and answered as a batch whose bad line claimed it, so that the writer's next
// CommandFile, written once it has its answer, is no batch until the writer announces it.
TEST_P(BadFiles, PrintNothingAndAreAnsweredAsClaimed)
{
    const BadFileCase& c = GetParam();
    options.writeResultFile = true;
    Drop(c.commands);
    EXPECT_EQ(PollError(), c.error);
    EXPECT_THAT(ran, IsEmpty());
    EXPECT_THAT(DriverCalls(), IsEmpty());
    EXPECT_FALSE(IsRegularFile(PathOf(FlagFileName))) << "claimed";
    const std::string result = ReadAll(PathOf(ResultFileName));
    EXPECT_THAT(result, HasSubstr("Status=failed\r\nLine=" + std::to_string(c.line) + "\r\n"));
    EXPECT_THAT(result, HasSubstr("Lines=0\r\nDocuments=0\r\nOpenDocument=no\r\n"));

    Write(CommandFileName, "X;1\n");
    EXPECT_EQ(PollError(), "");
    EXPECT_THAT(ran, IsEmpty());
    Write(FlagFileName, "");
    EXPECT_EQ(PollError(), "");
    EXPECT_THAT(ran, ElementsAre("X;1"));
}

const std::string FirstSale = "S;1;a;1;1;pc;1;1;0\n";

INSTANTIATE_TEST_SUITE_P(
    WholeFileCheck, BadFiles,
    ::testing::Values(BadFileCase{"ABadAmount", FirstSale + "I;1;12,5x\nT;1;0;;\n", "'12,5x' is not a valid floating point value", 2},
                      BadFileCase{"ABadValueOnTheLastLine", FirstSale + "T;1;0;1\nZ;1;x\n", "'x' is not a valid integer value", 3},
                      BadFileCase{"AShortSaleLine", "S;1;a;1;1;pc;1;1\nT;1;0;1\n", "List index out of bounds (8)", 1},
                      BadFileCase{"APaymentWithoutItsAmount", FirstSale + "T;1;0\n", "List index out of bounds (3)", 2},
                      BadFileCase{"ADiscountWithoutItsValue", FirstSale + "D;1;0\nT;1;0;1\n", "List index out of bounds (3)", 2},
                      BadFileCase{"ANumberRangeWithoutItsEnd", "R;1;5\n", "List index out of bounds (3)", 1},
                      BadFileCase{"ANumberRangeWithABadEnd", "R;1;5;x\n", "'x' is not a valid integer value", 1},
                      BadFileCase{"AnAmountTooLarge", "I;1;1E307\n", "Floating point overflow", 1},
                      BadFileCase{"AnEmptyLineInside", FirstSale + "\nT;1;0;1\n", "List index out of bounds (0)", 2},
                      BadFileCase{"AnEmptyFirstLine", "\nX;1\n", "List index out of bounds (0)", 1},
                      BadFileCase{"OnlyEmptyLines", "\n\n", "List index out of bounds (0)", 1},
                      BadFileCase{"ALineTooLong", "X;1\n" + std::string(64 * 1024 + 1, 'x') + "\n",
                                  "Строка 2 файла команд длиннее предела в 64 КиБ (65536 байт)", 2},
                      BadFileCase{"AQuantityThatIsNoNumber", FirstSale + "S;1;b;abc;1;pc;1;1;0\nT;1;0;;\n",
                                  "Строка 2 файла команд: поле 3 (количество) должно быть числом, а не «abc»", 2},
                      BadFileCase{"ADiscountThatIsNoNumber", FirstSale + "D;1;0;5%\nT;1;0;;\n",
                                  "Строка 2 файла команд: поле 3 (величина скидки или надбавки) должно быть числом, а не «5%»", 2},
                      BadFileCase{"APaymentThatIsNoNumber", FirstSale + "T;1;0;2x0\n",
                                  "Строка 2 файла команд: поле 3 (сумма оплаты) должно быть числом, а не «2x0»", 2},
                      BadFileCase{"AReportEndThatIsNoDate", "X;1\nR;1;01.02.2024;31.02.2024\n",
                                  "Строка 2 файла команд: поле 3 (конец отчёта) должно быть датой в формате dd.MM.yyyy, "
                                  "а не «31.02.2024»", 2},
                      BadFileCase{"AReceiptAfterAReport", "X;1\n" + FirstSale + "T;1;0;;\n",
                                  "Строка 2 файла команд: чек может быть только первым документом пакета, а в строке 1 "
                                  "уже стоит «X»", 2},
                      BadFileCase{"ASecondReceipt", FirstSale + "T;1;0;;\n" + FirstSale + "T;1;0;;\n",
                                  "Строка 3 файла команд: второй чек в пакете: чек может быть только один, и он завершён в "
                                  "строке 2", 3},
                      BadFileCase{"ASaleInLowerCase", FirstSale + "s;1;b;1;2;pc;1;1;0\nT;1;0;;\n",
                                  "Строка 2 файла команд: команда «s» написана не в том регистре: нужно «S»", 2},
                      BadFileCase{"AReceiptLeftOpen", FirstSale + "S;1;b;1;2;pc;1;1;0\n",
                                  "Строка 2 файла команд: файл кончается, а чек, начатый в строке 1, не завершён строкой «T»", 2},
                      BadFileCase{"LoneD", "D\n", "List index out of bounds (2)", 1},
                      BadFileCase{"DiscountOutsideAReceipt", "D;1;0;5\n",
                                  "Строка 1 файла команд: строка «D» стоит вне чека: чек — это строки «S» и «D», "
                                  "завершённые строкой «T»", 1}),
    [](const ::testing::TestParamInfo<BadFileCase>& c) { return std::string(c.param.name); });

TEST_F(BatchRun, EmptyLinesAfterTheLastCommandAreTheFilesEnd)
{
    Drop(FirstSale + "T;1;0;1\n\n\r\n");
    EXPECT_EQ(PollError(), "");
    EXPECT_THAT(ran, ElementsAre("S;1;a;1;1;pc;1;1;0", "T;1;0;1"));
}

TEST_F(BatchRun, ARefusedShiftIsShownNamingTheCodeAfterTheSessionClosed)
{
    Script().results["IdLastErr"] = {5};
    Drop("N;1\nX;1\n");
    EXPECT_EQ(PollError(), "Принтер не открыл смену, код ошибки 5");
    EXPECT_THAT(ran, ElementsAre("N;1"));
    EXPECT_THAT(DriverCalls(), ElementsAre("ExecProcFP SmenBegin", "IdLastErr", "CloseFP"));
    EXPECT_TRUE(state.BatchStop);
}

TEST_F(BatchRun, AReceiptThePrinterDidNotCloseIsAnErrorThatStopsTheBatch)
{
    Script().results["IdLastErr"] = {0, 77};
    Drop("S;1;a;1;1;pc;1;1;0\nT;1;0;1\nX;1\n");
    EXPECT_EQ(PollError(), "Принтер не закрыл чек, код ошибки 77");
    EXPECT_THAT(ran, ElementsAre("S;1;a;1;1;pc;1;1;0", "T;1;0;1"));
    EXPECT_THAT(DriverCalls(), ElementsAre("ExecProcFP SmenBegin", "IdLastErr", "ExecProcFP BegChk", "FullProd", "Oplata",
                                           "ExecProcFP EndChk", "IdLastErr"));
}

// A line that fails as it runs before any line claimed the batch: the FlagFile stays, and the batch
// runs again once either file changes. (The whole-file check refuses such a line before it runs;
// without the check the poller still does not run it twice.)
TEST_F(BatchRun, AFailureBeforeTheClaimRunsOnceUntilEitherFileChanges)
{
    options.checkCommandFile = nullptr;
    Drop("D;1;0;5\n"); // a discount with no printer found yet
    EXPECT_FALSE(PollError().empty());
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_EQ(PollError(), "");
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_TRUE(IsRegularFile(PathOf(FlagFileName)));

    // A new FlagFile (another file, though the same size) announces the batch again.
    Write("beg-prn.new", "");
    ASSERT_EQ(std::rename(PathOf("beg-prn.new").c_str(), PathOf(FlagFileName).c_str()), 0);
    EXPECT_FALSE(PollError().empty());
    EXPECT_EQ(PollError(), "");
    EXPECT_EQ(ran.size(), 2u);

    // So does a changed CommandFile; this one runs.
    Write(CommandFileName, "X;1\n");
    EXPECT_EQ(PollError(), "");
    EXPECT_EQ(ran.back(), "X;1");
    EXPECT_FALSE(IsRegularFile(PathOf(FlagFileName)));
}

TEST_F(BatchRun, ASparseGigabyteCommandFileFailsOnceNamingTheLimit)
{
    const int fd = ::open(PathOf(CommandFileName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
    ::close(fd);
    Write(FlagFileName, "");
    EXPECT_EQ(PollError(), "Файл команд " + PathOf(CommandFileName) + " больше предела в 16 МиБ (16777216 байт)");
    EXPECT_FALSE(IsRegularFile(PathOf(FlagFileName))) << "claimed and answered";
    EXPECT_EQ(PollError(), "");
    EXPECT_THAT(ran, IsEmpty());
}

TEST_F(BatchRun, ACommandFileHeldByTheWriterIsTriedAtEveryTick)
{
    Drop("X;1\n");
    const int writer = ::open(PathOf(CommandFileName).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(writer, F_OFD_SETLK, &lock), 0);
    EXPECT_FALSE(PollError().empty());
    EXPECT_FALSE(PollError().empty());
    ::close(writer);
    EXPECT_EQ(PollError(), "");
    EXPECT_THAT(ran, ElementsAre("X;1"));
}

} // namespace
} // namespace talven::testing

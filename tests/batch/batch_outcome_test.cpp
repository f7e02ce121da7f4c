// What a batch leaves for its writer and for the person who looks back: the result file, the
// history, the line on standard error.
#include "base/cp1251.h"
#include "batch/batch_history.h"
#include "batch/sha256.h"
#include "tests/batch/batch_test_support.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include <grp.h>
#include <sys/stat.h>

namespace talven::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// The result file's section and values, after checking its form: Windows-1251, CR LF, INI.
std::map<std::string, std::string> ReadResult(const std::string& path)
{
    const std::string bytes = ReadAll(path);
    std::map<std::string, std::string> values;
    Cp1251Decoder decoder;
    EXPECT_TRUE(bytes.starts_with("[Batch]\r\n")) << bytes;
    std::size_t start = 9;
    for (std::size_t end = bytes.find("\r\n", start); end != std::string::npos; end = bytes.find("\r\n", start)) {
        const std::string line = bytes.substr(start, end - start);
        const std::size_t equals = line.find('=');
        EXPECT_NE(equals, std::string::npos) << line;
        values[line.substr(0, equals)] = decoder.Decode(line.substr(equals + 1));
        start = end + 2;
    }
    EXPECT_EQ(start, bytes.size()) << "the last line has no CR LF";
    return values;
}

const std::string IsoTime = R"(20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9][-+][0-2][0-9]:[0-5][0-9])";

struct OutcomeCase {
    const char* name;
    std::string commands;
    std::deque<Variant> lastErrors; // what IdLastErr answers, one after the other (the last one stays)
    bool deviceFound; // the probe's outcome
    std::map<std::string, std::string> failures; // driver calls that throw, with their description
    std::map<std::string, std::string> expected; // every key but the times and the hash
};

void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }

class BatchOutcome : public BatchTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(BatchOutcome, IsWrittenForTheWriter)
{
    const OutcomeCase& c = GetParam();
    options.writeResultFile = true;
    Script().results["IdLastErr"] = c.lastErrors;
    Script().failures = c.failures;
    printer.deviceFound = c.deviceFound;
    Drop(c.commands);
    Write(ResultFileName, "[Batch]\r\nStatus=printed\r\n"); // the last batch's
    // The last batch's result goes with the claim (a batch another program claims leaves it alone).
    bool absentOnceClaimed = true;
    PollError([&](const std::string&) {
        absentOnceClaimed = absentOnceClaimed && !(state.FlagFileClaimed && IsRegularFile(PathOf(ResultFileName)));
    });

    EXPECT_TRUE(absentOnceClaimed);
    std::map<std::string, std::string> result = ReadResult(PathOf(ResultFileName));
    EXPECT_THAT(result["Started"], MatchesRegex(IsoTime));
    EXPECT_THAT(result["Finished"], MatchesRegex(IsoTime));
    EXPECT_LE(result["Started"], result["Finished"]);
    EXPECT_EQ(result["CommandFile"], Sha256Hex(c.commands));
    for (const char* key : {"Started", "Finished", "CommandFile"})
        result.erase(key);
    EXPECT_EQ(result, c.expected);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Folder()))
        names.insert(entry.path().filename().string());
    names.erase(FlagFileName); // left where no line claimed the batch
    EXPECT_EQ(names, (std::set<std::string>{CommandFileName, ResultFileName})) << "no temporary file stays";
}

// Status, Line, Message, PrinterError, Lines, then Documents, OpenDocument, Id and Ignored.
std::map<std::string, std::string> Expected(const char* status, const char* line, const char* message, const char* code,
                                            const char* lines, const char* documents = "0",
                                            const char* openDocument = "no", const char* id = "",
                                            const char* ignored = "")
{
    return {{"Status", status},   {"Line", line},         {"Message", message},
            {"PrinterError", code}, {"Lines", lines},     {"Documents", documents},
            {"OpenDocument", openDocument}, {"Id", id}, {"Ignored", ignored}};
}

const std::string Sale = "S;1;a;1;1;pc;1;1;0\r\n";

INSTANTIATE_TEST_SUITE_P(
    Statuses, BatchOutcome,
    ::testing::Values(
        OutcomeCase{"EveryLineRan", Sale + "T;1;0;1\r\n", {0}, true, {}, Expected("printed", "0", "", "0", "2", "1")},
        // Checked before the first line runs: the zero receipt of line 1 does not print either.
        OutcomeCase{"AnErrorEnded", "N;1\r\nI;1;x\r\nX;1\r\n", {0}, true, {},
                    Expected("failed", "2", "'x' is not a valid floating point value.", "0", "0")},
        OutcomeCase{"TheReceiptWasNotClosed", "N;1\r\nX;1\r\n", {0, 9}, true, {},
                    Expected("failed", "1", "Принтер не закрыл чек, код ошибки 9.", "9", "0", "0", "yes")},
        OutcomeCase{"TheShiftWasRefused", "X;1\r\nN;1\r\nX;1\r\n", {3}, true, {},
                    Expected("stopped", "2", "Принтер не открыл смену, код ошибки 3.", "3", "2", "1")},
        OutcomeCase{"NoDeviceAnswered", "X;1\r\nN;1\r\n", {0}, false, {}, Expected("stopped", "1", "", "0", "1")},
        OutcomeCase{"NoLineClaimedIt", "Q;1\r\n", {0}, true, {}, Expected("not-run", "0", "", "0", "1", "0", "no", "", "1")},
        OutcomeCase{"AZeroByteInAField", std::string("X;1\r\nS;1;a\0b\r\n", 15), {0}, true, {},
                    Expected("failed", "2", "Строка 2 файла команд содержит нулевой байт.", "0", "0")},
        // The receipt is on the roll: the writer must not send it again.
        OutcomeCase{"AnErrorAfterTheReceiptClosed", Sale + "T;1;0;1\r\n", {0}, true, {{"CloseFP", "Нет связи"}},
                    Expected("failed", "2", "Нет связи.", "0", "1", "1")},
        OutcomeCase{"AnEmptyLineAfterThePayment", Sale + "T;1;0;1\r\n\r\n\r\n", {0}, true, {},
                    Expected("printed", "0", "", "0", "2", "1")},
        OutcomeCase{"TheDriversCodeInsideItsError", Sale + "T;1;0;0\r\n", {0}, true,
                    {{"Oplata", "Оплата меньше суммы чека (ошибка 23)"}},
                    Expected("failed", "2", "Оплата меньше суммы чека (ошибка 23)", "23", "1", "0", "yes")},
        // Errors found while reading name the line being read, from 1.
        OutcomeCase{"ALineTooLongOnLineTwo", "X;1\r\n" + std::string(64 * 1024 + 1, 'x') + "\r\n", {0}, true, {},
                    Expected("failed", "2", "Строка 2 файла команд длиннее предела в 64 КиБ (65536 байт)", "0", "0")},
        OutcomeCase{"NoUtf8OnLineOne", "\xEF\xBB\xBFX;\xFF\r\n", {0}, true, {},
                    Expected("failed", "1", "Строка 1 файла команд не является текстом в UTF-8.", "0", "0")},
        // What the printer refused leaves nothing begun: no receipt to close or annul.
        OutcomeCase{"ARefusedFirstSale", Sale + "T;1;0;1\r\n", {0}, true, {{"FullProd", "Нет бумаги"}},
                    Expected("failed", "1", "Нет бумаги.", "0", "0", "0", "no")},
        OutcomeCase{"ARefusedReport", "R;1;10;25\r\n", {0}, true, {{"ExecProcFP", "Нет бумаги"}},
                    Expected("failed", "1", "Нет бумаги.", "0", "0", "0", "no")},
        OutcomeCase{"TheWritersBatchId", "ID;shop 7/0042\r\nX;1\r\n", {0}, true, {},
                    Expected("printed", "0", "", "0", "2", "1", "no", "shop 7/0042")},
        // Lines that are no command run as nothing; the writer learns which they were.
        OutcomeCase{"LinesThatAreNoCommand", "Q;1\r\n" + Sale + "Y\r\nT;1;0;1\r\n;T\r\n", {0}, true, {},
                    Expected("printed", "0", "", "0", "5", "1", "no", "", "1,3,5")},
        // Refused before the first line runs, naming the line: the sale of line 1 does not print either.
        OutcomeCase{"APaymentThatIsNoNumber", Sale + "T;1;0;2x0\r\n", {0}, true, {},
                    Expected("failed", "2", "Строка 2 файла команд: поле 3 (сумма оплаты) должно быть числом, а не «2x0».",
                             "0", "0")},
        // What only the whole file tells is told at its last line.
        OutcomeCase{"AReceiptWithoutItsPayment", Sale + Sale + "Q\r\n", {0}, true, {},
                    Expected("failed", "3",
                             "Строка 3 файла команд: файл кончается, а чек, начатый в строке 1, не завершён строкой «T».",
                             "0", "0", "0", "no", "", "3")}),
    [](const ::testing::TestParamInfo<OutcomeCase>& c) { return std::string(c.param.name); });

// The writer reads the result as it reads its own CommandFile, and no one else can.
TEST_F(BatchTest, TheResultFileTakesTheCommandFilesReadBitsAtMost0644)
{
    options.writeResultFile = true;
    // A CommandFile its group may write is run only for the writer's group; its result is no one's to
    // write but TALVEN's.
    const ::group* own = ::getgrgid(::getegid());
    ASSERT_NE(own, nullptr);
    options.writerGroup = own->gr_name;
    for (const auto& [commandFile, result] : {std::pair{0600u, 0600u}, std::pair{0640u, 0640u}, std::pair{0664u, 0644u}}) {
        Drop("Q;1\r\n" + std::to_string(commandFile));
        ::chmod(PathOf(CommandFileName).c_str(), commandFile);
        PollError();
        struct stat status {};
        ASSERT_EQ(::stat(PathOf(ResultFileName).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, result) << std::oct << commandFile;
    }
}

// A batch that claims nothing comes again at every tick with the same two files: it is told once,
// also at its tenth repeat, and the result file that told it stays for the writer to read.
TEST_F(BatchTest, ARepeatedBatchIsToldOnceAndItsResultStays)
{
    options.writeResultFile = true;
    options.historyPath = Root() + "/data/talven/history.log";
    Drop("Q;1\r\n");
    PollError();
    const std::optional<FileIdentity> told = IdentifyFile(PathOf(ResultFileName));
    ASSERT_TRUE(told);
    for (int repeat = 1; repeat <= 10; ++repeat) {
        PollError();
        EXPECT_EQ(IdentifyFile(PathOf(ResultFileName)), told) << repeat;
    }
    EXPECT_EQ(ReadHistory(options.historyPath).size(), 1u);
}

} // namespace
} // namespace talven::testing

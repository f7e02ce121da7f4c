#include "exchange/interpreter.h"

#include "tests/exchange/exchange_test_support.h"

#include <gmock/gmock.h>

#include <utility>

namespace talven {
namespace {

using ::testing::ElementsAreArray;
using testing::ErrorOf;
using testing::ExchangeTest;
using testing::FakeSession;
using testing::RecordingFactory;
using testing::Rendered;
using testing::UndeletableFolder;

using Journal = std::vector<std::string>;

// The printer's answers to the calls of a sales receipt, in order.
const Journal SalesOpening = {"DetectPrinter", "OpenSalesSession", "ExecProcFP 'SmenBegin' 0 '' &''", "IdLastErr",
                              "ExecProcFP 'BegChk' 0 '' &''"};

Journal Then(Journal first, const Journal& more)
{
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

Journal Report(const std::string& request)
{
    return {"DetectPrinter", "OpenReportSession", request, "CloseFP"};
}

Journal FMReport(const std::string& parameters)
{
    return Report("ExecProcFP 'FMReport' 5 &'" + parameters + "' &''");
}

struct LineCase {
    const char* name;
    std::string line;
    bool flagFile;         // the FlagFile is there when the line starts
    bool driverCreated;    // an earlier line of the run created the PrinterDriver
    Journal journal;       // everything the session and the driver received, in order
    std::string error;     // empty: none
};

void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << '"' << c.line << '"';
}

class Interpreter : public ExchangeTest {
protected:
    void SetUp() override
    {
        ExchangeTest::SetUp();
        state.FlagFilePath = PathOf("beg-prn.fl");
    }

    void Run(const std::string& line) { ExecuteCommandLine(state, session, RegionalSettings::Russian(), line); }

    ProgramState state;
    RecordingFactory factory;
    FakeSession session{state, factory};
};

class CommandLines : public Interpreter, public ::testing::WithParamInterface<LineCase> {};

TEST_P(CommandLines, CallThePrinterInOrder)
{
    const LineCase& c = GetParam();
    if (c.flagFile)
        Write("beg-prn.fl", "");
    if (c.driverCreated)
        state.PrinterDriver = AutomationObject(factory.Create("VELDRIX.TALVEN"));

    EXPECT_EQ(ErrorOf([&] { Run(c.line); }), c.error.empty() ? "no error" : c.error);
    EXPECT_THAT(Rendered(*factory.script), ElementsAreArray(c.journal));
    EXPECT_FALSE(std::filesystem::exists(state.FlagFilePath));
    EXPECT_FALSE(state.BatchStop);
}

const std::string Sale = "FullProd 'g' 'b' 'c' 'f' 'e' 'd' 'a'";

INSTANTIATE_TEST_SUITE_P(
    Letters, CommandLines,
    ::testing::Values(
        LineCase{"X", "X", true, false, Report("RunReport 10"), ""},
        LineCase{"XWithFields", "X;1;9", true, false, Report("RunReport 10"), ""},
        LineCase{"ZThree", "Z;1;3", true, false, Report("RunReport 21"), ""},
        LineCase{"ZOne", "Z;1;1", true, false, Report("RunReport 0"), ""},
        LineCase{"ZFour", "Z;1;4", true, false, Report("RunReport 3"), ""},
        LineCase{"ZZero", "Z;1;0", true, false, Report("RunReport -1"), ""},
        LineCase{"ZZeroThree", "Z;1;03", true, false, Report("RunReport 2"), ""},
        LineCase{"ZBlankThree", "Z;1; 3", true, false, Report("RunReport 2"), ""},
        LineCase{"ZHex", "Z;1;$10", true, false, Report("RunReport 15"), ""},
        LineCase{"ZLowestWraps", "Z;1;-2147483648", true, false, Report("RunReport 2147483647"), ""},
        LineCase{"ZNotANumber", "Z;1;abc", true, false, {"DetectPrinter", "OpenReportSession"},
                 "'abc' is not a valid integer value"},
        LineCase{"ZWithoutSelector", "Z;1", true, false, {"DetectPrinter", "OpenReportSession"},
                 "List index out of bounds (2)"},
        LineCase{"RNumbers", "R;1;0012;7", true, false, FMReport("4,0,0,12,7"), ""},
        LineCase{"RNumbersFifthField", "R;1;0012;7;x", true, false, FMReport("2,0,0,12,7"), ""},
        LineCase{"RNumbersSixFields", "R;1;10;25;1;1", true, false, FMReport(""), ""},
        LineCase{"RDates", "R;1;01.03.2024;31.03.2024", true, false, FMReport("3,01.03.2024,31.03.2024,0,0"), ""},
        LineCase{"RDatesTrailingSeparator", "R;1;01.03.2024;31.03.2024;", true, false,
                 FMReport("3,01.03.2024,31.03.2024,0,0"), ""},
        LineCase{"RDatesFiveFields", "R;1;01.03.2024;31.03.2024;x", true, false,
                 FMReport("1,01.03.2024,31.03.2024,0,0"), ""},
        LineCase{"RDatesSixFields", "R;1;01.03.2024;31.03.2024;x;y", true, false, FMReport(""), ""},
        LineCase{"RDatesThreeFields", "R;1;01.03.2024", true, false, FMReport(""), ""},
        LineCase{"RDateEndUnchecked", "R;1;01.03.2024 10:00;whatever", true, false,
                 FMReport("3,01.03.2024 10:00,whatever,0,0"), ""},
        LineCase{"RTimeAlone", "R;1;12:30;13:00", true, false, FMReport("3,12:30,13:00,0,0"), ""},
        LineCase{"RNeither", "R;1;abc;7", true, false, FMReport(""), ""},
        LineCase{"RNumberWithoutEnd", "R;1;5", true, false, {"DetectPrinter", "OpenReportSession"},
                 "List index out of bounds (3)"},
        LineCase{"RNumberBadEnd", "R;1;5;x", true, false, {"DetectPrinter", "OpenReportSession"},
                 "'x' is not a valid integer value"},
        LineCase{"I", "I;1;2,5", true, false,
                 Then(SalesOpening, {"ExecProcFP 'InOut' 2 '0,250' &''", "ExecProcFP 'EndChk' 0 '' &''", "IdLastErr"}), ""},
        LineCase{"IFraction", "I;1;12,345", true, false,
                 Then(SalesOpening, {"ExecProcFP 'InOut' 2 '0,1234,5' &''", "ExecProcFP 'EndChk' 0 '' &''", "IdLastErr"}), ""},
        LineCase{"ILarge", "I;1;1E13", true, false,
                 Then(SalesOpening, {"ExecProcFP 'InOut' 2 '0,1E15' &''", "ExecProcFP 'EndChk' 0 '' &''", "IdLastErr"}), ""},
        LineCase{"IBadAmount", "I;1;2.5", true, false, {}, "'2.5' is not a valid floating point value"},
        LineCase{"IOverflow", "I;1;1E307", true, false, {}, "Floating point overflow"},
        LineCase{"IWithoutAmount", "I;1", true, false, {}, "List index out of bounds (2)"},
        LineCase{"N", "N;1", true, false,
                 Then(SalesOpening,
                      {"ExecProcFP 'PrintComment' 1 'Нулевой чек' &''", "ExecProcFP 'EndChk' 0 '' &''", "IdLastErr"}),
                 ""},
        LineCase{"FirstS", "S;1;a;b;c;d;e;f;g", true, false, Then(SalesOpening, {Sale}), ""},
        LineCase{"LaterS", "S;1;a;b;c;d;e;f;g", false, true, {Sale}, ""},
        LineCase{"FirstSEightFields", "S;1;a;b;c;d;e;f", true, false, SalesOpening, "List index out of bounds (8)"},
        LineCase{"LaterSWithoutDriver", "S;1;a;b;c;d;e;f;g", false, false, {}, "Invalid variant operation"},
        LineCase{"D", "D;1;a;b", false, true, {"NacSkd 'a' 'b' 0"}, ""},
        LineCase{"DWithoutDriver", "D;1;a;b", false, false, {}, "Invalid variant operation"},
        LineCase{"DWithoutSecond", "D;1;a", false, true, {}, "List index out of bounds (3)"},
        LineCase{"T", "T;1;a;b", false, true, {"Oplata 'a' 'b'", "ExecProcFP 'EndChk' 0 '' &''", "IdLastErr", "CloseFP"}, ""},
        LineCase{"TWithoutDriver", "T;1;a;b", false, false, {}, "Invalid variant operation"},
        LineCase{"Empty", "", false, false, {}, "List index out of bounds (0)"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(Interpreter, OtherFirstFieldsDoNothing)
{
    Write("beg-prn.fl", "");
    for (const char* line : {"Q", "Q;1;2", "x", "X ", " X", "s;1;a;b;c;d;e;f;g", ";X", "XZ"})
        Run(line);
    EXPECT_TRUE(factory.script->calls.empty());
    EXPECT_TRUE(std::filesystem::exists(state.FlagFilePath));
}

TEST_F(Interpreter, ShiftRefusedStopsTheBatch)
{
    Write("beg-prn.fl", "");
    factory.script->results["IdLastErr"] = {5};
    Run("S;1;a;b;c;d;e;f;g");
    EXPECT_THAT(Rendered(*factory.script),
                ElementsAreArray({"DetectPrinter", "OpenSalesSession", "ExecProcFP 'SmenBegin' 0 '' &''", "IdLastErr"}));
    EXPECT_EQ(factory.script->calls.back().kind, CallKind::MethodOrGet);
    EXPECT_TRUE(state.BatchStop);
}

// A code that is no number is the printer's answer all the same: shown as it came, never lost to a
// conversion error, and kept as -1 where the batch's record wants a number.
TEST_F(Interpreter, APrinterCodeThatIsNoNumberIsShownAsGiven)
{
    Write("beg-prn.fl", "");
    factory.script->results["IdLastErr"] = {std::string("E5")};
    Run("S;1;a;b;c;d;e;f;g");
    EXPECT_TRUE(state.BatchStop);
    EXPECT_EQ(state.StopMessage, "Принтер не открыл смену, код ошибки E5");
    EXPECT_EQ(state.PrinterError, -1);

    factory.script->results["IdLastErr"] = {std::string(" 0 "), std::string("E7")};
    state.BatchStop = false;
    Write("beg-prn.fl", "");
    Run("S;1;a;b;c;d;e;f;g");
    ASSERT_FALSE(state.BatchStop);
    EXPECT_EQ(ErrorOf([&] { Run("T;1;a;b"); }), "Принтер не закрыл чек, код ошибки E7");
    EXPECT_EQ(state.PrinterError, -1);
}

TEST_F(Interpreter, PrinterNotFoundEndsTheLineQuietly)
{
    session.detectResult = false;
    for (const char* line : {"X", "Z;1;3", "R;1;1;2", "I;1;1", "N", "S;1;a;b;c;d;e;f;g"}) {
        Write("beg-prn.fl", "");
        factory.script->calls.clear();
        Run(line);
        EXPECT_THAT(Rendered(*factory.script), ElementsAreArray({"DetectPrinter"})) << line;
        EXPECT_FALSE(std::filesystem::exists(state.FlagFilePath)) << line;
    }
}

TEST_F(Interpreter, DriverReplyAndReportParametersComeBack)
{
    Write("beg-prn.fl", "");
    factory.script->refReplies["ExecProcFP"] = "reply";
    Run("R;1;1;2");
    EXPECT_EQ(state.DriverReply, "reply");
}

TEST_F(Interpreter, FlagFileThatCannotBeDeletedStopsBeforeThePrinter)
{
    Write("beg-prn.fl", "");
    const UndeletableFolder guard(Folder());
    if (!guard.Active())
        GTEST_SKIP() << testing::NoUndeletableFolder;
    for (const char* line : {"X", "Z;1;3", "R;1;1;2", "I;1;1", "N", "S;1;a;b;c;d;e;f;g"}) {
        EXPECT_EQ(ErrorOf([&] { Run(line); }), "Не удалось удалить файл " + state.FlagFilePath) << line;
        EXPECT_TRUE(factory.script->calls.empty()) << line;
    }
}

// The whole-file check over a file's lines (LF between them): the error that refuses it, empty when it
// passes, and the lines it finds to be no command.
std::pair<std::string, std::vector<std::size_t>> CheckFile(const std::string& text, const RegionalSettings& regional)
{
    const std::unique_ptr<CommandFileCheck> check = MakeCommandFileCheck(regional);
    std::vector<std::size_t> ignored;
    std::size_t number = 0;
    try {
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            if (!check->CheckLine(++number, text.substr(start, end - start)))
                ignored.push_back(number);
            start = end + 1;
        }
        check->CheckEnd();
    } catch (const std::exception& error) {
        return {error.what(), ignored};
    }
    return {"", ignored};
}

const RegionalSettings Russian = RegionalSettings::Russian();
const RegionalSettings UnitedStates = RegionalSettings::UnitedStates();

struct FileCase {
    const char* name;
    std::string file;
    std::string error;                // empty: the file passes
    std::vector<std::size_t> ignored; // the lines that are no command, up to the refused one
    const RegionalSettings* regional = &Russian;
};

void PrintTo(const FileCase& c, std::ostream* out)
{
    *out << c.name;
}

class WholeFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(WholeFiles, AreCheckedBeforeTheirFirstLineRuns)
{
    const FileCase& c = GetParam();
    const auto [error, ignored] = CheckFile(c.file, *c.regional);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(ignored, c.ignored);
}

const std::string ASale = "S;1;a;1;10;pc;1;1;0\n";
const std::string Pay = "T;1;0;;";

std::string InLine(int line, const std::string& what)
{
    return "Строка " + std::to_string(line) + " файла команд: " + what;
}

std::string NotANumber(int line, const std::string& field, const std::string& text)
{
    return InLine(line, "поле " + field + " должно быть числом, а не «" + text + "»");
}

std::string NotAWholeNumber(int line, const std::string& field, const std::string& text)
{
    return InLine(line, "поле " + field + " должно быть целым числом, а не «" + text + "»");
}

std::string Empty(int line, const std::string& field)
{
    return InLine(line, "поле " + field + " пустое, а должно быть числом");
}

std::string OpenAtEnd(int line, int opened)
{
    return InLine(line, "файл кончается, а чек, начатый в строке " + std::to_string(opened) + ", не завершён строкой «T»");
}

std::string OutsideAReceipt(int line, const std::string& letter)
{
    return InLine(line, "строка «" + letter + "» стоит вне чека: чек — это строки «S» и «D», завершённые строкой «T»");
}

std::string NotFirst(int line, int first, const std::string& letter)
{
    return InLine(line, "чек может быть только первым документом пакета, а в строке " + std::to_string(first) +
                            " уже стоит «" + letter + "»");
}

std::string OtherCase(int line, const std::string& written, const std::string& letter)
{
    return InLine(line, "команда «" + written + "» написана не в том регистре: нужно «" + letter + "»");
}

std::string StartNoDate(int line, const std::string& format, const std::string& text)
{
    return InLine(line, "поле 2 (начало отчёта) должно быть номером смены или датой в формате " + format + ", а не «" +
                            text + "»");
}

std::string EndNoDate(int line, const std::string& format, const std::string& text)
{
    return InLine(line, "поле 3 (конец отчёта) должно быть датой в формате " + format + ", а не «" + text + "»");
}

INSTANTIATE_TEST_SUITE_P(
    Passing, WholeFiles,
    ::testing::Values(
        FileCase{"TheSampleReceipt",
                 "S;1;Хлеб ржаной;2;45,50;шт;1;1;4601234567890\nS;1;Молоко 3,2%;1;89,90;л;2;1;4607012345678\n"
                 "D;1;0;5\nT;1;0;200",
                 "", {}},
        FileCase{"PayingExactlyWhatIsDue", ASale + Pay, "", {}},
        FileCase{"PayingWithABlankAmount", ASale + "T;1;1; ", "", {}},
        FileCase{"ASaleWithoutTaxGroupDepartmentAndCode", "S;1;a;1;10;;;;;\n" + Pay, "", {}},
        FileCase{"ASaleWithBlankTaxGroupAndDepartment", "S;1;a;1;10;pc; ;\t;0\n" + Pay, "", {}},
        FileCase{"EitherSeparatorWhateverTheRegion", "S;1;a;0.350;89,90;kg;1;1;0\nS;1;b;1,5;2.25;kg;1;1;0\nD;1;1;0.50\n"
                 "T;1;0;100,00",
                 "", {}},
        FileCase{"EitherSeparatorUnderUnitedStatesSettings", "S;1;a;0,350;89.90;kg;1;1;0\nT;1;0;100,5", "", {},
                 &UnitedStates},
        FileCase{"BlanksAroundANumber", "S;1;a; 2 ;\t45,50;pc; 1 ;1 ;0\nD;1; 0 ; 5\nT;1; 0 ; 200 ", "", {}},
        // How large, how precise and which sign: the printer's to judge.
        FileCase{"ASignedNumber", "S;1;a;-1;10;pc;1;1;0\nT;1;0;-5", "", {}},
        FileCase{"TheReceiptFirstThenOtherDocuments", ASale + Pay + "\nX;1\nZ;1;3\nI;1;2,5\nN;1\nR;1;1;2", "", {}},
        FileCase{"DocumentsWithoutAReceipt", "X;1\nN;1\nI;1;-50\nX;1", "", {}},
        FileCase{"AReportOfOneDay", "R;1;01.03.2024;01.03.2024;x", "", {}},
        FileCase{"AReportOfDays", "R;1;1.3.2024;31.03.2024", "", {}},
        FileCase{"AReportOfDaysUnderUnitedStatesSettings", "R;1;3/1/2024;3/31/2024", "", {}, &UnitedStates},
        FileCase{"AReportOfOneShift", "R;1;5;5", "", {}},
        FileCase{"AnIdIsACommandOfItsOwn", "ID;sale-1\nX;1", "", {}},
        FileCase{"LinesThatAreNoCommandAreListed", "Q;1\n" + ASale + "q\n;S\nS ;1;b;1;1;pc;1;1;0\n" + Pay + "\n Х", "",
                 {1, 3, 4, 5, 7}},
        FileCase{"AnEmptyFile", "", "", {}}),
    [](const ::testing::TestParamInfo<FileCase>& c) { return std::string(c.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Refused, WholeFiles,
    ::testing::Values(
        // Fields converted as the line runs keep their messages.
        FileCase{"AnAmountThatIsNoNumber", "I;1;2.5", "'2.5' is not a valid floating point value", {}},
        FileCase{"AZSelectorThatIsNoNumber", "Z;1;abc", "'abc' is not a valid integer value", {}},
        FileCase{"AShortSaleLine", "S;1;a;1;10;pc;1;1\n" + Pay, "List index out of bounds (8)", {}},
        FileCase{"APaymentWithoutItsAmount", ASale + "T;1;0;", "List index out of bounds (3)", {}},
        FileCase{"ADiscountWithoutItsValue", ASale + "D;1;0\n" + Pay, "List index out of bounds (3)", {}},
        // Numbers the printer reads.
        FileCase{"AQuantityThatIsNoNumber", "Q\n" + ASale + "S;1;b;abc;10;pc;1;1;0\n" + Pay, NotANumber(3, "3 (количество)", "abc"), {1}},
        FileCase{"AnEmptyQuantity", "S;1;a;;10;pc;1;1;0\n" + Pay, Empty(1, "3 (количество)"), {}},
        FileCase{"APriceThatIsNoNumber", "S;1;a;1;abc;pc;1;1;0\n" + Pay, NotANumber(1, "4 (цена)", "abc"), {}},
        FileCase{"ABlankPrice", "S;1;a;1; ;pc;1;1;0\n" + Pay, Empty(1, "4 (цена)"), {}},
        FileCase{"APriceWithTwoSeparators", "S;1;a;1;1,000.50;pc;1;1;0\n" + Pay, NotANumber(1, "4 (цена)", "1,000.50"), {}},
        FileCase{"APriceWithoutWholeDigits", "S;1;a;1;,5;pc;1;1;0\n" + Pay, NotANumber(1, "4 (цена)", ",5"), {}},
        FileCase{"APriceWithoutFractionDigits", "S;1;a;1;5.;pc;1;1;0\n" + Pay, NotANumber(1, "4 (цена)", "5."), {}},
        FileCase{"APriceWithAnExponent", "S;1;a;1;1E2;pc;1;1;0\n" + Pay, NotANumber(1, "4 (цена)", "1E2"), {}},
        FileCase{"APriceWithAPlus", "S;1;a;1;+5;pc;1;1;0\n" + Pay, NotANumber(1, "4 (цена)", "+5"), {}},
        FileCase{"APriceWithABlankInside", "S;1;a;1;1 000;pc;1;1;0\n" + Pay, NotANumber(1, "4 (цена)", "1 000"), {}},
        FileCase{"ATaxGroupWithAFraction", "S;1;a;1;10;pc;1,5;1;0\n" + Pay, NotAWholeNumber(1, "6 (налоговая группа)", "1,5"), {}},
        FileCase{"ADepartmentThatIsNoNumber", "S;1;a;1;10;pc;1;x;0\n" + Pay, NotAWholeNumber(1, "7 (отдел)", "x"), {}},
        FileCase{"AnEmptyDiscountKind", ASale + "D;1;;5\n" + Pay, Empty(2, "2 (вид скидки или надбавки)"), {}},
        FileCase{"ADiscountThatIsNoNumber", ASale + "D;1;0;5%\n" + Pay,
                 NotANumber(2, "3 (величина скидки или надбавки)", "5%"), {}},
        FileCase{"AnEmptyDiscount", ASale + "D;1;0;;\n" + Pay, Empty(2, "3 (величина скидки или надбавки)"), {}},
        FileCase{"APaymentTypeThatIsNoNumber", ASale + "T;1;cash;;", NotAWholeNumber(2, "2 (вид оплаты)", "cash"), {}},
        FileCase{"AnEmptyPaymentType", ASale + "T;1;;100", Empty(2, "2 (вид оплаты)"), {}},
        FileCase{"APaymentThatIsNoNumber", ASale + "T;1;0;2x0", NotANumber(2, "3 (сумма оплаты)", "2x0"), {}},
        FileCase{"AFieldHoldingAPattern", ASale + "T;1;0;%s", NotANumber(2, "3 (сумма оплаты)", "%s"), {}},
        // Report ranges.
        FileCase{"AReportStartInAnotherForm", "R;1;2/31/2024;3/31/2024", StartNoDate(1, "dd.MM.yyyy", "2/31/2024"), {}},
        FileCase{"AReportStartThatIsNoDay", "R;1;2/31/2024;3/31/2024", StartNoDate(1, "M/d/yyyy", "2/31/2024"), {},
                 &UnitedStates},
        FileCase{"AReportEndThatIsNoDay", "R;1;3/1/2024;2/31/2024", EndNoDate(1, "M/d/yyyy", "2/31/2024"), {}, &UnitedStates},
        FileCase{"AReportEndThatIsNoDate", "R;1;01.03.2024;whatever", EndNoDate(1, "dd.MM.yyyy", "whatever"), {}},
        FileCase{"AReportStartWithATime", "R;1;01.03.2024 10:00;31.03.2024",
                 StartNoDate(1, "dd.MM.yyyy", "01.03.2024 10:00"), {}},
        FileCase{"AReportOfTimes", "R;1;12:30;13:00", StartNoDate(1, "dd.MM.yyyy", "12:30"), {}},
        FileCase{"AReportEndingBeforeItsStart", "X;1\nR;1;31.03.2024;01.03.2024",
                 InLine(2, "дата конца отчёта (поле 3) «01.03.2024» раньше даты начала (поле 2) «31.03.2024»"), {}},
        FileCase{"AReportOfShiftsEndingBeforeItsStart", "R;1;10;5", InLine(1, "конец диапазона (поле 3) 5 меньше начала (поле 2) 10"),
                 {}},
        FileCase{"AReportOfDatesWithoutItsEnd", "R;1;01.03.2024", "List index out of bounds (3)", {}},
        FileCase{"AReportOfShiftsWithSixFields", "R;1;10;25;1;1", InLine(1, "отчёт «R» задаётся 4 или 5 полями, а их 6"), {}},
        FileCase{"AReportOfDaysWithSixFields", "R;1;01.03.2024;31.03.2024;x;y",
                 InLine(1, "отчёт «R» задаётся 4 или 5 полями, а их 6"), {}},
        // The receipt: the batch's first document, its only receipt, ended by its "T".
        FileCase{"AReceiptWithoutItsPayment", "Q\n" + ASale + "S;1;b;1;2;pc;1;1;0\nQ", OpenAtEnd(4, 2), {1, 4}},
        FileCase{"AReceiptCutByAReport", ASale + "X;1\n" + Pay,
                 InLine(2, "чек, начатый в строке 1, не завершён строкой «T» до этой строки «X»"), {}},
        FileCase{"AReceiptCutByACashMovement", ASale + "I;1;5\n" + Pay,
                 InLine(2, "чек, начатый в строке 1, не завершён строкой «T» до этой строки «I»"), {}},
        FileCase{"AReceiptAfterAReport", "ID;7\nX;1\n" + ASale + Pay, NotFirst(3, 2, "X"), {}},
        FileCase{"AReceiptAfterACashMovement", "I;1;5\nN;1\n" + ASale + Pay, NotFirst(3, 1, "I"), {}},
        FileCase{"AReceiptAfterAZeroReceipt", "N;1\n" + ASale + Pay, NotFirst(2, 1, "N"), {}},
        FileCase{"ASecondReceipt", ASale + Pay + "\nX;1\n" + ASale + Pay,
                 InLine(4, "второй чек в пакете: чек может быть только один, и он завершён в строке 2"), {}},
        FileCase{"ADiscountOutsideAReceipt", "D;1;0;5", OutsideAReceipt(1, "D"), {}},
        FileCase{"ADiscountAfterThePayment", ASale + Pay + "\nD;1;0;5", OutsideAReceipt(3, "D"), {}},
        FileCase{"APaymentAfterAReport", "X;1\n" + Pay, OutsideAReceipt(2, "T"), {}},
        FileCase{"ASecondPayment", ASale + Pay + "\n" + Pay, OutsideAReceipt(3, "T"), {}},
        // Command letters in the other case.
        FileCase{"ASaleInLowerCase", ASale + "s;1;b;1;2;pc;1;1;0\n" + Pay, OtherCase(2, "s", "S"), {}},
        FileCase{"APaymentInLowerCase", ASale + "t;1;0;;", OtherCase(2, "t", "T"), {}},
        FileCase{"AReportInLowerCase", "Q\nx;1", OtherCase(2, "x", "X"), {1}},
        FileCase{"EveryLetterInLowerCase", "z;1;3", OtherCase(1, "z", "Z"), {}},
        FileCase{"AnIdInLowerCase", "id;sale-1\nX;1", OtherCase(1, "id", "ID"), {}},
        FileCase{"AnIdInMixedCase", "Id;sale-1\nX;1", OtherCase(1, "Id", "ID"), {}}),
    [](const ::testing::TestParamInfo<FileCase>& c) { return std::string(c.param.name); });

} // namespace
} // namespace talven

#include "exchange/interpreter.h"

#include "tests/exchange/exchange_test_support.h"

#include <gmock/gmock.h>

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

} // namespace
} // namespace talven

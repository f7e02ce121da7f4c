// The printer fails at each step of a receipt: the line stops at the failing step, the later lines do
// not run, the FlagFile is gone, and the next ticks print nothing again.
#include "tests/reliability/program_support.h"

#include <QFileInfo>

namespace talven::e2e {
namespace {

struct DriverFault {
    const char* name;
    const char* emulatorIni;
    QStringList calls;    // the whole journal once the batch has ended
    const char* box;      // the error shown
    qsizetype receipts;   // sales receipts on the roll
};

void PrintTo(const DriverFault& c, std::ostream* os) { *os << c.name; }

// The receipt's calls up to and including the one that fails.
QStringList Through(qsizetype failing) { return ReceiptCalls.first(failing + 1); }

class DriverFaultTest : public ::testing::TestWithParam<DriverFault> {
protected:
    ProgramHarness harness;
};

TEST_P(DriverFaultTest, LineStopsAtTheFailingStepAndNothingRunsAgain)
{
    const DriverFault& c = GetParam();
    ASSERT_TRUE(harness.WriteEmulatorSettings(c.emulatorIni));
    ASSERT_TRUE(StartOnVirtualPrinter(harness));
    ASSERT_TRUE(harness.DropBatch(Receipt));

    const bool ended =
        harness.Await([&] { return harness.Journal().size() >= c.calls.size() && !harness.Boxes().isEmpty(); });
    const QList<QJsonObject> journal = harness.Journal();
    ASSERT_TRUE(ended) << Describe(journal) << harness.Boxes().toStdString() << harness.Errors().toStdString();
    EXPECT_EQ(CallNames(journal), c.calls) << Describe(journal);
    EXPECT_EQ(harness.Boxes().toStdString(), std::string("TALVEN\t") + c.box + "\n");
    EXPECT_FALSE(QFileInfo::exists(harness.FlagFile()));
    const QString roll = harness.Roll();
    EXPECT_EQ(ReceiptsPrinted(harness), c.receipts) << roll.toStdString();

    LetTicksPass(harness);
    EXPECT_EQ(harness.Journal().size(), journal.size()) << Describe(harness.Journal());
    EXPECT_EQ(harness.Roll(), roll);
    EXPECT_EQ(harness.Boxes().count('\n'), 1);
    EXPECT_TRUE(harness.Running());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, DriverFaultTest,
    ::testing::Values(
        DriverFault{"ShiftRefusedIsShownWithItsCode", "[IdLastErrAfter]\nSmenBegin=5\n", Through(6) << "CloseFP",
                    "Принтер не открыл смену, код ошибки 5.", 0},
        DriverFault{"ShiftFails", "[ExceptionOn]\nSmenBegin=Нет бумаги\n", Through(5), "Нет бумаги.", 0},
        DriverFault{"ReceiptNotBegun", "[ExceptionOn]\nBegChk=Нет бумаги\n", Through(7), "Нет бумаги.", 0},
        DriverFault{"FirstSaleFails", "[ExceptionOn]\nFullProd=Нет бумаги\n", Through(8), "Нет бумаги.", 0},
        DriverFault{"DiscountFails", "[ExceptionOn]\nNacSkd=Нет бумаги\n", Through(10), "Нет бумаги.", 0},
        DriverFault{"PaymentFails", "[ExceptionOn]\nOplata=Нет бумаги\n", Through(11), "Нет бумаги.", 0},
        DriverFault{"PaymentRefusedQuietly", "[IdLastErrAfter]\nOplata=23\n", Through(12),
                    "Оплата меньше суммы чека: итог 13,50, оплачено 0,00 (ошибка 23)", 0},
        DriverFault{"ReceiptNotEnded", "[ExceptionOn]\nEndChk=Нет бумаги\n", Through(12), "Нет бумаги.", 0},
        DriverFault{"ReceiptRefusedToClose", "[IdLastErrAfter]\nEndChk=7\n", Through(13),
                    "Принтер не закрыл чек, код ошибки 7.", 0},
        DriverFault{"SessionNotClosed", "[ExceptionOn]\nCloseFP=Нет связи\n", Through(14), "Нет связи.", 1},
        // A printer that does not answer its search stops the batch: no later line reaches the driver.
        DriverFault{"PrinterNotFound", "[Faults]\nFindFP=3\n", {"ShowErr", "FindFP", "CloseFP"},
                    "Драйвер не нашёл кассу.", 0}),
    [](const ::testing::TestParamInfo<DriverFault>& fault) { return std::string(fault.param.name); });

} // namespace
} // namespace talven::e2e

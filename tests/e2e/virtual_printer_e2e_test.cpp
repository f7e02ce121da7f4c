// The built program with the bundled virtual printer on the virtual line, each test in a profile of
// its own: what arrives at the printer (its journal) and what it prints (its roll).
#include "tests/e2e/program_harness.h"
#include "tests/support/windows_1251.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

namespace talven::e2e {
namespace {

// The calls of a session opened for sales, and of a report session (two searches, one log-in).
const QStringList SalesOpening{"ShowErr", "FindFP", "InitFP", "FactoryNumberStr", "ModelFP"};
const QStringList ReportOpening{"ShowErr", "FindFP", "ShowErr", "FindFP", "InitFP", "FactoryNumberStr", "ModelFP"};
const QStringList ReceiptOpening{"ExecProcFP SmenBegin", "IdLastErr", "ExecProcFP BegChk"};

class VirtualPrinterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(harness.IsValid()); }

    // Starts the program on a virtual line and hands it one CommandFile, written in Windows-1251.
    void Run(const QString& commands, bool silentLine = false)
    {
        harness.Store("OpenFile0", harness.Exchange());
        const int port = harness.StartVirtualLine(silentLine);
        ASSERT_GE(port, 0) << harness.Trouble().toStdString();
        harness.Store("portNumber", port);
        ASSERT_TRUE(harness.Start());
        const QByteArray file = QByteArray::fromStdString(testing::ToWindows1251(commands.toStdString()));
        ASSERT_FALSE(file.isEmpty());
        ASSERT_TRUE(harness.DropBatch(file));
    }

    // Waits for the journal to hold `calls` calls and returns it.
    QList<QJsonObject> AwaitJournal(qsizetype calls)
    {
        const bool arrived = harness.AwaitJournalCalls(static_cast<int>(calls));
        const QList<QJsonObject> journal = harness.Journal();
        EXPECT_TRUE(arrived) << Describe(journal) << harness.Errors().toStdString() << harness.Boxes().toStdString();
        return journal;
    }

    ProgramHarness harness;
};

bool AllSucceeded(const QList<QJsonObject>& journal)
{
    return std::all_of(journal.begin(), journal.end(), [](const QJsonObject& call) { return call.value("status") == "ok"; });
}

// Whether the patterns match the text one below the other, each after the previous one's match.
::testing::AssertionResult MatchesInOrder(const QString& text, const QStringList& patterns)
{
    qsizetype from = 0;
    for (const QString& pattern : patterns) {
        const QRegularExpressionMatch match = QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text, from);
        if (!match.hasMatch())
            return ::testing::AssertionFailure() << "no \"" << pattern.toStdString() << "\" below character " << from
                                                 << " of\n" << text.toStdString();
        from = match.capturedEnd();
    }
    return ::testing::AssertionSuccess();
}

// docs/virtual-printer.md's settings example, pasted into emulator.ini as it stands: the sample receipt
// and a Z report (which needs the access code) print with its heading, and no comment reaches the roll.
TEST_F(VirtualPrinterTest, TheDocumentedSettingsPastedAsTheyStandPrintTheSampleReceipt)
{
    const QString document = QString::fromUtf8(ReadFile(TALVEN_SOURCE_DIR "/docs/virtual-printer.md"));
    const qsizetype begin = document.indexOf("```ini\n[Printer]\n");
    ASSERT_GE(begin, 0) << "no settings example in docs/virtual-printer.md";
    const qsizetype body = document.indexOf('\n', begin) + 1;
    const QString example = document.mid(body, document.indexOf("```", body) - body);
    ASSERT_TRUE(example.contains("; ")) << "the example carries no comment to try";
    ASSERT_TRUE(harness.WriteEmulatorSettings(example.toUtf8()));

    harness.Store("OpenFile0", harness.Exchange());
    const int port = harness.StartVirtualLine();
    ASSERT_GE(port, 0) << harness.Trouble().toStdString();
    harness.Store("portNumber", port);
    ASSERT_TRUE(harness.Start());
    ASSERT_TRUE(harness.DropBatch(ReadFile(TALVEN_SOURCE_DIR "/emulator/samples/Check.inp") + "Z;1;3\r\n"));
    ASSERT_TRUE(harness.Await([&] { return harness.Roll().contains("Z-ОТЧЕТ") || !harness.Boxes().isEmpty(); }))
        << harness.Errors().toStdString();
    EXPECT_TRUE(harness.Boxes().isEmpty()) << harness.Boxes().toStdString();
    const QString roll = harness.Roll();
    EXPECT_TRUE(AllSucceeded(harness.Journal())) << Describe(harness.Journal());
    EXPECT_TRUE(roll.contains("ИТОГ")) << roll.toStdString();
    EXPECT_TRUE(roll.contains("ВИРТУАЛЬНЫЙ ФИСКАЛЬНЫЙ ПРИНТЕР\n")) << roll.toStdString();
    EXPECT_FALSE(roll.contains("; ")) << roll.toStdString();
}

TEST_F(VirtualPrinterTest, ASalesReceiptTakesTheRoadOfOneReceipt)
{
    Run("S;1;Хлеб ржаной;2;45.50;шт;1;1;4601234567890\r\n"
        "S;1;Молоко 3,2%;1;89.90;л;2;1;4607012345678\r\n"
        "D;1;0;5\r\n"
        "T;1;0;200\r\n");
    const QList<QJsonObject> journal = AwaitJournal(16);
    ASSERT_EQ(CallNames(journal), (SalesOpening + ReceiptOpening +
                                   QStringList{"FullProd", "FullProd", "NacSkd", "Oplata", "ExecProcFP EndChk",
                                               "IdLastErr", "CloseFP", "CloseFP"}))
        << Describe(journal);
    EXPECT_TRUE(AllSucceeded(journal)) << Describe(journal);
    EXPECT_EQ(journal[0].value("args"), QJsonArray{1});                // ShowErr
    EXPECT_EQ(journal[1].value("args"), QJsonArray{1});                // FindFP
    EXPECT_EQ(journal[2].value("args"), (QJsonArray{"1", "******"})); // InitFP, the code masked
    // The seven fields of a sale line in the order the printer takes them.
    EXPECT_EQ(journal[8].value("args"), (QJsonArray{"4601234567890", "2", "45.50", "1", "1", "шт", "Хлеб ржаной"}));
    EXPECT_EQ(journal[10].value("args"), (QJsonArray{"0", "5", 0}));
    EXPECT_EQ(journal[11].value("args"), (QJsonArray{"0", "200"}));
    EXPECT_TRUE(MatchesInOrder(harness.Roll(), {"КАССОВЫЙ ЧЕК. ПРИХОД", "^Хлеб ржаной$", "^  2,000 шт × 45,50 +=91,00 А$",
                                                "^Молоко 3,2%$", "^  1,000 л × 89,90 +=89,90 Б$", "^СКИДКА 5% +-9,05$",
                                                "^ИТОГ +=171,85$", "^НАЛИЧНЫМИ +=200,00$", "^СДАЧА +=28,15$"}));
    EXPECT_TRUE(harness.Boxes().isEmpty()) << harness.Boxes().toStdString();
}

struct BatchCase {
    const char* name;
    const char* commands; // UTF-8 here, Windows-1251 in the file
    QStringList calls;
    QStringList roll; // patterns the roll matches one below the other
};

void PrintTo(const BatchCase& batch, std::ostream* out) { *out << batch.name; }

class BatchTest : public VirtualPrinterTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchTest, ReachesThePrinterAndItsRoll)
{
    const BatchCase& batch = GetParam();
    Run(QString::fromUtf8(batch.commands));
    const QList<QJsonObject> journal = AwaitJournal(batch.calls.size());
    EXPECT_EQ(CallNames(journal), batch.calls) << Describe(journal);
    EXPECT_TRUE(AllSucceeded(journal)) << Describe(journal);
    EXPECT_TRUE(MatchesInOrder(harness.Roll(), batch.roll));
    EXPECT_TRUE(harness.Boxes().isEmpty()) << harness.Boxes().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Commands, BatchTest,
    ::testing::Values(
        BatchCase{"XReport", "X;1\r\n", ReportOpening + QStringList{"ExecProcFP PrintReport", "CloseFP", "CloseFP"},
                  {"^ +X-ОТЧЕТ$", "^ИТОГ ПРОДАЖ +=0,00$"}},
        BatchCase{"ZReportThenTheFiscalMemoryReportThatListsIt", "I;1;100\r\nZ;1;3\r\nR;1;1;1\r\n",
                  SalesOpening + ReceiptOpening + QStringList{"ExecProcFP InOut", "ExecProcFP EndChk", "IdLastErr"} +
                      ReportOpening + QStringList{"ExecProcFP PrintReport", "CloseFP"} + ReportOpening +
                      QStringList{"ExecProcFP FMReport", "CloseFP", "CloseFP"},
                  {"Z-ОТЧЕТ. ЗАКРЫТИЕ СМЕНЫ", "^ВНЕСЕНИЙ 1 +=100,00$", "^ЗАПИСЬ ФП +1$", " Док 3$",
                   "ОТЧЕТ ФП ПОЛНЫЙ", "СМЕНЫ С 1 ПО 1", "^СМЕНА 1 ", "^ВНЕСЕНИЙ 1 +=100,00$", "^Z-ОТЧЕТ, ДОК +3$",
                   "^ЗАПИСЕЙ +1$"}},
        // The amount is read with the locale's "." and reaches the printer in hundredths.
        BatchCase{"CashMovement", "I;1;12.5\r\n",
                  SalesOpening + ReceiptOpening +
                      QStringList{"ExecProcFP InOut", "ExecProcFP EndChk", "IdLastErr", "CloseFP"},
                  {"^ +ВНЕСЕНИЕ$", "^СУММА +=12,50$"}},
        BatchCase{"ZeroReceipt", "N;1\r\n",
                  SalesOpening + ReceiptOpening +
                      QStringList{"ExecProcFP PrintComment", "ExecProcFP EndChk", "IdLastErr", "CloseFP"},
                  {"^Нулевой чек$", "^ИТОГ +=0,00$"}},
        // Letters from the whole Windows-1251 range, up to the last byte, "я".
        BatchCase{"CyrillicNameKeepsEveryLetter", "S;1;Ёлочный шар «Снег» №5 — ёж, я;1;10;шт;1;1;0\r\nT;1;1;10\r\n",
                  SalesOpening + ReceiptOpening +
                      QStringList{"FullProd", "Oplata", "ExecProcFP EndChk", "IdLastErr", "CloseFP", "CloseFP"},
                  {"^Ёлочный шар «Снег» №5 — ёж, я$", "^  1,000 шт × 10,00 +=10,00 А$", "^БЕЗНАЛИЧНЫМИ +=10,00$"}}),
    [](const ::testing::TestParamInfo<BatchCase>& test) { return std::string(test.param.name); });

TEST_F(VirtualPrinterTest, ARefusedShiftEndsTheBatchBeforeTheReceiptWithItsCodeShown)
{
    ASSERT_TRUE(harness.WriteEmulatorSettings("[IdLastErrAfter]\nSmenBegin=5\n"));
    Run("S;1;Хлеб;1;10;шт;1;1;0\r\nT;1;0;10\r\nN;1\r\n");
    const QList<QJsonObject> journal = AwaitJournal(8);
    ASSERT_EQ(CallNames(journal), (SalesOpening + QStringList{"ExecProcFP SmenBegin", "IdLastErr", "CloseFP"}))
        << Describe(journal);
    EXPECT_EQ(journal[6].value("result"), 5);
    EXPECT_EQ(harness.Roll(), "");
    ASSERT_TRUE(harness.AwaitBox()) << harness.Errors().toStdString();
    EXPECT_EQ(QString::fromUtf8(harness.Boxes()), "TALVEN\tПринтер не открыл смену, код ошибки 5.\n");
}

TEST_F(VirtualPrinterTest, AFailingSaleStopsTheBatchWithItsErrorShown)
{
    ASSERT_TRUE(harness.WriteEmulatorSettings("[ExceptionOn]\nFullProd=Нет бумаги\n"));
    Run("S;1;Хлеб;1;10;шт;1;1;0\r\nS;1;Соль;1;20;шт;1;1;0\r\nT;1;0;30\r\nN;1\r\n");
    ASSERT_TRUE(harness.AwaitBox()) << Describe(harness.Journal()) << harness.Errors().toStdString();
    EXPECT_EQ(QString::fromUtf8(harness.Boxes()), "TALVEN\tНет бумаги.\n");
    // The box comes after the batch has ended: nothing more arrives, not even the closing CloseFP.
    const QList<QJsonObject> journal = harness.Journal();
    ASSERT_EQ(CallNames(journal), (SalesOpening + ReceiptOpening + QStringList{"FullProd"})) << Describe(journal);
    EXPECT_EQ(journal.last().value("status"), "exception");
    EXPECT_FALSE(harness.Roll().contains("КАССОВЫЙ ЧЕК"));
    EXPECT_TRUE(harness.Running());
}

TEST_F(VirtualPrinterTest, ASilentLineGetsNoDriverCall)
{
    Run("N;1\r\n", true);
    ASSERT_TRUE(harness.AwaitFlagTaken());
    // One batch at a time: this one runs after the first has ended, and its bad amount fails before any
    // printer search, so its box marks the end of the first.
    ASSERT_TRUE(harness.DropBatch("I;1;x\r\n"));
    ASSERT_TRUE(harness.AwaitBox()) << harness.Errors().toStdString();
    EXPECT_EQ(harness.Boxes(), "TALVEN\t'x' is not a valid floating point value.\n");
    EXPECT_TRUE(harness.Journal().isEmpty()) << Describe(harness.Journal());
    EXPECT_EQ(harness.Roll(), "");
}

TEST_F(VirtualPrinterTest, WithoutTheProbeAPrinterWithoutASpeakingLinePrints)
{
    harness.Store("OpenFile0", harness.Exchange());
    harness.Store("ProbePort", "0");
    ASSERT_TRUE(harness.Start());
    ASSERT_TRUE(harness.DropBatch(QByteArray::fromStdString(testing::ToWindows1251("S;1;Хлеб;1;10;шт;1;1;0\r\nT;1;0;10\r\n"))));
    const QList<QJsonObject> journal = AwaitJournal(14);
    EXPECT_EQ(CallNames(journal), (SalesOpening + ReceiptOpening +
                                   QStringList{"FullProd", "Oplata", "ExecProcFP EndChk", "IdLastErr", "CloseFP", "CloseFP"}))
        << Describe(journal);
    EXPECT_TRUE(MatchesInOrder(harness.Roll(), {"КАССОВЫЙ ЧЕК. ПРИХОД", "^Хлеб$", "^ИТОГ +=10,00$"}));
    EXPECT_TRUE(harness.Boxes().isEmpty()) << harness.Boxes().toStdString();
}

// A writer recovering from its own crash asks for its batch by the id it gave it, while TALVEN runs.
TEST_F(VirtualPrinterTest, TheWritersBatchIdFindsItsOutcome)
{
    Run("ID;sale-42\r\nN;1\r\n");
    const QString history = harness.Data() + "/talven/history.log";
    ASSERT_TRUE(harness.Await([&] { return ReadFile(history).contains("sale-42"); })) << harness.Errors().toStdString();
    ASSERT_TRUE(harness.Running());

    const ProgramHarness::Answer found = harness.Ask({"--outcome", "sale-42"});
    EXPECT_EQ(found.exitStatus, 0) << found.output.toStdString();
    for (const char* line : {"Status=printed\n", "Documents=1\n", "OpenDocument=no\n", "Id=sale-42\n"})
        EXPECT_TRUE(found.output.contains(line)) << line << "\n" << found.output.toStdString();
    const QByteArray hash = QCryptographicHash::hash(ReadFile(harness.CommandFile()), QCryptographicHash::Sha256).toHex();
    EXPECT_EQ(harness.Ask({"--outcome", QString::fromLatin1(hash)}).output, found.output);

    EXPECT_EQ(harness.Ask({"--outcome", "sale-43"}).exitStatus, 1);
    EXPECT_EQ(harness.Ask({"--outcome"}).exitStatus, 2);
    const ProgramHarness::Answer version = harness.Ask({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_TRUE(version.output.startsWith("TALVEN ")) << version.output.toStdString();
    EXPECT_EQ(harness.Ask({"--help"}).exitStatus, 0);
    EXPECT_TRUE(harness.Running()) << "the first TALVEN runs on";
}

// A driver that finds no printer is no printed batch: the writer is told "stopped", with the reason.
TEST_F(VirtualPrinterTest, APrinterTheDriverCannotFindStopsTheBatch)
{
    harness.Store("ResultFile", 1);
    ASSERT_TRUE(harness.WriteEmulatorSettings("[Faults]\nFindFP=3\n"));
    Run("N;1\r\nX;1\r\n");
    const QString result = harness.Exchange() + "/Check.out";
    ASSERT_TRUE(harness.Await([&] { return QFileInfo::exists(result); })) << harness.Errors().toStdString();
    const std::string text = ReadFile(result).toStdString();
    EXPECT_NE(text.find("Status=stopped\r\nLine=1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(testing::ToWindows1251("Message=Драйвер не нашёл кассу.\r\n")), std::string::npos) << text;
    EXPECT_NE(text.find("Documents=0\r\n"), std::string::npos) << text;
    EXPECT_FALSE(harness.Roll().contains("Нулевой чек"));
}

} // namespace
} // namespace talven::e2e

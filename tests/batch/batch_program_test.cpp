// The built program with the bundled virtual printer: what a batch leaves for its writer (the result
// file, when asked for), the history in the user's data folder, the encodings of the CommandFile, and
// failures the printer tells only by its error code.
#include "tests/e2e/program_harness.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

namespace talven::e2e {
namespace {

const QByteArray Receipt = "S;1;Bread;1;10.00;pc;1;1;4601234567890\r\nT;1;0;100\r\n";

class BatchProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(harness.IsValid()); }

    void Start()
    {
        harness.Store("OpenFile0", harness.Exchange());
        const int port = harness.StartVirtualLine();
        ASSERT_GE(port, 0) << harness.Trouble().toStdString();
        harness.Store("portNumber", port);
        ASSERT_TRUE(harness.Start());
    }

    QString ResultFile() const { return harness.Exchange() + "/Check.out"; }
    QString History() const { return harness.Data() + "/talven/history.log"; }

    // The result file once it is there, read as the writer reads an INI file in Windows-1251.
    std::map<QString, QString> AwaitResult()
    {
        EXPECT_TRUE(harness.Await([&] { return QFileInfo::exists(ResultFile()); }))
            << harness.Errors().toStdString() << harness.Boxes().toStdString();
        const QByteArray bytes = ReadFile(ResultFile());
        EXPECT_TRUE(bytes.startsWith("[Batch]\r\n")) << bytes.toStdString();
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        std::map<QString, QString> values;
        for (const QByteArray& line : bytes.split('\n').mid(1)) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0)
                values[QString::fromLatin1(line.left(equals))] = Windows1251(line.mid(equals + 1).chopped(1));
        }
        return values;
    }

    static QString Windows1251(const QByteArray& bytes)
    {
        QString text;
        for (const char byte : bytes) {
            const auto code = static_cast<unsigned char>(byte);
            // The letters А..я take 0xC0..0xFF in the code page; the tests' texts need no others.
            text += code >= 0xC0 ? QChar(0x0410 + code - 0xC0) : QChar(code);
        }
        return text;
    }

    QStringList HistoryLines() const { return QString::fromUtf8(ReadFile(History())).split('\n', Qt::SkipEmptyParts); }

    ProgramHarness harness;
};

TEST_F(BatchProgramTest, AResultFileAskedForReplacesTheLastOneWhenTheBatchEnds)
{
    harness.Store("ResultFile", "1");
    Start();
    ASSERT_TRUE(WriteFile(ResultFile(), "[Batch]\r\nStatus=failed\r\n"));
    ASSERT_TRUE(harness.DropBatch(Receipt));
    ASSERT_TRUE(harness.Await([&] { return !QFileInfo::exists(ResultFile()) || !QFileInfo::exists(harness.FlagFile()); }));

    std::map<QString, QString> result = AwaitResult();
    EXPECT_EQ(result["Status"], "printed");
    EXPECT_EQ(result["Line"], "0");
    EXPECT_EQ(result["Message"], "");
    EXPECT_EQ(result["PrinterError"], "0");
    EXPECT_EQ(result["Lines"], "2");
    EXPECT_EQ(result["CommandFile"], QCryptographicHash::hash(Receipt, QCryptographicHash::Sha256).toHex());
    EXPECT_TRUE(result["Started"].contains(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[-+]\d\d:\d\d$)")))
        << result["Started"].toStdString();
    EXPECT_EQ(harness.Journal().last().value("operation"), "CloseFP");
    EXPECT_TRUE(harness.Boxes().isEmpty()) << harness.Boxes().toStdString();

    ASSERT_TRUE(harness.Await([&] { return HistoryLines().size() == 1; }));
    EXPECT_TRUE(HistoryLines()[0].contains("\tprinted\t0\t2\t0\t" + result["CommandFile"] + "\t"));
    EXPECT_TRUE(harness.Errors().contains("talven: batch ")) << harness.Errors().toStdString();
}

TEST_F(BatchProgramTest, WithoutTheSettingNoResultFileIsWrittenButTheHistoryIs)
{
    Start();
    ASSERT_TRUE(harness.DropBatch("X;1\r\n"));
    ASSERT_TRUE(harness.Await([&] { return HistoryLines().size() == 1; })) << harness.Errors().toStdString();
    EXPECT_TRUE(HistoryLines()[0].contains("\tprinted\t"));
    EXPECT_FALSE(QFileInfo::exists(ResultFile()));
}

TEST_F(BatchProgramTest, ARefusedShiftIsShownWithItsCodeAndTheWriterToldTheBatchStopped)
{
    harness.Store("ResultFile", "1");
    ASSERT_TRUE(harness.WriteEmulatorSettings("[IdLastErrAfter]\nSmenBegin=5\n"));
    Start();
    ASSERT_TRUE(harness.DropBatch(Receipt));
    ASSERT_TRUE(harness.AwaitBox()) << harness.Errors().toStdString();
    EXPECT_EQ(harness.Boxes().toStdString(), "TALVEN\tПринтер не открыл смену, код ошибки 5.\n");
    EXPECT_EQ(harness.Journal().last().value("operation"), "CloseFP") << Describe(harness.Journal());
    std::map<QString, QString> result = AwaitResult();
    EXPECT_EQ(result["Status"], "stopped");
    EXPECT_EQ(result["Line"], "1");
    EXPECT_EQ(result["Message"], "Принтер не открыл смену, код ошибки 5.");
    EXPECT_EQ(result["PrinterError"], "5");
    EXPECT_EQ(result["Lines"], "1");
}

TEST_F(BatchProgramTest, AReceiptThePrinterDidNotCloseIsAnErrorWithItsCode)
{
    harness.Store("ResultFile", "1");
    ASSERT_TRUE(harness.WriteEmulatorSettings("[IdLastErrAfter]\nEndChk=7\n"));
    Start();
    ASSERT_TRUE(harness.DropBatch(Receipt + "X;1\r\n"));
    ASSERT_TRUE(harness.AwaitBox()) << harness.Errors().toStdString();
    EXPECT_EQ(harness.Boxes().toStdString(), "TALVEN\tПринтер не закрыл чек, код ошибки 7.\n");
    std::map<QString, QString> result = AwaitResult();
    EXPECT_EQ(result["Status"], "failed");
    EXPECT_EQ(result["Line"], "2");
    EXPECT_EQ(result["PrinterError"], "7");
    EXPECT_EQ(result["Lines"], "1");
    EXPECT_EQ(harness.Journal().last().value("operation"), "IdLastErr") << Describe(harness.Journal());
}

// A refused file is answered once and its announcement taken: the writer's next CommandFile, written
// after that answer, waits for its own announcement instead of being run half-written.
TEST_F(BatchProgramTest, ARefusedFileIsClaimedAndAnsweredOnceAndTheNextFileWaitsForItsAnnouncement)
{
    Start();
    ASSERT_TRUE(harness.DropBatch("\r\nX;1\r\n"));
    ASSERT_TRUE(harness.AwaitBox()) << harness.Errors().toStdString();
    EXPECT_FALSE(QFileInfo::exists(harness.FlagFile()));
    ASSERT_TRUE(WriteFile(harness.CommandFile(), "X;1\r\n"));
    // Ticks keep coming; nothing announces the new file yet.
    harness.Await([] { return false; }, 2500);
    EXPECT_EQ(harness.Boxes().toStdString(), "TALVEN\tList index out of bounds (0)\n");
    ASSERT_EQ(HistoryLines().size(), 1);
    EXPECT_TRUE(HistoryLines()[0].contains("\tfailed\t1\t0\t")) << HistoryLines()[0].toStdString();
    EXPECT_TRUE(harness.Journal().isEmpty()) << Describe(harness.Journal());

    ASSERT_TRUE(WriteFile(harness.FlagFile(), {}));
    ASSERT_TRUE(harness.AwaitFlagTaken()) << harness.Errors().toStdString();
    ASSERT_TRUE(harness.Await([&] { return HistoryLines().size() == 2; }));
    EXPECT_TRUE(HistoryLines()[1].contains("\tprinted\t"));
}

struct RefusedCase {
    const char* name;
    QByteArray file;
    const char* line;    // the line Check.out names
    std::string message; // as the error box shows it
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedFileTest : public BatchProgramTest, public ::testing::WithParamInterface<RefusedCase> {};

// Each of these files used to print its first lines and then fail at the printer, most of them with a
// receipt left begun; checked before its first line runs, it reaches no printer at all.
TEST_P(RefusedFileTest, ReachesNoPrinterAndIsAnsweredNamingItsLine)
{
    const RefusedCase& c = GetParam();
    harness.Store("ResultFile", "1");
    Start();
    ASSERT_TRUE(harness.DropBatch(c.file));
    std::map<QString, QString> result = AwaitResult();
    EXPECT_EQ(result["Status"], "failed");
    EXPECT_EQ(result["Line"], c.line);
    EXPECT_EQ(result["Lines"], "0");
    EXPECT_EQ(result["Documents"], "0");
    EXPECT_EQ(result["OpenDocument"], "no");
    ASSERT_TRUE(harness.AwaitBox()) << harness.Errors().toStdString();
    EXPECT_EQ(harness.Boxes().toStdString(), "TALVEN\t" + c.message + "\n");
    // The answer is written at the batch's end: any printer call would be in the journal by now.
    EXPECT_TRUE(harness.Journal().isEmpty()) << Describe(harness.Journal());
    EXPECT_TRUE(harness.Roll().isEmpty()) << harness.Roll().toStdString();
}

const QByteArray Bread = "S;1;Bread;1;10.00;pc;1;1;4601234567890\r\n";

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFileTest,
    ::testing::Values(
        RefusedCase{"AQuantityThatIsNoNumber", Bread + "S;1;Milk;abc;10.00;pc;1;1;0\r\nT;1;0;100\r\n", "2",
                    "Строка 2 файла команд: поле 3 (количество) должно быть числом, а не «abc»."},
        RefusedCase{"APaymentThatIsNoNumber", Bread + "T;1;0;2x0\r\n", "2",
                    "Строка 2 файла команд: поле 3 (сумма оплаты) должно быть числом, а не «2x0»."},
        RefusedCase{"AReportEndThatIsNoDate", "X;1\r\nR;1;01.02.2024;31.02.2024\r\n", "2",
                    "Строка 2 файла команд: поле 3 (конец отчёта) должно быть датой в формате d.MM.yyyy, а не "
                    "«31.02.2024»."},
        RefusedCase{"AReceiptWithoutItsPayment", Bread + Bread, "2",
                    "Строка 2 файла команд: файл кончается, а чек, начатый в строке 1, не завершён строкой «T»."},
        RefusedCase{"AReceiptAfterAReport", "X;1\r\n" + Bread + "T;1;0;100\r\n", "2",
                    "Строка 2 файла команд: чек может быть только первым документом пакета, а в строке 1 уже стоит «X»."},
        RefusedCase{"ASecondReceipt", Bread + "T;1;0;100\r\n" + Bread + "T;1;0;100\r\n", "3",
                    "Строка 3 файла команд: второй чек в пакете: чек может быть только один, и он завершён в строке 2."},
        RefusedCase{"ASaleInLowerCase", Bread + "s;1;Milk;1;20.00;pc;1;1;0\r\nT;1;0;100\r\n", "2",
                    "Строка 2 файла команд: команда «s» написана не в том регистре: нужно «S»."}),
    [](const ::testing::TestParamInfo<RefusedCase>& c) { return std::string(c.param.name); });

// Lines that are no command print nothing, and the writer learns which they were; a payment without its
// amount pays exactly what is due.
TEST_F(BatchProgramTest, ASoundReceiptPrintsAndItsLinesThatAreNoCommandAreNamed)
{
    harness.Store("ResultFile", "1");
    Start();
    ASSERT_TRUE(harness.DropBatch("Q;1\r\nS;1;Bread;2;10.00;pc;;;;\r\n;S\r\nT;1;0;;\r\n"));
    std::map<QString, QString> result = AwaitResult();
    EXPECT_EQ(result["Status"], "printed");
    EXPECT_EQ(result["Documents"], "1");
    EXPECT_EQ(result["Ignored"], "1,3");
    EXPECT_TRUE(harness.Roll().contains("20,00")) << harness.Roll().toStdString();
    EXPECT_TRUE(harness.Boxes().isEmpty()) << harness.Boxes().toStdString();
}

struct RefusalCase {
    const char* name;
    QByteArray batch;
    const char* refused;      // the virtual printer's operation or procedure that fails
    const char* line;
    const char* openDocument; // what the answer says of a receipt left begun
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class WhatARefusalLeaves : public BatchProgramTest, public ::testing::WithParamInterface<RefusalCase> {};

// The printer's next receipt shows what it still held: a receipt left begun is annulled first, one
// it refused the only item of, or a report it refused, leaves nothing.
TEST_P(WhatARefusalLeaves, IsWhatTheAnswerSays)
{
    const RefusalCase& c = GetParam();
    harness.Store("ResultFile", "1");
    ASSERT_TRUE(harness.WriteEmulatorSettings(QByteArray("[ExceptionOn]\n") + c.refused + "=Нет бумаги\n"));
    Start();
    ASSERT_TRUE(harness.DropBatch(c.batch));
    std::map<QString, QString> result = AwaitResult();
    EXPECT_EQ(result["Status"], "failed");
    EXPECT_EQ(result["Line"], c.line);
    EXPECT_EQ(result["Documents"], "0");
    EXPECT_EQ(result["OpenDocument"], c.openDocument);

    ASSERT_TRUE(harness.WriteEmulatorSettings(""));
    ASSERT_TRUE(QFile::remove(ResultFile()));
    ASSERT_TRUE(harness.DropBatch("N;1\r\n"));
    EXPECT_EQ(AwaitResult()["Status"], "printed");
    EXPECT_EQ(harness.Roll().contains("ЧЕК АННУЛИРОВАН"), QString(c.openDocument) == "yes") << harness.Roll().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, WhatARefusalLeaves,
    ::testing::Values(RefusalCase{"AnXReport", "X;1\r\n", "PrintReport", "1", "no"},
                      RefusalCase{"AFiscalMemoryReport", "R;1;1;1\r\n", "FMReport", "1", "no"},
                      RefusalCase{"ACashMovement", "I;1;5\r\n", "InOut", "1", "no"},
                      RefusalCase{"TheReceiptsBeginning", "N;1\r\n", "BegChk", "1", "no"},
                      RefusalCase{"TheFirstSale", Receipt, "FullProd", "1", "no"},
                      RefusalCase{"ThePayment", Receipt, "Oplata", "2", "yes"},
                      RefusalCase{"TheReceiptsEnd", "N;1\r\n", "EndChk", "1", "yes"}),
    [](const ::testing::TestParamInfo<RefusalCase>& c) { return std::string(c.param.name); });

struct EncodingCase {
    const char* name;
    const char* setting; // CommandFileEncoding, none when empty
    QByteArray file;
};

void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

class CommandFileEncodingTest : public BatchProgramTest, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(CommandFileEncodingTest, CyrillicReachesTheRoll)
{
    const EncodingCase& c = GetParam();
    if (*c.setting)
        harness.Store("CommandFileEncoding", c.setting);
    Start();
    ASSERT_TRUE(harness.DropBatch(c.file));
    ASSERT_TRUE(harness.Await([&] { return harness.Roll().contains("ИТОГ"); }))
        << harness.Errors().toStdString() << harness.Boxes().toStdString();
    EXPECT_TRUE(harness.Roll().contains("Хлеб ржаной")) << harness.Roll().toStdString();
    EXPECT_TRUE(harness.Boxes().isEmpty()) << harness.Boxes().toStdString();
}

const QByteArray Utf8Receipt = "S;1;Хлеб ржаной;1;10.00;шт;1;1;0\r\nT;1;0;10\r\n";

INSTANTIATE_TEST_SUITE_P(
    Files, CommandFileEncodingTest,
    ::testing::Values(EncodingCase{"Windows1251ByDefault", "",
                                   "S;1;\xD5\xEB\xE5\xE1 \xF0\xE6\xE0\xED\xEE\xE9;1;10.00;\xF8\xF2;1;1;0\r\nT;1;0;10\r\n"},
                      EncodingCase{"Utf8WithItsMark", "", "\xEF\xBB\xBF" + Utf8Receipt},
                      EncodingCase{"Utf8BySetting", "utf-8", Utf8Receipt}),
    [](const ::testing::TestParamInfo<EncodingCase>& c) { return std::string(c.param.name); });

TEST_F(BatchProgramTest, AnUnknownEncodingSettingStopsTheStartNamingIt)
{
    harness.Store("CommandFileEncoding", "koi8-r");
    Start();
    ASSERT_TRUE(harness.AwaitExit());
    EXPECT_TRUE(QString::fromUtf8(harness.Boxes() + harness.Errors()).contains("koi8-r"))
        << harness.Boxes().toStdString() << harness.Errors().toStdString();
}

} // namespace
} // namespace talven::e2e

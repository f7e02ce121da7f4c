// An exchange folder that others write into besides the writer. Two TALVENs, each of a profile of its
// own and on a virtual printer of its own, watch one folder (two profiles, or two users, set to the
// same folder): each batch belongs to the one that deletes its FlagFile, prints once on that one's
// roll, and the other tells only its own user. Files another account plants are refused and touch
// nothing.
#include "tests/e2e/program_harness.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace talven::e2e {
namespace {

constexpr int Receipts = 20;

QByteArray ItemOf(int receipt) { return "Item-" + QByteArray::number(receipt).rightJustified(2, '0'); }

qsizetype CountIn(const QString& text, const QString& part) { return text.count(part); }

TEST(SharedExchangeFolder, TwoProgramsPrintEachReceiptOnce)
{
    ProgramHarness first;
    ProgramHarness second;
    ASSERT_TRUE(first.IsValid() && second.IsValid());
    for (ProgramHarness* harness : {&first, &second}) {
        harness->Store("OpenFile0", first.Exchange());
        harness->Store("ProbePort", "0");
        harness->Store("ResultFile", 1);
        harness->SetEnvironment("XDG_RUNTIME_DIR", QFileInfo(harness->Config()).path() + "/run");
        ASSERT_TRUE(harness->Start());
    }

    // The writer's protocol: its last answer removed, the CommandFile, the FlagFile, then the answer.
    const QString result = first.Exchange() + "/Check.out";
    for (int receipt = 1; receipt <= Receipts; ++receipt) {
        QFile::remove(result);
        const QByteArray id = "receipt-" + QByteArray::number(receipt);
        ASSERT_TRUE(first.DropBatch("ID;" + id + "\r\nS;1;" + ItemOf(receipt) + ";1;10.00;pc;1;1;0\r\nT;1;0;10\r\n"));
        ASSERT_TRUE(first.Await([&] { return ReadFile(result).contains("\r\nId=" + id + "\r\n"); }))
            << first.Errors().toStdString() << second.Errors().toStdString();
        EXPECT_TRUE(ReadFile(result).contains("Status=printed\r\n")) << ReadFile(result).toStdString();
    }
    ASSERT_TRUE(second.Running());

    const QString rolls = first.Roll() + second.Roll();
    const QString histories = QString::fromUtf8(ReadFile(first.Data() + "/talven/history.log") +
                                                ReadFile(second.Data() + "/talven/history.log"));
    for (int receipt = 1; receipt <= Receipts; ++receipt) {
        EXPECT_EQ(CountIn(rolls, "\n" + ItemOf(receipt) + "\n"), 1) << ItemOf(receipt).toStdString();
        EXPECT_EQ(CountIn(histories, "\treceipt-" + QString::number(receipt) + "\t"), 1) << receipt;
    }
    // What the one that lost a batch tells its user, and only that.
    for (ProgramHarness* harness : {&first, &second}) {
        for (const QByteArray& box : harness->Boxes().split('\n')) {
            if (!box.isEmpty()) {
                EXPECT_TRUE(box.startsWith("TALVEN\tПакет взяла другая программа: файл ")) << box.toStdString();
            }
        }
        EXPECT_FALSE(harness->Errors().contains("\tfailed\t")) << harness->Errors().toStdString();
    }
}

// Another account with the right to write the folder gives the announcement a second name. The
// writer's last answer stays, the refusal is told once however many ticks see it, and once the
// second name is gone the batch runs, once.
TEST(SharedExchangeFolder, ASecondNamePlantedTouchesNothingAndTheBatchRunsOnceItIsGone)
{
    ProgramHarness harness;
    ASSERT_TRUE(harness.IsValid());
    harness.Store("OpenFile0", harness.Exchange());
    harness.Store("ProbePort", "0");
    harness.Store("ResultFile", 1);
    const QString result = harness.Exchange() + "/Check.out";
    const QByteArray writersAnswer = "[Batch]\r\nStatus=printed\r\nId=the-writers-last\r\n";
    ASSERT_TRUE(WriteFile(result, writersAnswer));
    ASSERT_TRUE(harness.DropBatch("ID;planted-1\r\nS;1;" + ItemOf(1) + ";1;10.00;pc;1;1;0\r\nT;1;0;10\r\n"));
    const QString secondName = QFileInfo(harness.Config()).path() + "/second-name";
    ASSERT_EQ(::link(harness.FlagFile().toLocal8Bit().constData(), secondName.toLocal8Bit().constData()), 0);
    ASSERT_TRUE(harness.Start());

    ASSERT_TRUE(harness.AwaitBox()) << harness.Errors().toStdString();
    harness.Await([] { return false; }, 2500); // ticks that look at the files again
    EXPECT_EQ(harness.Boxes().count('\n'), 1) << harness.Boxes().toStdString();
    EXPECT_TRUE(harness.Boxes().contains("имеет ещё одно имя")) << harness.Boxes().toStdString();
    EXPECT_EQ(ReadFile(result), writersAnswer);
    EXPECT_EQ(harness.Errors().count("talven: batch "), 1) << harness.Errors().toStdString();
    EXPECT_TRUE(harness.Journal().isEmpty()) << Describe(harness.Journal());

    ASSERT_TRUE(QFile::remove(secondName));
    ASSERT_TRUE(harness.Await([&] { return ReadFile(result).contains("\r\nId=planted-1\r\n"); }))
        << harness.Errors().toStdString() << harness.Boxes().toStdString();
    EXPECT_TRUE(ReadFile(result).contains("Status=printed\r\n"));
    harness.Await([] { return false; }, 2500);
    EXPECT_EQ(CountIn(harness.Roll(), "\n" + ItemOf(1) + "\n"), 1);
    EXPECT_EQ(harness.Boxes().count('\n'), 1) << harness.Boxes().toStdString();
}

} // namespace
} // namespace talven::e2e

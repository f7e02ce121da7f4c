#include "tests/emulator/printer_harness.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <sqlite3.h>

namespace talven::emulator::testing {
namespace {

TEST(PersistenceTest, ThePrinterCarriesOnAfterARestart)
{
    Profile profile;
    {
        DriverLibrary library;
        Printer p(library);
        p.BeginReceipt();
        ASSERT_EQ(p.Method("FullProd", {"", "1", "100", "", "1", "", "Книга"}).status, TALVEN_OK);
        ASSERT_EQ(p.Method("Oplata", {"0", "100"}).status, TALVEN_OK);
        ASSERT_EQ(p.Proc("EndChk").status, TALVEN_OK);
        Printer reports(library);
        reports.OpenReports();
        ASSERT_EQ(reports.Proc("PrintReport", 1, "21").status, TALVEN_OK);
        p.BeginReceipt();
        ASSERT_EQ(p.Method("FullProd", {"", "2", "25", "", "1", "", "Тетрадь"}).status, TALVEN_OK);
    } // every object released and the library unloaded while a receipt is open

    DriverLibrary library;
    Printer p(library);
    p.OpenSales();
    ASSERT_EQ(p.Method("Oplata", {"0", "50"}).status, TALVEN_OK);
    const Reply end = p.Proc("EndChk");
    ASSERT_EQ(end.status, TALVEN_OK) << end.description;
    EXPECT_EQ(end.out[3], "5"); // opening, receipt, Z, opening, this receipt

    Printer reports(library);
    reports.OpenReports();
    ASSERT_EQ(reports.Proc("PrintReport", 1, "10").status, TALVEN_OK);
    ASSERT_EQ(reports.Proc("FMReport", 5, "2,0,0,1,9").status, TALVEN_OK);
    const std::string roll = profile.Roll();
    const std::string restarted = roll.substr(roll.rfind("КАССОВЫЙ ЧЕК"));
    EXPECT_NE(restarted.find("Тетрадь\n"), std::string::npos) << restarted;
    EXPECT_TRUE(HasLine(restarted, "Смена 2", "Чек 1"));
    EXPECT_TRUE(HasLine(restarted, "ИТОГ ПРОДАЖ", "=50,00"));
    EXPECT_TRUE(HasLine(restarted, "НЕОБНУЛЯЕМЫЙ ИТОГ", "=150,00"));
    EXPECT_TRUE(HasLine(restarted, "НАЛИЧНЫХ В КАССЕ", "=150,00"));
    EXPECT_TRUE(HasLine(restarted, "ЗАПИСЕЙ", "1"));
    EXPECT_TRUE(HasLine(restarted, "ИТОГО ЗА ПЕРИОД", "=100,00"));

    const std::string last = profile.JournalLines().back();
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(last)).object()["object"].toInt(), 4);
}

TEST(PersistenceTest, FiscalRecordsCannotBeChangedOrRemoved)
{
    Profile profile;
    {
        DriverLibrary library;
        Printer p(library);
        p.OpenSales();
        Printer reports(library);
        reports.OpenReports();
        ASSERT_EQ(reports.Proc("PrintReport", 1, "21").status, TALVEN_OK);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((profile.DataFolder() / "state.sqlite").c_str(), &db), SQLITE_OK);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close);
    for (const char* change : {"UPDATE fiscal_memory SET sales_1 = 1", "DELETE FROM fiscal_memory"}) {
        SCOPED_TRACE(change);
        EXPECT_NE(sqlite3_exec(db, change, nullptr, nullptr, nullptr), SQLITE_OK);
    }
}

} // namespace
} // namespace talven::emulator::testing

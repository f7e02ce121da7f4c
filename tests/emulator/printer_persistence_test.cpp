/*
 * Checks that what the printer has recorded outlives the driver. The tests put the library and its
 * printer objects in an inner block, so that leaving the block releases the objects and unloads
 * the driver, and then load it again on the same profile or open its SQLite state directly.
 * Receipts cut off in this way must be finished with exact totals, and fiscal records must
 * withstand direct SQL changes.
 */
#include "tests/emulator/printer_harness.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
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
        // A second object in a reports session prints the Z report and so closes shift 1; the
        // first object then begins a receipt in shift 2 without being made anew.
        Printer reports(library);
        reports.OpenReports();
        ASSERT_EQ(reports.Proc("PrintReport", 1, "21").status, TALVEN_OK);
        p.BeginReceipt();
        ASSERT_EQ(p.Method("FullProd", {"", "2", "25", "", "1", "", "Тетрадь"}).status, TALVEN_OK);
    } // every object released and the library unloaded while a receipt is open

    DriverLibrary library;
    Printer p(library);
    p.OpenSales();
    // The 50,00 pays for the 2 × 25,00 sold before the unload, so the payment is accepted only if
    // that line came back with the receipt.
    ASSERT_EQ(p.Method("Oplata", {"0", "50"}).status, TALVEN_OK);
    const Reply end = p.Proc("EndChk");
    ASSERT_EQ(end.status, TALVEN_OK) << end.description;
    EXPECT_EQ(end.out[3], "5"); // opening, receipt, Z, opening, this receipt

    Printer reports(library);
    reports.OpenReports();
    ASSERT_EQ(reports.Proc("PrintReport", 1, "10").status, TALVEN_OK);
    // Asks for shifts 1 to 9 although only shift 1 is closed, so one record with 100,00 is
    // expected.
    ASSERT_EQ(reports.Proc("FMReport", 5, "2,0,0,1,9").status, TALVEN_OK);
    const std::string roll = profile.Roll();
    // Starts at the last receipt, so lines printed for the first one cannot satisfy the checks.
    // The X and fiscal reports come after it and stay within the text.
    const std::string restarted = roll.substr(roll.rfind("КАССОВЫЙ ЧЕК"));
    EXPECT_NE(restarted.find("Тетрадь\n"), std::string::npos) << restarted;
    EXPECT_TRUE(HasLine(restarted, "Смена 2", "Чек 1"));
    EXPECT_TRUE(HasLine(restarted, "ИТОГ ПРОДАЖ", "=50,00"));
    // Both receipts, 100,00 and 50,00, were paid in cash, so the lasting total and the drawer
    // agree at 150,00.
    EXPECT_TRUE(HasLine(restarted, "НЕОБНУЛЯЕМЫЙ ИТОГ", "=150,00"));
    EXPECT_TRUE(HasLine(restarted, "НАЛИЧНЫХ В КАССЕ", "=150,00"));
    EXPECT_TRUE(HasLine(restarted, "ЗАПИСЕЙ", "1"));
    EXPECT_TRUE(HasLine(restarted, "ИТОГО ЗА ПЕРИОД", "=100,00"));

    const std::string last = profile.JournalLines().back();
    // Two objects were made before the restart and two after it, so the numbering must go on from
    // the old count.
    EXPECT_EQ(nlohmann::json::parse(last)["object"], 4);
}

// FullProd takes: code, quantity, price, department, tax group, unit, name.
void Sales(Printer& p, int lines, const std::string& taxGroup)
{
    // A failed ASSERT leaves only this helper; the calling test runs on.
    for (int i = 0; i < lines; ++i)
        ASSERT_EQ(p.Method("FullProd", {"", "1", "1", "", taxGroup, "", "Товар"}).status, TALVEN_OK);
}

// The receipt's figures live on between calls: each discount is spread over the groups as they stood
// then, so they must come back exactly after every restart, and no refusal may leave a trace in them.
TEST(PersistenceTest, ALongReceiptBrokenByRestartsTotalsAsInOneGo)
{
    Profile profile;
    {
        DriverLibrary library;
        Printer p(library);
        p.BeginReceipt();
        Sales(p, 100, "1");
        Sales(p, 50, "2");
        ASSERT_EQ(p.Method("NacSkd", {"1", "3", 0}).status, TALVEN_OK); // 2,00 from А, 1,00 from Б
    }
    {
        DriverLibrary library;
        Printer p(library);
        p.OpenSales();
        Sales(p, 50, "3");
        // Tax group 5 is refused between accepted calls. If it left a line, the discount below
        // would be 10% of 198,00, not of 197,00.
        ASSERT_EQ(p.Method("FullProd", {"", "1", "1", "", "5", "", "Товар"}).status, TALVEN_EXCEPTION);
        ASSERT_EQ(p.Method("NacSkd", {"0", "10", 0}).status, TALVEN_OK); // 19,70 over 98,00 : 49,00 : 50,00
        ASSERT_EQ(p.Method("NacSkd", {"1", "1000", 0}).status, TALVEN_EXCEPTION);
        ASSERT_EQ(p.Method("Oplata", {"0", "100"}).status, TALVEN_OK);
        // After 100,00 in cash, 77,30 of 177,30 is due, so a card payment of 1000 is refused, and
        // so is closing the receipt.
        ASSERT_EQ(p.Method("Oplata", {"1", "1000"}).status, TALVEN_EXCEPTION);
        ASSERT_EQ(p.Proc("EndChk").status, TALVEN_EXCEPTION);
    }
    DriverLibrary library;
    Printer p(library);
    p.OpenSales();
    // An empty amount pays what is still due, which shows whether the remainder of 77,30 survived
    // the restart.
    ASSERT_EQ(p.Method("Oplata", {"1", ""}).status, TALVEN_OK);
    const Reply end = p.Proc("EndChk");
    ASSERT_EQ(end.status, TALVEN_OK) << end.description;

    const std::string roll = profile.Roll();
    // 100, 50 and 50 accepted lines; the refused sale would make it 201.
    EXPECT_EQ(Count(roll, "  1,000 × 1,00"), 200);
    EXPECT_TRUE(HasLine(roll, "ПОДЫТОГ", "=150,00")) << roll.substr(roll.rfind("ИТОГ") - 400);
    EXPECT_TRUE(HasLine(roll, "ИТОГ", "=177,30"));
    EXPECT_TRUE(HasLine(roll, "НАЛИЧНЫМИ", "=100,00"));
    EXPECT_TRUE(HasLine(roll, "БЕЗНАЛИЧНЫМИ", "=77,30"));
    // The 19,70 splits into 9,80, 4,90 and 5,00, leaving 88,20, 44,10 and 45,00. VAT is contained
    // in the price: 88,20 × 20 / 120 = 14,70 and 44,10 × 10 / 110 = 4,01.
    EXPECT_TRUE(HasLine(roll, "  А СУММА НДС 20%", "=14,70")); // of 88,20
    EXPECT_TRUE(HasLine(roll, "  Б СУММА НДС 10%", "=4,01"));  // of 44,10
    EXPECT_TRUE(HasLine(roll, "  В НДС 0%", "=45,00"));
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
    ASSERT_EQ(sqlite3_open(Utf8(profile.DataFolder() / "state.sqlite").c_str(), &db), SQLITE_OK);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close);
    // The Z report had to come first: an UPDATE or DELETE that finds no row succeeds in SQLite and
    // would prove nothing.
    for (const char* change : {"UPDATE fiscal_memory SET sales_1 = 1", "DELETE FROM fiscal_memory"}) {
        SCOPED_TRACE(change);
        EXPECT_NE(sqlite3_exec(db, change, nullptr, nullptr, nullptr), SQLITE_OK);
    }
}

} // namespace
} // namespace talven::emulator::testing

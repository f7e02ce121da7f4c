#include "tests/emulator/printer_harness.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <ctime>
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

// FullProd takes: code, quantity, price, department, tax group, unit, name.
void Sales(Printer& p, int lines, const std::string& taxGroup)
{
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
        ASSERT_EQ(p.Method("FullProd", {"", "1", "1", "", "5", "", "Товар"}).status, TALVEN_EXCEPTION);
        ASSERT_EQ(p.Method("NacSkd", {"0", "10", 0}).status, TALVEN_OK); // 19,70 over 98,00 : 49,00 : 50,00
        ASSERT_EQ(p.Method("NacSkd", {"1", "1000", 0}).status, TALVEN_EXCEPTION);
        ASSERT_EQ(p.Method("Oplata", {"0", "100"}).status, TALVEN_OK);
        ASSERT_EQ(p.Method("Oplata", {"1", "1000"}).status, TALVEN_EXCEPTION);
        ASSERT_EQ(p.Proc("EndChk").status, TALVEN_EXCEPTION);
    }
    DriverLibrary library;
    Printer p(library);
    p.OpenSales();
    ASSERT_EQ(p.Method("Oplata", {"1", ""}).status, TALVEN_OK);
    const Reply end = p.Proc("EndChk");
    ASSERT_EQ(end.status, TALVEN_OK) << end.description;

    const std::string roll = profile.Roll();
    EXPECT_EQ(Count(roll, "  1 × 1,00"), 200);
    EXPECT_TRUE(HasLine(roll, "ПОДЫТОГ", "=150,00")) << roll.substr(roll.rfind("ИТОГ") - 400);
    EXPECT_TRUE(HasLine(roll, "ИТОГ", "=177,30"));
    EXPECT_TRUE(HasLine(roll, "НАЛИЧНЫМИ", "=100,00"));
    EXPECT_TRUE(HasLine(roll, "БЕЗНАЛИЧНЫМИ", "=77,30"));
    EXPECT_TRUE(HasLine(roll, "  А СУММА НДС 20%", "=14,70")); // of 88,20
    EXPECT_TRUE(HasLine(roll, "  Б СУММА НДС 10%", "=4,01"));  // of 44,10
    EXPECT_TRUE(HasLine(roll, "  В НДС 0%", "=45,00"));
}

// A memory as the printer's first storage format left it, with a receipt open: two sales, a 5 %
// discount, a comment and a part paid by card.
const char* const FirstFormatMemory = R"sql(
CREATE TABLE printer ( id INTEGER PRIMARY KEY CHECK (id = 1), shift_open INTEGER NOT NULL DEFAULT 0, shift_number INTEGER NOT NULL DEFAULT 0, shift_opened_at INTEGER NOT NULL DEFAULT 0, last_document INTEGER NOT NULL DEFAULT 0, last_receipt INTEGER NOT NULL DEFAULT 0, grand_total INTEGER NOT NULL DEFAULT 0, cash INTEGER NOT NULL DEFAULT 0, objects INTEGER NOT NULL DEFAULT 0, receipt_open INTEGER NOT NULL DEFAULT 0, receipt_opened_at INTEGER NOT NULL DEFAULT 0, receipt_cashier INTEGER NOT NULL DEFAULT 1, sales_1 INTEGER NOT NULL DEFAULT 0, sales_2 INTEGER NOT NULL DEFAULT 0, sales_3 INTEGER NOT NULL DEFAULT 0, sales_4 INTEGER NOT NULL DEFAULT 0, discounts INTEGER NOT NULL DEFAULT 0, surcharges INTEGER NOT NULL DEFAULT 0, cash_payments INTEGER NOT NULL DEFAULT 0, card_payments INTEGER NOT NULL DEFAULT 0, cash_in INTEGER NOT NULL DEFAULT 0, cash_in_count INTEGER NOT NULL DEFAULT 0, cash_out INTEGER NOT NULL DEFAULT 0, cash_out_count INTEGER NOT NULL DEFAULT 0, receipts INTEGER NOT NULL DEFAULT 0, zero_receipts INTEGER NOT NULL DEFAULT 0, annulled INTEGER NOT NULL DEFAULT 0, annulled_sum INTEGER NOT NULL DEFAULT 0);
INSERT INTO printer VALUES(1,1,1,:now,1,0,0,0,1,1,:now,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0);
CREATE TABLE receipt_items ( seq INTEGER PRIMARY KEY, kind INTEGER NOT NULL, name TEXT NOT NULL, code TEXT NOT NULL, unit TEXT NOT NULL, quantity INTEGER NOT NULL, price INTEGER NOT NULL, tax_group INTEGER NOT NULL, department INTEGER NOT NULL, adjustment INTEGER NOT NULL, value INTEGER NOT NULL, amount INTEGER NOT NULL, text TEXT NOT NULL);
INSERT INTO receipt_items VALUES(1,0,'Хлеб','4601','шт',2000,4550,1,1,0,0,9100,'');
INSERT INTO receipt_items VALUES(2,0,'Соль','','',1000,1000,2,2,0,0,1000,'');
INSERT INTO receipt_items VALUES(3,1,'','','',0,0,1,1,0,500,-505,'');
INSERT INTO receipt_items VALUES(4,2,'','','',0,0,1,1,0,0,0,'Спасибо');
CREATE TABLE receipt_payments ( seq INTEGER PRIMARY KEY, type INTEGER NOT NULL, amount INTEGER NOT NULL);
INSERT INTO receipt_payments VALUES(1,1,5000);
CREATE TABLE fiscal_memory ( number INTEGER PRIMARY KEY, opened_at INTEGER NOT NULL, closed_at INTEGER NOT NULL, day TEXT NOT NULL, grand_total INTEGER NOT NULL, document INTEGER NOT NULL, sales_1 INTEGER NOT NULL DEFAULT 0, sales_2 INTEGER NOT NULL DEFAULT 0, sales_3 INTEGER NOT NULL DEFAULT 0, sales_4 INTEGER NOT NULL DEFAULT 0, discounts INTEGER NOT NULL DEFAULT 0, surcharges INTEGER NOT NULL DEFAULT 0, cash_payments INTEGER NOT NULL DEFAULT 0, card_payments INTEGER NOT NULL DEFAULT 0, cash_in INTEGER NOT NULL DEFAULT 0, cash_in_count INTEGER NOT NULL DEFAULT 0, cash_out INTEGER NOT NULL DEFAULT 0, cash_out_count INTEGER NOT NULL DEFAULT 0, receipts INTEGER NOT NULL DEFAULT 0, zero_receipts INTEGER NOT NULL DEFAULT 0, annulled INTEGER NOT NULL DEFAULT 0, annulled_sum INTEGER NOT NULL DEFAULT 0);
CREATE INDEX fiscal_memory_day ON fiscal_memory (day);
CREATE TRIGGER fiscal_memory_kept BEFORE UPDATE ON fiscal_memory BEGIN SELECT RAISE(ABORT, 'fiscal memory records cannot be changed'); END;
CREATE TRIGGER fiscal_memory_not_removed BEFORE DELETE ON fiscal_memory BEGIN SELECT RAISE(ABORT, 'fiscal memory records cannot be removed'); END;
PRAGMA user_version = 1;
)sql";

TEST(PersistenceTest, AReceiptLeftOpenInTheFirstStorageFormatEndsWithItsFigures)
{
    Profile profile;
    std::filesystem::create_directories(profile.DataFolder());
    {
        std::string script = FirstFormatMemory;
        const std::string now = std::to_string(std::time(nullptr));
        for (std::size_t at = script.find(":now"); at != std::string::npos; at = script.find(":now", at))
            script.replace(at, 4, now);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((profile.DataFolder() / "state.sqlite").c_str(), &db), SQLITE_OK);
        const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close);
        ASSERT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    }

    DriverLibrary library;
    Printer p(library);
    p.OpenSales();
    const Reply over = p.Method("Oplata", {"1", "46"});
    EXPECT_EQ(over.status, TALVEN_EXCEPTION);
    EXPECT_EQ(over.description, "Безналичная оплата больше суммы к оплате: к оплате 45,95, получено 46,00 (ошибка 24)");
    ASSERT_EQ(p.Method("Oplata", {"1", ""}).status, TALVEN_OK);
    const Reply end = p.Proc("EndChk");
    ASSERT_EQ(end.status, TALVEN_OK) << end.description;
    EXPECT_EQ(end.out[3], "2");

    const std::string roll = profile.Roll();
    EXPECT_TRUE(HasLine(roll, "  2 шт × 45,50", "=91,00 А")) << roll;
    EXPECT_TRUE(HasLine(roll, "СКИДКА 5%", "-5,05"));
    EXPECT_NE(roll.find("Спасибо\n"), std::string::npos);
    EXPECT_TRUE(HasLine(roll, "ИТОГ", "=95,95"));
    EXPECT_TRUE(HasLine(roll, "БЕЗНАЛИЧНЫМИ", "=50,00"));
    EXPECT_TRUE(HasLine(roll, "БЕЗНАЛИЧНЫМИ", "=45,95"));
    EXPECT_TRUE(HasLine(roll, "  А СУММА НДС 20%", "=14,41")); // of 86,45
    EXPECT_TRUE(HasLine(roll, "  Б СУММА НДС 10%", "=0,86"));  // of 9,50
    const std::string last = profile.JournalLines().back();
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(last)).object()["object"].toInt(), 2);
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

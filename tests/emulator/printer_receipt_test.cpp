/*
 * Follows receipts from the first sale to the printed total: line sums, discounts spread over tax
 * groups, VAT, payments and change, cash put in or taken out, and receipts left unfinished. The
 * tests drive the printer by its calls alone and judge it by the text on the roll, often adding an
 * X report to see what the shift's counters took from the receipt. A closing table runs wrong
 * input and calls in the wrong state, each against its own profile, and expects a numbered
 * refusal. The order under test is begin, sell, adjust, pay, end.
 */
#include "tests/emulator/printer_harness.h"

#include <gtest/gtest.h>

#include <functional>

namespace talven::emulator::testing {
namespace {

// FullProd takes: code, quantity, price, department, tax group, unit, name.
Reply Sale(Printer& p, const std::string& quantity, const std::string& price, const std::string& name = "Товар",
           const std::string& taxGroup = "1")
{
    return p.Method("FullProd", {"", quantity, price, "", taxGroup, "", name});
}

// Leaves the receipt open and unpaid, with one line of 100,00 in tax group 1, as a start for tests
// of payment and refusal.
void ReceiptOf100(Printer& p)
{
    p.BeginReceipt();
    ASSERT_EQ(Sale(p, "1", "100").status, TALVEN_OK);
}

// Prints through a separate object in a reports session, released on return. The shift stays open,
// so the counters can be read without changing them.
void XReport(DriverLibrary& library)
{
    Printer reports(library);
    reports.OpenReports();
    const Reply printed = reports.Proc("PrintReport", 1, "10");
    ASSERT_EQ(printed.status, TALVEN_OK) << printed.description;
}

class ReceiptTest : public ::testing::Test {
protected:
    Profile profile;
    DriverLibrary library;
};

TEST_F(ReceiptTest, TwoSalesDiscountAndCashPaymentWithChange)
{
    Printer p(library);
    p.BeginReceipt();
    // 2 × 45,50 = 91,00 and 1,5 × 80,00 = 120,00 make 211,00; 10% off is 21,10, which leaves
    // 189,90, and 200,00 in cash gives 10,10 change. Comma and point are both taken as the decimal
    // mark.
    ASSERT_EQ(p.Method("FullProd", {"4601234567890", "2", "45,50", "1", "1", "шт", "Хлеб ржаной"}).status, TALVEN_OK);
    ASSERT_EQ(p.Method("FullProd", {"", "1.5", "80.00", "", "2", "л", "Молоко"}).status, TALVEN_OK);
    ASSERT_EQ(p.Method("NacSkd", {"0", "10", 0}).status, TALVEN_OK);
    ASSERT_EQ(p.Method("Oplata", {"0", "200"}).status, TALVEN_OK);
    const Reply end = p.Proc("EndChk");
    ASSERT_EQ(end.status, TALVEN_OK) << end.description;
    EXPECT_EQ(end.out[3], "2"); // the shift opening was document 1
    EXPECT_EQ(p.LastError(), 0);

    const std::string roll = profile.Roll();
    EXPECT_NE(roll.find("Хлеб ржаной\n  Код 4601234567890\n"), std::string::npos) << roll;
    EXPECT_TRUE(HasLine(roll, "  2,000 шт × 45,50", "=91,00 А")) << roll;
    EXPECT_TRUE(HasLine(roll, "  1,500 л × 80,00", "=120,00 Б"));
    EXPECT_TRUE(HasLine(roll, "ПОДЫТОГ", "=211,00"));
    EXPECT_TRUE(HasLine(roll, "СКИДКА 10%", "-21,10"));
    EXPECT_TRUE(HasLine(roll, "ИТОГ", "=189,90"));
    EXPECT_TRUE(HasLine(roll, "НАЛИЧНЫМИ", "=200,00"));
    EXPECT_TRUE(HasLine(roll, "СДАЧА", "=10,10"));
    // The discount is spread over the groups (81,90 and 108,00) before their VAT is taken.
    EXPECT_TRUE(HasLine(roll, "  А СУММА НДС 20%", "=13,65"));
    // Group А keeps 91,00 − 9,10 = 81,90 and Б keeps 120,00 − 12,00 = 108,00. The tax inside them
    // is 81,90 × 20 / 120 = 13,65 and 108,00 × 10 / 110 = 9,82 after rounding.
    EXPECT_TRUE(HasLine(roll, "  Б СУММА НДС 10%", "=9,82"));
    EXPECT_TRUE(HasLine(roll, "Смена 1", "Чек 1"));

    XReport(library);
    const std::string report = profile.Roll();
    EXPECT_TRUE(HasLine(report, "А НДС 20%", "=81,90")) << report;
    EXPECT_TRUE(HasLine(report, "Б НДС 10%", "=108,00"));
    EXPECT_TRUE(HasLine(report, "СКИДКИ", "=21,10"));
    EXPECT_TRUE(HasLine(report, "ИТОГ ПРОДАЖ", "=189,90"));
    // The drawer gains the total, not the 200,00 handed over, since the change goes back out.
    EXPECT_TRUE(HasLine(report, "НАЛИЧНЫХ В КАССЕ", "=189,90"));
    EXPECT_TRUE(HasLine(report, "ЧЕКОВ ПРОДАЖИ", "1"));
}

// At the printer's largest receipt an amount times an amount exceeds 64 bits: the spread discount and
// the VAT must come out exact all the same, on 32-bit targets too.
TEST_F(ReceiptTest, TheLargestReceiptIsSpreadAndTaxedExactly)
{
    Printer p(library);
    p.BeginReceipt();
    ASSERT_EQ(Sale(p, "1", "5000000000", "Товар", "1").status, TALVEN_OK);
    ASSERT_EQ(Sale(p, "1", "4999999999,99", "Товар", "2").status, TALVEN_OK);
    // The discount is exactly a third of the total of 9999999999,99. The shares are
    // 166666666666,67 and 166666666666,33 kopecks; rounding both down loses one kopeck, and it
    // goes to А, leaving each group with 3333333333,33.
    ASSERT_EQ(p.Method("NacSkd", {"1", "3333333333,33", 0}).status, TALVEN_OK);
    ASSERT_EQ(p.Method("Oplata", {"1", ""}).status, TALVEN_OK);
    ASSERT_EQ(p.Proc("EndChk").status, TALVEN_OK);

    XReport(library);
    const std::string roll = profile.Roll();
    EXPECT_TRUE(HasLine(roll, "ИТОГ", "=6666666666,66")) << roll;
    // 1666666666,67 from А and 1666666666,66 from Б: А has the larger remainder.
    EXPECT_TRUE(HasLine(roll, "А НДС 20%", "=3333333333,33"));
    EXPECT_TRUE(HasLine(roll, "Б НДС 10%", "=3333333333,33"));
    // 333333333333 kopecks × 20 / 120 is 55555555555,5, which rounds up to 555555555,56; the 10%
    // tax divides evenly by 11.
    EXPECT_TRUE(HasLine(roll, "  А СУММА НДС 20%", "=555555555,56"));
    EXPECT_TRUE(HasLine(roll, "  Б СУММА НДС 10%", "=303030303,03"));
}

struct PrintedQuantity {
    const char* written;
    const char* unit;
    const char* printed;
};

TEST_F(ReceiptTest, QuantitiesPrintWithThreeDecimals)
{
    // Short fractions are padded to three places, a point is printed as a comma, and an empty unit
    // leaves no gap before the multiplication sign.
    const PrintedQuantity cases[] = {
        {"0,350", "кг", "  0,350 кг × 10,00"},
        {"0,35", "кг", "  0,350 кг × 10,00"},
        {"2", "шт", "  2,000 шт × 10,00"},
        {"1.5", "л", "  1,500 л × 10,00"},
        {"0,001", "", "  0,001 × 10,00"},
        {"12,345", "", "  12,345 × 10,00"},
    };
    Printer p(library);
    p.BeginReceipt();
    for (const PrintedQuantity& c : cases)
        ASSERT_EQ(p.Method("FullProd", {"", c.written, "10", "", "1", c.unit, "Товар"}).status, TALVEN_OK) << c.written;
    // An empty cash amount pays the exact total, so the test need not add up the six lines.
    ASSERT_EQ(p.Method("Oplata", {"0", ""}).status, TALVEN_OK);
    ASSERT_EQ(p.Proc("EndChk").status, TALVEN_OK);
    const std::string roll = profile.Roll();
    // The line break in front and the space behind tie the match to the whole left part of a line,
    // so a longer quantity ending in the same digits does not count.
    for (const PrintedQuantity& c : cases)
        EXPECT_NE(roll.find(std::string("\n") + c.printed + " "), std::string::npos) << c.written << "\n" << roll;
}

TEST_F(ReceiptTest, ShortPaymentKeepsTheReceiptOpenUntilPaid)
{
    Printer p(library);
    ReceiptOf100(p);
    ASSERT_EQ(p.Method("Oplata", {"0", "50"}).status, TALVEN_OK);
    const Reply refused = p.Proc("EndChk");
    EXPECT_EQ(refused.status, TALVEN_EXCEPTION);
    EXPECT_EQ(refused.description, "Оплата меньше суммы чека: итог 100,00, оплачено 50,00 (ошибка 23)");
    // A refused EndChk must leave the by-reference argument unwritten, so the caller gets no
    // document number for a receipt that is still open.
    EXPECT_EQ(refused.out[3], std::nullopt);
    EXPECT_EQ(p.LastError(), 23);

    ASSERT_EQ(p.Method("Oplata", {"1", ""}).status, TALVEN_OK); // no amount: what is still due
    ASSERT_EQ(p.Proc("EndChk").status, TALVEN_OK);
    EXPECT_EQ(p.LastError(), 0);
    const std::string roll = profile.Roll();
    EXPECT_TRUE(HasLine(roll, "НАЛИЧНЫМИ", "=50,00")) << roll;
    // The card pays only the 50,00 still due, so the two payments add up to the total and the
    // change is zero.
    EXPECT_TRUE(HasLine(roll, "БЕЗНАЛИЧНЫМИ", "=50,00"));
    EXPECT_TRUE(HasLine(roll, "СДАЧА", "=0,00"));
}

TEST_F(ReceiptTest, CashMovementsChangeTheDrawer)
{
    Printer p(library);
    p.BeginReceipt();
    // InOut takes whole kopecks in its second field, unlike the rouble prices of FullProd: 25000
    // is 250,00. A negative amount is a withdrawal.
    ASSERT_EQ(p.Proc("InOut", 2, "0,25000").status, TALVEN_OK);
    ASSERT_EQ(p.Proc("EndChk").status, TALVEN_OK);
    // The withdrawal gets a receipt of its own. The session and shift are already open, so BegChk
    // alone is enough.
    ASSERT_EQ(p.Proc("BegChk").status, TALVEN_OK);
    ASSERT_EQ(p.Proc("InOut", 2, "0,-5000").status, TALVEN_OK);
    ASSERT_EQ(p.Proc("EndChk").status, TALVEN_OK);

    XReport(library);
    const std::string roll = profile.Roll();
    EXPECT_EQ(Count(roll, "ВНЕСЕНИЕ\n"), 1) << roll;
    EXPECT_EQ(Count(roll, "ВЫПЛАТА\n"), 1);
    EXPECT_TRUE(HasLine(roll, "СУММА", "=250,00"));
    EXPECT_TRUE(HasLine(roll, "СУММА", "=50,00"));
    EXPECT_TRUE(HasLine(roll, "ВНЕСЕНИЙ 1", "=250,00"));
    EXPECT_TRUE(HasLine(roll, "ВЫПЛАТ 1", "=50,00"));
    // 250,00 put in less 50,00 taken out.
    EXPECT_TRUE(HasLine(roll, "НАЛИЧНЫХ В КАССЕ", "=200,00"));
}

TEST_F(ReceiptTest, ZeroReceiptPrintsItsComment)
{
    Printer p(library);
    p.BeginReceipt();
    ASSERT_EQ(p.Proc("PrintComment", 1, "Нулевой чек").status, TALVEN_OK);
    // A receipt with no sale closes without any payment. It prints no change line and is counted
    // as a zero receipt, not as a sale.
    ASSERT_EQ(p.Proc("EndChk").status, TALVEN_OK);

    XReport(library);
    const std::string roll = profile.Roll();
    EXPECT_NE(roll.find("\nНулевой чек\n"), std::string::npos) << roll;
    EXPECT_TRUE(HasLine(roll, "ИТОГ", "=0,00"));
    EXPECT_EQ(Count(roll, "СДАЧА"), 0);
    EXPECT_TRUE(HasLine(roll, "НУЛЕВЫХ ЧЕКОВ", "1"));
    EXPECT_TRUE(HasLine(roll, "ЧЕКОВ ПРОДАЖИ", "0"));
}

TEST_F(ReceiptTest, AnUnfinishedReceiptIsAnnulledByTheNextOne)
{
    Printer p(library);
    ReceiptOf100(p);
    // Beginning again is no error while a receipt is open: the old one is annulled, its 100,00
    // goes to the annulled counter, and nothing reaches the sales total.
    ASSERT_EQ(p.Proc("BegChk").status, TALVEN_OK);
    XReport(library);
    const std::string roll = profile.Roll();
    EXPECT_EQ(Count(roll, "ЧЕК АННУЛИРОВАН"), 1) << roll;
    EXPECT_TRUE(HasLine(roll, "АННУЛИРОВАНО 1", "=100,00"));
    EXPECT_TRUE(HasLine(roll, "ИТОГ ПРОДАЖ", "=0,00"));
}

// The setup brings the printer to the state under test and its replies are not checked; the call
// is the one that must fail with the given code.
struct Refused {
    const char* what;
    std::function<void(Printer&)> setup;
    std::function<Reply(Printer&)> call;
    int32_t code;
};

TEST_F(ReceiptTest, WrongInputAndWrongStateAreRefused)
{
    // Four starting states, each one step further: no session, an open shift with no receipt, an
    // empty receipt, and a receipt with 100,00 to pay.
    const auto nothing = [](Printer&) {};
    const auto sales = [](Printer& p) { p.OpenSales(); };
    const auto receipt = [](Printer& p) { p.BeginReceipt(); };
    const auto receipt100 = [](Printer& p) { ReceiptOf100(p); };
    const Refused cases[] = {
        {"sale without a session", nothing, [](Printer& p) { return Sale(p, "1", "1"); }, 1},
        {"sale without a receipt", sales, [](Printer& p) { return Sale(p, "1", "1"); }, 20},
        {"quantity is no number", receipt, [](Printer& p) { return Sale(p, "два", "1"); }, 31},
        {"quantity is zero", receipt, [](Printer& p) { return Sale(p, "0", "1"); }, 31},
        {"price is no number", receipt, [](Printer& p) { return Sale(p, "1", "12,3,4"); }, 32},
        {"price below a kopeck", receipt, [](Printer& p) { return Sale(p, "1", "1,005"); }, 32},
        // 2^32 thousandths × 2^32 kopecks: 2^64, which 64-bit arithmetic would take for 0.
        {"line sum beyond 64 bits", receipt, [](Printer& p) { return Sale(p, "4294967,296", "42949672,96"); }, 35},
        {"tax group out of range", receipt, [](Printer& p) { return Sale(p, "1", "1", "Товар", "5"); }, 33},
        {"blank name", receipt, [](Printer& p) { return Sale(p, "1", "1", "  "); }, 30},
        {"discount without sales", receipt, [](Printer& p) { return p.Method("NacSkd", {"0", "5", 0}); }, 22},
        {"discount above the total", receipt100, [](Printer& p) { return p.Method("NacSkd", {"1", "150", 0}); }, 25},
        {"unknown adjustment kind", receipt100, [](Printer& p) { return p.Method("NacSkd", {"7", "1", 0}); }, 37},
        {"card pays more than due", receipt100, [](Printer& p) { return p.Method("Oplata", {"1", "150"}); }, 24},
        {"unknown payment type", receipt100, [](Printer& p) { return p.Method("Oplata", {"5", "100"}); }, 36},
        {"payment is no number", receipt100, [](Printer& p) { return p.Method("Oplata", {"0", "сто"}); }, 35},
        {"sale after the payment began",
         [](Printer& p) {
             // Paying 50 of 100 leaves the receipt open but ends the selling, so a further sale
             // gets error 21 while a payment would still be accepted.
             ReceiptOf100(p);
             p.Method("Oplata", {"0", "50"});
         },
         [](Printer& p) { return Sale(p, "1", "1"); }, 21},
        {"withdrawal beyond the drawer", receipt, [](Printer& p) { return p.Proc("InOut", 2, "0,-100"); }, 40},
        {"fraction of a kopeck", receipt, [](Printer& p) { return p.Proc("InOut", 2, "0,1234,5"); }, 35},
        {"cash movement in a sales receipt", receipt100, [](Printer& p) { return p.Proc("InOut", 2, "0,100"); }, 21},
        {"end without a receipt", sales, [](Printer& p) { return p.Proc("EndChk"); }, 20},
        {"unknown procedure", sales, [](Printer& p) { return p.Proc("Foo"); }, 60},
        {"wrong parameter count", sales, [](Printer& p) { return p.Proc("PrintReport", 0, "10"); }, 61},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, ahead of the printer, so that no shift, open receipt or cash
        // from an earlier case decides the outcome; the loaded driver is shared.
        Profile own;
        Printer p(library);
        c.setup(p);
        const Reply reply = c.call(p);
        EXPECT_EQ(reply.status, TALVEN_EXCEPTION);
        // The brackets are part of the search, so code 3 could not pass for 31 or 35.
        EXPECT_NE(reply.description.find("(ошибка " + std::to_string(c.code) + ")"), std::string::npos)
            << reply.description;
        // The code must also be there for a caller that asks for the last error and does not read
        // the message.
        EXPECT_EQ(p.LastError(), c.code);
    }
}

} // namespace
} // namespace talven::emulator::testing

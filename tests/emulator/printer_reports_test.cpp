/*
 * Tests the reports and the rules of the shift: X reports that leave the counters alone, the Z
 * report that closes the shift into fiscal memory, and fiscal reports picked by shift number or by
 * date. Short-lived printer objects do the selling and reporting, while the profile carries the
 * shift, the roll and the records from one to the next. Time is steered by a clock offset in the
 * settings, so shifts can be closed days ago, outlive 24 hours or find the clock set back. The
 * checks mostly read the part of the roll printed last.
 */
#include "tests/emulator/printer_harness.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

namespace talven::emulator::testing {
namespace {

// Works from a printer object that has done nothing yet, as BeginReceipt brings it as far as an
// open receipt. The cash is the exact price, so there is no change.
void PaidReceipt(Printer& p, const std::string& price)
{
    p.BeginReceipt();
    ASSERT_EQ(p.Method("FullProd", {"", "1", price, "", "1", "", "Товар"}).status, TALVEN_OK);
    ASSERT_EQ(p.Method("Oplata", {"0", price}).status, TALVEN_OK);
    ASSERT_EQ(p.Proc("EndChk").status, TALVEN_OK);
}

// Each report has its own object and reports session, both gone on return. Callers therefore judge
// the result by the reply and the roll.
Reply Report(DriverLibrary& library, const std::string& procedure, int32_t count, const std::string& parameters)
{
    Printer reports(library);
    reports.OpenReports();
    return reports.Proc(procedure, count, parameters);
}

// "dd.MM.yyyy" of a moment, local time.
std::string DayOf(std::time_t moment)
{
    std::tm parts{};
    localtime_r(&moment, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%d.%m.%Y", &parts);
    return text;
}

// "dd.MM.yyyy" of today moved by whole days.
std::string Day(int days) { return DayOf(std::time(nullptr) + days * 24 * 60 * 60); }

// Noon, local time, `days` days from today: far from both midnights.
std::time_t NoonOf(int days)
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    // The day may fall outside the month, and mktime carries it over: 3 March less 10 days is day
    // −7, which becomes 21 February in a common year.
    parts.tm_mday += days;
    parts.tm_hour = 12;
    parts.tm_min = 0;
    parts.tm_sec = 0;
    // Lets mktime work out summer time for the target day. Keeping today's flag could move noon by
    // an hour when the two days differ in that.
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

// Settings that set the printer's clock to `moment`, give or take the seconds the test takes.
std::string ClockAt(std::time_t moment)
{
    // The setting is a distance from the real clock, not a time of day: a moment ten days back
    // gives about −864000, and the printer's clock runs on from there.
    return "[Clock]\nOffsetSeconds=" + std::to_string(moment - std::time(nullptr)) + "\n";
}

class ReportTest : public ::testing::Test {
protected:
    Profile profile;
    DriverLibrary library;
};

TEST_F(ReportTest, XReportsLeaveTheShiftZClosesItIntoTheFiscalMemory)
{
    {
        Printer p(library);
        PaidReceipt(p, "100");
    }
    ASSERT_EQ(Report(library, "PrintReport", 1, "10").status, TALVEN_OK);
    // The second X report must show the same 100,00, which proves that the first did not reset the
    // counters.
    ASSERT_EQ(Report(library, "PrintReport", 1, "10").status, TALVEN_OK);
    std::string roll = profile.Roll();
    EXPECT_EQ(Count(roll, "X-ОТЧЕТ"), 2);
    EXPECT_EQ(CountLines(roll, "ИТОГ ПРОДАЖ", "=100,00"), 2) << roll;

    const Reply z = Report(library, "PrintReport", 1, "21");
    ASSERT_EQ(z.status, TALVEN_OK) << z.description;
    roll = profile.Roll();
    EXPECT_TRUE(HasLine(roll, "ЗАПИСЬ ФП", "1")) << roll;
    EXPECT_EQ(Count(roll, "СМЕНА ЗАКРЫТА"), 1);

    Printer sales(library);
    // Logs in without opening a shift, so BegChk meets the closed one and gives error 11; it does
    // not open a shift by itself.
    ASSERT_EQ(sales.Method("InitFP", {"1", "0"}).status, TALVEN_OK);
    EXPECT_EQ(sales.Proc("BegChk").status, TALVEN_EXCEPTION);
    EXPECT_EQ(sales.LastError(), 11);

    // An X report is allowed after the Z. It shows the closed shift with zero sales, while the
    // lasting total keeps its 100,00.
    ASSERT_EQ(Report(library, "PrintReport", 1, "10").status, TALVEN_OK);
    // The fields are report kind, two dates and two shift numbers. Kinds 4 and 2 go by number and
    // print the full and the short form; an upper number of 5 is accepted with one shift on
    // record.
    ASSERT_EQ(Report(library, "FMReport", 5, "4,0,0,1,1").status, TALVEN_OK);
    ASSERT_EQ(Report(library, "FMReport", 5, "2,0,0,1,5").status, TALVEN_OK);
    roll = profile.Roll();
    // Cut at the closing mark, so the 100,00 of the earlier X reports cannot stand in for what the
    // fiscal report must print.
    const std::string afterZ = roll.substr(roll.find("СМЕНА ЗАКРЫТА"));
    EXPECT_TRUE(HasLine(afterZ, "Смена 1", "ЗАКРЫТА")) << afterZ;
    EXPECT_TRUE(HasLine(afterZ, "ИТОГ ПРОДАЖ", "=0,00"));
    EXPECT_TRUE(HasLine(afterZ, "НЕОБНУЛЯЕМЫЙ ИТОГ", "=100,00"));
    EXPECT_NE(afterZ.find("ОТЧЕТ ФП ПОЛНЫЙ\n"), std::string::npos);
    EXPECT_NE(afterZ.find("\nСМЕНА 1 "), std::string::npos);
    EXPECT_TRUE(HasLine(afterZ, "ИТОГ ПРОДАЖ", "=100,00"));
    EXPECT_NE(afterZ.find("ОТЧЕТ ФП СОКРАЩЕННЫЙ\n"), std::string::npos);
    EXPECT_TRUE(HasLine(afterZ, "1  " + Day(0), "=100,00"));

    ASSERT_EQ(sales.Proc("SmenBegin").status, TALVEN_OK);
    // Needed besides the status, because SmenBegin can refuse and still reply OK, leaving only the
    // last error to tell.
    ASSERT_EQ(sales.LastError(), 0);
    EXPECT_EQ(Count(profile.Roll(), "ОТКРЫТИЕ СМЕНЫ"), 2);
    EXPECT_TRUE(HasLine(profile.Roll(), "Смена", "2"));
}

TEST_F(ReportTest, FiscalReportByDatesListsTheShiftsClosedInTheRange)
{
    // Two shifts closed ten days apart: the printer's clock is moved back for the first one.
    profile.WriteSettings("[Clock]\nOffsetSeconds=-864000\n");
    {
        Printer p(library);
        PaidReceipt(p, "10");
    }
    ASSERT_EQ(Report(library, "PrintReport", 1, "21").status, TALVEN_OK);
    // Empty settings remove the offset, so the second shift opens and closes on the real date.
    // Going forward is allowed; the reverse order would be refused as a clock set back.
    profile.WriteSettings("");
    {
        Printer p(library);
        PaidReceipt(p, "20");
    }
    ASSERT_EQ(Report(library, "PrintReport", 1, "21").status, TALVEN_OK);

    // Ranges a day wider than the closing days, so the test holds at midnight too.
    const Reply older = Report(library, "FMReport", 5, "3," + Day(-11) + "," + Day(-9) + ",0,0");
    ASSERT_EQ(older.status, TALVEN_OK) << older.description;
    std::string roll = profile.Roll();
    // Searching from the end isolates the newest report, since the roll keeps what earlier
    // requests printed.
    std::string printed = roll.substr(roll.rfind("ОТЧЕТ ФП ПОЛНЫЙ"));
    EXPECT_NE(printed.find("\nСМЕНА 1 "), std::string::npos) << printed;
    EXPECT_EQ(printed.find("\nСМЕНА 2 "), std::string::npos);
    EXPECT_TRUE(HasLine(printed, "ИТОГО ЗА ПЕРИОД", "=10,00"));

    // Kind 1 is the short form by dates. The range covers both closings, so 10,00 and 20,00 add up
    // to 30,00.
    ASSERT_EQ(Report(library, "FMReport", 5, "1," + Day(-11) + "," + Day(1) + ",0,0").status, TALVEN_OK);
    roll = profile.Roll();
    printed = roll.substr(roll.rfind("ОТЧЕТ ФП СОКРАЩЕННЫЙ"));
    EXPECT_TRUE(HasLine(printed, "ЗАПИСЕЙ", "2")) << printed;
    EXPECT_TRUE(HasLine(printed, "ИТОГО ЗА ПЕРИОД", "=30,00"));

    // A range with no closed shift is no error: the report is printed and says that there are no
    // records.
    ASSERT_EQ(Report(library, "FMReport", 5, "1,01.01.2001,31.12.2001,0,0").status, TALVEN_OK);
    EXPECT_NE(profile.Roll().rfind("ЗАПИСЕЙ НЕТ"), std::string::npos);
}

// A range given relative to the closing day, and whether the shift must appear in it.
struct DayRange {
    int from; // days from the closing day
    int to;
    bool listed;
};

TEST_F(ReportTest, FiscalReportByDatesIncludesBothEndsOfTheRange)
{
    // The shift closes at noon, ten days ago: well inside its day, whatever the time the test runs.
    const std::time_t closing = NoonOf(-10);
    profile.WriteSettings(ClockAt(closing));
    {
        Printer p(library);
        PaidReceipt(p, "10");
    }
    ASSERT_EQ(Report(library, "PrintReport", 1, "21").status, TALVEN_OK);

    // The first three ranges touch the closing day at their end, on both sides or at their start.
    // The last two stop a day short on either side.
    const DayRange cases[] = {
        {-1, 0, true}, {0, 0, true}, {0, 1, true}, {-2, -1, false}, {1, 2, false},
    };
    for (const DayRange& c : cases) {
        // With the closing at −10, the pair −1 and 0 asks for the days −11 to −10. Taking noon for
        // each keeps a change to or from summer time from tipping it into a neighbouring day.
        const std::string request = "3," + DayOf(NoonOf(-10 + c.from)) + "," + DayOf(NoonOf(-10 + c.to)) + ",0,0";
        SCOPED_TRACE(request);
        const Reply reply = Report(library, "FMReport", 5, request);
        ASSERT_EQ(reply.status, TALVEN_OK) << reply.description;
        const std::string roll = profile.Roll();
        const std::string printed = roll.substr(roll.rfind("ОТЧЕТ ФП ПОЛНЫЙ"));
        EXPECT_EQ(printed.find("\nСМЕНА 1 ") != std::string::npos, c.listed) << printed;
        // The period total appears only when the shift is listed; otherwise the line about no
        // records must take its place.
        EXPECT_EQ(HasLine(printed, "ИТОГО ЗА ПЕРИОД", "=10,00"), c.listed);
        EXPECT_EQ(printed.find("ЗАПИСЕЙ НЕТ") != std::string::npos, !c.listed);
    }
}

// The count is passed beside the parameter text and can disagree with it, as in the row that says
// 5 but holds four fields.
struct BadRequest {
    const char* procedure;
    int32_t count;
    const char* parameters;
    int32_t code;
};

TEST_F(ReportTest, EmptyOrMalformedReportRequestsAreRefused)
{
    {
        Printer p(library);
        // Opens a shift, so the refusals below come from the parameters and not from a closed
        // shift.
        p.OpenSales();
    }
    // Code 51 covers text that cannot be read or ranges that run backwards, such as shifts 7 to 3;
    // code 50 is for a proper number that names no report.
    const BadRequest cases[] = {
        {"FMReport", 5, "", 51},
        {"FMReport", 5, "4,0,0,5", 51},
        {"FMReport", 5, "4,0,0,7,3", 51},
        {"FMReport", 5, "4,0,0,-1,3", 51},
        {"FMReport", 5, "9,0,0,1,2", 51},
        {"FMReport", 5, "3,32.01.2024,01.02.2024,0,0", 51},
        {"FMReport", 5, "3,01.03.2024 10:00,31.03.2024,0,0", 51},
        {"FMReport", 5, "1,01.03.2024,abc,0,0", 51},
        {"FMReport", 5, "3,31.03.2024,01.03.2024,0,0", 51},
        {"PrintReport", 1, "abc", 51},
        {"PrintReport", 1, "7", 50},
        {"PrintReport", 1, "-1", 50},
    };
    for (const BadRequest& c : cases) {
        SCOPED_TRACE(std::string(c.procedure) + " " + c.parameters);
        Printer reports(library);
        reports.OpenReports();
        const Reply reply = reports.Proc(c.procedure, c.count, c.parameters);
        EXPECT_EQ(reply.status, TALVEN_EXCEPTION);
        EXPECT_EQ(reports.LastError(), c.code) << reply.description;
    }
    // The word is part of the X and fiscal report titles, so its absence shows that no refused
    // request printed even a heading.
    EXPECT_EQ(Count(profile.Roll(), "ОТЧЕТ"), 0);
}

TEST_F(ReportTest, ZAndFiscalReportsNeedTheAdministratorAndZAnOpenShift)
{
    Printer p(library);
    ASSERT_EQ(p.Method("InitFP", {"1", "0"}).status, TALVEN_OK);
    // No shift is open either, yet the answer is 4 and not 11: the right to print a Z report is
    // checked before the state of the shift.
    EXPECT_EQ(p.Proc("PrintReport", 1, "21").status, TALVEN_EXCEPTION);
    EXPECT_EQ(p.LastError(), 4);
    EXPECT_EQ(p.Proc("FMReport", 5, "4,0,0,1,1").status, TALVEN_EXCEPTION);
    EXPECT_EQ(p.LastError(), 4);
    EXPECT_EQ(p.Proc("PrintReport", 1, "10").status, TALVEN_OK); // an X report needs no administrator

    // The same request from a reports session passes that check and now fails on the missing
    // shift.
    const Reply z = Report(library, "PrintReport", 1, "21");
    EXPECT_EQ(z.status, TALVEN_EXCEPTION);
    EXPECT_EQ(z.description, "Смена не открыта (ошибка 11)");
}

struct ClockRecipe {
    const char* what;
    const char* opening; // the settings while the shift opens
    const char* later;   // and afterwards
};

TEST_F(ReportTest, AShiftOlderThan24HoursMustBeClosedFirst)
{
    // 90000 seconds are 25 hours, one more than a shift may last. Both recipes make the same gap,
    // once by moving the clock ahead and once by opening the shift in the past.
    const ClockRecipe recipes[] = {
        {"clock moved ahead after the opening", "", "[Clock]\nOffsetSeconds=90000\n"},
        {"shift opened with the clock set back, then the offset removed", "[Clock]\nOffsetSeconds=-90000\n", ""},
    };
    for (const ClockRecipe& recipe : recipes) {
        SCOPED_TRACE(recipe.what);
        // The second recipe opens its shift in the past, so it needs a profile without the records
        // of the first.
        Profile own;
        own.WriteSettings(recipe.opening);
        {
            Printer p(library);
            p.OpenSales();
        }
        // The library stays loaded across the change; the new offset must take effect for the
        // printer made next.
        own.WriteSettings(recipe.later);
        Printer p(library);
        ASSERT_EQ(p.Method("InitFP", {"1", "0"}).status, TALVEN_OK);
        // SmenBegin refuses quietly: the code is there for the caller that asks, the reply stays as it was.
        const Reply refused = p.Proc("SmenBegin");
        EXPECT_EQ(refused.status, TALVEN_OK);
        EXPECT_EQ(refused.out[3], std::nullopt);
        EXPECT_EQ(p.LastError(), 10);
        // BegChk meets the same limit as SmenBegin but raises it as an exception, with the reason
        // in the text.
        const Reply begun = p.Proc("BegChk");
        EXPECT_EQ(begun.status, TALVEN_EXCEPTION);
        EXPECT_EQ(p.LastError(), 10);
        EXPECT_NE(begun.description.find("Смена превысила 24 часа"), std::string::npos);

        // The Z report must still work on an overdue shift, or there would be no way out.
        // Afterwards the earlier object goes on in its own session and opens the next shift.
        ASSERT_EQ(Report(library, "PrintReport", 1, "21").status, TALVEN_OK);
        EXPECT_EQ(p.Proc("SmenBegin").status, TALVEN_OK);
        EXPECT_EQ(p.LastError(), 0);
        EXPECT_EQ(p.Proc("BegChk").status, TALVEN_OK);
    }
}

// Settings that move the printer's clock by whole hours.
std::string HoursAhead(int hours) { return "[Clock]\nOffsetSeconds=" + std::to_string(hours * 3600) + "\n"; }

// A printer's documents and fiscal records follow its clock: with the clock set back, nothing may be
// dated before the open shift or document began, nor a shift open before the last one closed.
TEST_F(ReportTest, AClockSetBackIsRefused)
{
    {
        Printer p(library);
        p.OpenSales();
    }
    // Kept to show later that neither the refusals nor the receipt begun in between put anything
    // on the roll.
    const std::string before = profile.Roll();
    profile.WriteSettings(HoursAhead(-1));
    {
        Printer p(library);
        ASSERT_EQ(p.Method("InitFP", {"1", "0"}).status, TALVEN_OK);
        // Braced initialisers run from left to right, so the calls happen in this order. SmenBegin
        // raises an exception here, unlike its quiet refusal of an overdue shift.
        const Reply procedures[] = {p.Proc("SmenBegin"), p.Proc("BegChk"), p.Proc("PrintComment", 1, "Текст"),
                                    p.Proc("PrintReport", 1, "10")};
        for (const Reply& reply : procedures) {
            EXPECT_EQ(reply.status, TALVEN_EXCEPTION);
            // A search from the back limited to position 0 succeeds only if the message begins
            // with this text; the opening time that follows varies from run to run.
            EXPECT_EQ(reply.description.rfind("Часы принтера переведены назад: смена 1 открыта ", 0), 0u)
                << reply.description;
            EXPECT_NE(reply.description.find("(ошибка 12)"), std::string::npos) << reply.description;
        }
        EXPECT_EQ(p.LastError(), 12);
    }
    // Two hours ahead is later than the shift's opening, so the receipt may begin and is dated by
    // that clock.
    profile.WriteSettings(HoursAhead(2));
    {
        Printer p(library);
        ASSERT_EQ(p.Method("InitFP", {"1", "0"}).status, TALVEN_OK);
        ASSERT_EQ(p.Proc("BegChk").status, TALVEN_OK);
    }
    // One hour ahead is after the shift opened but before the receipt began, so it is the
    // document's start, not the shift's, that refuses the sale.
    profile.WriteSettings(HoursAhead(1));
    {
        Printer p(library);
        ASSERT_EQ(p.Method("InitFP", {"1", "0"}).status, TALVEN_OK);
        const Reply sale = p.Method("FullProd", {"", "1", "10", "", "1", "", "Товар"});
        EXPECT_EQ(sale.status, TALVEN_EXCEPTION);
        EXPECT_EQ(sale.description.rfind("Часы принтера переведены назад: документ начат ", 0), 0u) << sale.description;
        EXPECT_EQ(p.LastError(), 12);
    }
    EXPECT_EQ(profile.Roll(), before);

    profile.WriteSettings(HoursAhead(2));
    // Back at two hours ahead, the Z report is accepted although the receipt was never finished,
    // and the closing takes that later time.
    ASSERT_EQ(Report(library, "PrintReport", 1, "21").status, TALVEN_OK);
    // An hour before that closing. No shift is open now, so the last closed one sets the limit and
    // the message speaks of its closing.
    profile.WriteSettings(HoursAhead(1));
    {
        Printer p(library);
        ASSERT_EQ(p.Method("InitFP", {"1", "0"}).status, TALVEN_OK);
        const Reply opened = p.Proc("SmenBegin");
        EXPECT_EQ(opened.status, TALVEN_EXCEPTION);
        EXPECT_EQ(opened.description.rfind("Часы принтера переведены назад: смена 1 закрыта ", 0), 0u)
            << opened.description;
        EXPECT_EQ(p.LastError(), 12);
    }
    // The clock is again past the closing of shift 1, so shift 2 opens: the refusal lasts only
    // while the clock is behind.
    profile.WriteSettings(HoursAhead(2));
    Printer p(library);
    p.OpenSales();
    EXPECT_TRUE(HasLine(profile.Roll(), "Смена", "2"));
}

} // namespace
} // namespace talven::emulator::testing

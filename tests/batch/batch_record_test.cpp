// The answer's exact text: times under fixed time zones, every key of the result file, the history
// line, and the UTF-8 reader's limits.
#include "base/message_text.h"
#include "batch/batch_record.h"
#include "exchange/utf8_text.h"
#include "tests/support/time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace talven {
namespace {

using testing::TimeZone;

constexpr std::time_t Started = 1'766'398'530;  // 2025-12-22T10:15:30Z
constexpr std::time_t Finished = 1'751'371'199; // 2025-07-01T11:59:59Z

struct ZoneCase {
    const char* name;
    const char* zone;
    const char* started;
    const char* finished;
};

void PrintTo(const ZoneCase& c, std::ostream* out) { *out << c.name; }

class IsoTimes : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(IsoTimes, AreLocalWithTheOffsetOfTheirDay)
{
    const ZoneCase& c = GetParam();
    const TimeZone zone(c.zone);
    EXPECT_EQ(IsoLocalTime(Started), c.started);
    EXPECT_EQ(IsoLocalTime(Finished), c.finished);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, IsoTimes,
    ::testing::Values(ZoneCase{"Utc", "UTC0", "2025-12-22T10:15:30+00:00", "2025-07-01T11:59:59+00:00"},
                      ZoneCase{"Moscow", "MSK-3", "2025-12-22T13:15:30+03:00", "2025-07-01T14:59:59+03:00"},
                      ZoneCase{"NewYorkSummerAndWinter", "EST5EDT,M3.2.0,M11.1.0", "2025-12-22T05:15:30-05:00",
                               "2025-07-01T07:59:59-04:00"},
                      ZoneCase{"HalfHourWest", "NST3:30", "2025-12-22T06:45:30-03:30", "2025-07-01T08:29:59-03:30"},
                      ZoneCase{"AcrossTheYear", "LINT-14", "2025-12-23T00:15:30+14:00", "2025-07-02T01:59:59+14:00"}),
    [](const ::testing::TestParamInfo<ZoneCase>& c) { return std::string(c.param.name); });

BatchRecord AFailedRecord()
{
    BatchRecord record;
    record.status = BatchStatus::Failed;
    record.line = 3;
    record.message = "Нет\tбумаги";
    record.printerError = 23;
    record.started = Started;
    record.finished = Finished;
    record.commandFileHash = std::string(64, 'a');
    record.lines = 2;
    record.documents = 1;
    record.documentOpen = true;
    record.id = "sale\r\n42";
    record.ignoredLines = {2, 5, 12};
    return record;
}

TEST(ResultFileText, HoldsEveryKeyInItsOrder)
{
    const TimeZone zone("UTC0");
    EXPECT_EQ(ResultFileText(AFailedRecord()),
              "[Batch]\r\nStatus=failed\r\nLine=3\r\nMessage=Нет бумаги.\r\nPrinterError=23\r\n"
              "Started=2025-12-22T10:15:30+00:00\r\nFinished=2025-07-01T11:59:59+00:00\r\nCommandFile=" +
                  std::string(64, 'a') + "\r\nLines=2\r\nDocuments=1\r\nOpenDocument=yes\r\nId=sale  42\r\nIgnored=2,5,12\r\n");
}

TEST(ResultFileText, LeavesIgnoredEmptyWhenEveryLineWasACommand)
{
    EXPECT_TRUE(ResultFileText(BatchRecord()).ends_with("\r\nId=\r\nIgnored=\r\n"));
}

TEST(HistoryLine, HoldsEveryFieldInItsOrder)
{
    const TimeZone zone("UTC0");
    EXPECT_EQ(HistoryLine(AFailedRecord()), "2025-07-01T11:59:59+00:00\tfailed\t3\t2\t23\t" + std::string(64, 'a') +
                                                "\tНет бумаги.\t1\tyes\tsale  42\t2025-12-22T10:15:30+00:00\n");
}

TEST(StatusName, NamesEveryStatus)
{
    EXPECT_STREQ(StatusName(BatchStatus::Printed), "printed");
    EXPECT_STREQ(StatusName(BatchStatus::Failed), "failed");
    EXPECT_STREQ(StatusName(BatchStatus::Stopped), "stopped");
    EXPECT_STREQ(StatusName(BatchStatus::NotRun), "not-run");
    EXPECT_STREQ(StatusName(BatchStatus::Interrupted), "interrupted");
    EXPECT_STREQ(StatusName(BatchStatus::Unclaimed), "unclaimed");
}

struct CodeCase {
    const char* message;
    std::int32_t code;
};

TEST(PrinterErrorInMessage, IsTheDriversCodeWhereItGaveOne)
{
    for (const CodeCase& c : {CodeCase{"Оплата меньше суммы чека: итог 13,50, оплачено 0,00 (ошибка 23)", 23},
                              CodeCase{"(ошибка 1) и ещё (ошибка 7).", 7}, CodeCase{"Сбой (ошибка -2)", -2},
                              CodeCase{"Нет бумаги", 0}, CodeCase{"(ошибка )", 0}, CodeCase{"(ошибка 12", 0},
                              CodeCase{"(ошибка 99999999999)", 0}})
        EXPECT_EQ(PrinterErrorInMessage(c.message), c.code) << c.message;
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
};

TEST(IsValidUtf8, TakesEveryCodePointUpToU10FFFFAndNothingElse)
{
    for (const Utf8Case& c : {Utf8Case{"Ascii", "abc", true}, Utf8Case{"Cyrillic", "Чек", true},
                              Utf8Case{"HighestCodePoint", "\xF4\x8F\xBF\xBF", true},
                              Utf8Case{"AboveU10FFFF", "\xF4\x90\x80\x80", false},
                              Utf8Case{"LeadAboveF4", "\xF5\x80\x80\x80", false},
                              Utf8Case{"Surrogate", "\xED\xA0\x80", false}, Utf8Case{"Overlong", "\xC0\xAF", false},
                              Utf8Case{"OverlongFourBytes", "\xF0\x8F\xBF\xBF", false},
                              Utf8Case{"StrayContinuation", "\x80", false}, Utf8Case{"Cut", "\xD0", false}})
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.name;
}

} // namespace
} // namespace talven

// The outcome as the system's log carries it: the fields in their order, the logfmt line's quoting and
// escaping of the writer's and the printer's texts, and one event of its own per status.
#include "batch/system_log.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace talven {
namespace {

BatchRecord Printed()
{
    BatchRecord record;
    record.status = BatchStatus::Printed;
    record.id = "sale-42";
    record.documents = 1;
    record.commandFileHash = "9e2f0c1d3c6b";
    return record;
}

TEST(SystemLog, TellsEveryFieldInItsOrder)
{
    BatchRecord record = Printed();
    EXPECT_EQ(LogfmtLine(SystemLogFields(record)),
              "status=printed id=\"sale-42\" documents=1 open_document=no line=0 command_file=9e2f0c1d3c6b "
              "printer_error=0 message=\"\"");
    record.status = BatchStatus::Failed;
    record.line = 4;
    record.documentOpen = true;
    record.printerError = 23;
    record.message = "Принтер не закрыл чек, код ошибки 23";
    EXPECT_EQ(LogfmtLine(SystemLogFields(record)),
              "status=failed id=\"sale-42\" documents=1 open_document=yes line=4 command_file=9e2f0c1d3c6b "
              "printer_error=23 message=\"Принтер не закрыл чек, код ошибки 23.\"");
}

struct TextCase {
    const char* name;
    std::string text;
    const char* logged; // as id="…" shows it
};

class LoggedTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(LoggedTexts, AreQuotedAndEscapedAsLogfmtReadsThem)
{
    BatchRecord record = Printed();
    record.id = GetParam().text;
    const std::string line = LogfmtLine(SystemLogFields(record));
    EXPECT_NE(line.find(std::string(" id=") + GetParam().logged + " documents=1 "), std::string::npos) << line;
    // The message is quoted and escaped the same way.
    const std::string message = LogfmtLine({{"message", GetParam().text}});
    EXPECT_EQ(message, std::string("message=") + GetParam().logged);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LoggedTexts,
    ::testing::Values(TextCase{"Plain", "sale-42", "\"sale-42\""}, TextCase{"Empty", "", "\"\""},
                      TextCase{"Blanks", "чек 7 кассы 2", "\"чек 7 кассы 2\""},
                      TextCase{"Equals", "a=b", "\"a=b\""},
                      TextCase{"Quotes", "\"Хлеб\" ржаной", "\"\\\"Хлеб\\\" ржаной\""},
                      TextCase{"Backslash", "C:\\obmen\\Check.inp", "\"C:\\\\obmen\\\\Check.inp\""},
                      TextCase{"Cyrillic", "Продажа-№5", "\"Продажа-№5\""},
                      TextCase{"LineBreaksAndTab", "одна\r\nдве\tтри", "\"одна\\r\\nдве\\tтри\""},
                      TextCase{"OtherControls", std::string("a\x01" "b\x7f", 4), "\"a\\u0001b\\u007f\""},
                      TextCase{"LogfmtLookalike", "x\" status=printed", "\"x\\\" status=printed\""}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct ValueCase {
    const char* name;
    std::string value;
    const char* logged;
};

class LoggedValues : public ::testing::TestWithParam<ValueCase> {};

// The other values are quoted only when they must be.
TEST_P(LoggedValues, AreQuotedOnlyWhenTheyMustBe)
{
    EXPECT_EQ(LogfmtLine({{"command_file", GetParam().value}}), std::string("command_file=") + GetParam().logged);
}

INSTANTIATE_TEST_SUITE_P(Values, LoggedValues,
                         ::testing::Values(ValueCase{"Hash", "9e2f0c1d", "9e2f0c1d"}, ValueCase{"Empty", "", "\"\""},
                                           ValueCase{"Blank", "a b", "\"a b\""}, ValueCase{"Equals", "a=b", "\"a=b\""},
                                           ValueCase{"Quote", "a\"b", "\"a\\\"b\""},
                                           ValueCase{"Control", "a\tb", "\"a\\tb\""}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(SystemLog, GivesEachStatusAnEventOfItsOwn)
{
    std::set<unsigned> ids;
    for (const BatchStatus status : {BatchStatus::Printed, BatchStatus::Failed, BatchStatus::Stopped,
                                     BatchStatus::NotRun, BatchStatus::Interrupted, BatchStatus::Unclaimed})
        ids.insert(EventIdOf(status));
    EXPECT_EQ(ids, (std::set<unsigned>{1, 2, 3, 4, 5, 6}));
}

} // namespace
} // namespace talven

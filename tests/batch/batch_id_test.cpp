// The writer's name for its batch, from the file's first ID line as written: the writer finds its
// batch by it, also when another line of the file is bad. A name the answer could not carry whole is
// an error of the file, found before anything prints.
#include "tests/batch/batch_test_support.h"
#include "tests/support/windows_1251.h"

#include <gmock/gmock.h>

namespace talven::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct IdCase {
    const char* name;
    std::string commands;
    std::string id;    // Check.out's Id, in UTF-8
    std::string error; // the poll's error; empty when the batch printed
};

void PrintTo(const IdCase& c, std::ostream* out) { *out << c.name; }

class BatchId : public BatchTest, public ::testing::WithParamInterface<IdCase> {};

TEST_P(BatchId, IsTheFirstIdLineAsWritten)
{
    const IdCase& c = GetParam();
    options.writeResultFile = true;
    Drop(c.commands);
    EXPECT_EQ(PollError(), c.error);
    const std::string result = ReadAll(PathOf(ResultFileName));
    EXPECT_THAT(result, HasSubstr("\r\nId=" + ToWindows1251(c.id) + "\r\n")) << result;
    if (!c.error.empty()) {
        EXPECT_THAT(DriverCalls(), IsEmpty());
    }
}

// Letters of two bytes each in UTF-8: an id's limit counts characters.
std::string Cyrillic(std::size_t letters)
{
    std::string text;
    for (std::size_t i = 0; i < letters; ++i)
        text += "я";
    return text;
}

const std::string Tab = "Строка 1 файла команд: идентификатор пакета (ID) содержит управляющий символ";
const std::string TooLong = "Строка 1 файла команд: идентификатор пакета (ID) длиннее 128 символов";
const std::string BadAmount = "'x' is not a valid floating point value";

INSTANTIATE_TEST_SUITE_P(
    Lines, BatchId,
    ::testing::Values(
        IdCase{"KeepsItsSemicolons", "ID;sale;42;\r\nX;1\r\n", "sale;42;", ""},
        IdCase{"KeepsItsBlanks", "ID; shop 7 / 0042 \r\nX;1\r\n", " shop 7 / 0042 ", ""},
        IdCase{"OfTheFirstIdLine", "ID;first\r\nID;second\r\nX;1\r\n", "first", ""},
        IdCase{"OfOneHundredAndTwentyEightLetters", ToWindows1251("ID;" + Cyrillic(128) + "\r\nX;1\r\n"), Cyrillic(128), ""},
        IdCase{"BeforeABadLine", "ID;sale-9\r\nI;1;x\r\n", "sale-9", BadAmount},
        IdCase{"AfterABadLine", "I;1;x\r\nID;sale-9\r\n", "sale-9", BadAmount},
        IdCase{"AfterAnEmptyLine", "X;1\r\n\r\nID;sale-9\r\n", "sale-9", "List index out of bounds (0)"},
        IdCase{"AfterALineTooLong", "X;1\r\n" + std::string(3 * 64 * 1024, 'x') + "\r\nID;sale-9\r\n", "sale-9",
               "Строка 2 файла команд длиннее предела в 64 КиБ (65536 байт)"},
        IdCase{"AfterALineThatIsNoUtf8", "\xEF\xBB\xBFX;1\r\nX;\xFF\r\nID;sale-9\r\n", "sale-9",
               "Строка 2 файла команд не является текстом в UTF-8"},
        IdCase{"WithATab", "ID;sale\t9\r\nX;1\r\n", "", Tab},
        IdCase{"WithADelete", "ID;sale\x7F" "9\r\nX;1\r\n", "", Tab},
        IdCase{"WithAControlOfUtf8", "\xEF\xBB\xBFID;sale\xC2\x85" "9\r\nX;1\r\n", "", Tab},
        IdCase{"OfOneHundredAndTwentyNineLetters", ToWindows1251("ID;" + Cyrillic(129) + "\r\nX;1\r\n"), "", TooLong},
        IdCase{"ABadSecondIdKeepsTheFirst", "ID;first\r\nID;a\tb\r\nX;1\r\n", "first",
               "Строка 2 файла команд: идентификатор пакета (ID) содержит управляющий символ"},
        IdCase{"NoneInAnEmptyIdLine", "ID;\r\nX;1\r\n", "", ""}),
    [](const ::testing::TestParamInfo<IdCase>& c) { return std::string(c.param.name); });

} // namespace
} // namespace talven::testing

// The virtual printer's settings as people write them, comments after values included.
#include "emulator/ini_file.h"

#include <gtest/gtest.h>

#include <string>

namespace talven {
namespace {

struct ValueCase {
    const char* line;
    const char* value;
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.line; }

class IniValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(IniValueTest, CommentsAfterAValueAreNoPartOfIt)
{
    const emulator::IniFile file = emulator::IniFile::Parse(std::string("[S]\n") + GetParam().line + "\n", "x.ini");
    EXPECT_EQ(file.Value("S", "K").value_or("(none)"), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Values, IniValueTest,
                         ::testing::Values(ValueCase{"K=0                    ; moves the clock", "0"},
                                           ValueCase{"K=740319\t; the code", "740319"},
                                           ValueCase{"K=ВФП-01 # model", "ВФП-01"},
                                           ValueCase{"K=a;b", "a;b"},
                                           ValueCase{"K=a#b", "a#b"},
                                           ValueCase{"K=\"ООО ; Ромашка\" ; name", "ООО ; Ромашка"},
                                           ValueCase{"K=\"quoted\"", "quoted"},
                                           ValueCase{"K=\"half", "\"half"},
                                           ValueCase{"K= ; only a comment", ""},
                                           ValueCase{"K=", ""}));

} // namespace
} // namespace talven

#include "shell/error_box_text.h"

#include <gtest/gtest.h>

namespace talven {
namespace {

struct BoxTextCase {
    const char* name;
    const char* message;
    const char* shown;
};

void PrintTo(const BoxTextCase& c, std::ostream* os) { *os << '"' << c.message << '"'; }

class ErrorBoxTextTest : public ::testing::TestWithParam<BoxTextCase> {};

TEST_P(ErrorBoxTextTest, AppendsAFullStopAfterCharactersAboveIt)
{
    EXPECT_EQ(ErrorBoxText(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ErrorBoxTextTest,
    ::testing::Values(BoxTextCase{"FullStop", "Ends with a stop.", "Ends with a stop."},
                      BoxTextCase{"ExclamationMark", "Stop!", "Stop!"},
                      BoxTextCase{"Bracket", "(bracket)", "(bracket)"},
                      BoxTextCase{"Quote", "ProgID: \"VELDRIX.TALVEN\"", "ProgID: \"VELDRIX.TALVEN\""},
                      BoxTextCase{"Letter", "'abc' is not a valid integer value", "'abc' is not a valid integer value."},
                      BoxTextCase{"Cyrillic", "Ошибка обращения к системному реестру", "Ошибка обращения к системному реестру."},
                      BoxTextCase{"Blank", "Failed to create key ", "Failed to create key "},
                      BoxTextCase{"Digit", "code 7", "code 7."}, BoxTextCase{"Empty", "", ""}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace talven

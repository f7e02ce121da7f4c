#include "shell/error_box_text.h"

#include <gtest/gtest.h>

namespace talven {
namespace {

struct BoxTextCase {
    const char* message;
    const char* shown;
};

class ErrorBoxTextTest : public ::testing::TestWithParam<BoxTextCase> {};

TEST_P(ErrorBoxTextTest, AppendsAFullStopAfterCharactersAboveIt)
{
    EXPECT_EQ(ErrorBoxText(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ErrorBoxTextTest,
    ::testing::Values(BoxTextCase{"Ends with a stop.", "Ends with a stop."}, BoxTextCase{"Stop!", "Stop!"},
                      BoxTextCase{"(bracket)", "(bracket)"},
                      BoxTextCase{"ProgID: \"VELDRIX.TALVEN\"", "ProgID: \"VELDRIX.TALVEN\""},
                      BoxTextCase{"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
                      BoxTextCase{"Ошибка обращения к системному реестру", "Ошибка обращения к системному реестру."},
                      BoxTextCase{"Failed to create key ", "Failed to create key "},
                      BoxTextCase{"code 7", "code 7."}, BoxTextCase{"", ""}));

} // namespace
} // namespace talven

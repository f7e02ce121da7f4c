// The clock's widest text and the top row's labels beside it, without a toolkit.
#include "shell/clock_row.h"
#include "shell/form1_design.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>
#include <ostream>

namespace talven {
namespace {

// A font in which every character has a width of its own: the digit 4 is the widest, P wider than A.
int Width(const std::string& text)
{
    static const std::map<char, int> widths{{'4', 8}, {':', 3}, {' ', 2}, {'A', 7}, {'P', 9}, {'M', 10}};
    int width = 0;
    for (const char c : text) {
        const auto found = widths.find(c);
        width += found != widths.end() ? found->second : (c >= '0' && c <= '9' ? 6 : 5);
    }
    return width;
}

RegionalSettings TwelveHour(bool leadingZero, bool designatorFirst, std::string am, std::string pm)
{
    RegionalSettings settings = RegionalSettings::UnitedStates();
    settings.hourLeadingZero = leadingZero;
    settings.designatorFirst = designatorFirst;
    settings.amDesignator = std::move(am);
    settings.pmDesignator = std::move(pm);
    return settings;
}

struct ClockCase {
    const char* name;
    RegionalSettings regional;
    int widest;
};

void PrintTo(const ClockCase& c, std::ostream* out) { *out << c.name; }

class WidestClock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(WidestClock, HoldsEveryTimeTheFormatShows)
{
    EXPECT_EQ(WidestClockWidth(GetParam().regional, Width), GetParam().widest);
}

// Six digits of 8 and two separators of 3 are 54; a blank and the wider designator follow or lead.
INSTANTIATE_TEST_SUITE_P(
    Formats, WidestClock,
    ::testing::Values(ClockCase{"TwentyFourHours", RegionalSettings::Russian(), 54},
                      ClockCase{"TwelveHoursThePmIsWider", TwelveHour(false, false, "AM", "PM"), 54 + 2 + 19},
                      ClockCase{"TwelveHoursTheAmIsWider", TwelveHour(true, false, "AMAM", "PM"), 54 + 2 + 34},
                      ClockCase{"DesignatorFirst", TwelveHour(false, true, "A", "P"), 9 + 2 + 54},
                      ClockCase{"NoDesignator", TwelveHour(false, false, "", ""), 54}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct RowCase {
    const char* name;
    int clockWidth;
    int rowEnd;
    int shift;
    int clientWidth;
};

void PrintTo(const RowCase& c, std::ostream* out) { *out << c.name; }

class TopRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(TopRow, LeavesTheClockItsRoom)
{
    const ClockRow row = ClockRowFor(GetParam().clockWidth, GetParam().rowEnd);
    EXPECT_EQ(row.shift, GetParam().shift);
    EXPECT_EQ(row.clientWidth, GetParam().clientWidth);
}

// The clock at 8 and "Зав №:" at 67 were designed 6 pixels apart, for a clock 53 wide; the last label,
// "Не определена", ends at 323 of 341 as designed.
INSTANTIATE_TEST_SUITE_P(
    Widths, TopRow,
    ::testing::Values(RowCase{"NarrowerThanDesigned", 45, 323, 0, 341}, RowCase{"AsDesigned", 53, 323, 0, 341},
                      RowCase{"OnePixelWider", 54, 323, 1, 341}, RowCase{"TwelveHours", 64, 323, 11, 341},
                      RowCase{"UpToTheWindowsEdge", 71, 323, 18, 341}, RowCase{"PastIt", 80, 323, 27, 350},
                      RowCase{"AWiderLastLabelPastIt", 64, 335, 11, 346},
                      RowCase{"AWiderLastLabelAlone", 45, 350, 0, 350}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(TopRow, HoldsTheLabelsBesideTheClockOnly)
{
    std::vector<std::string> beside;
    for (std::size_t label = 0; label < std::size(Form1Labels) + 1; ++label)
        if (BesideTheClock(label))
            beside.push_back(Form1Labels[label].name);
    EXPECT_EQ(beside, (std::vector<std::string>{"Label3", "Label5", "Label4", "Label6"}));
}

} // namespace
} // namespace talven

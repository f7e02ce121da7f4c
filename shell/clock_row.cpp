#include "shell/clock_row.h"

#include "base/text.h"
#include "exchange/conversions.h"
#include "shell/form1_design.h"

#include <algorithm>
#include <iterator>

namespace talven {
namespace {

const ControlDesign& Clock() { return Form1Labels[0]; }

} // namespace

int WidestClockWidth(const RegionalSettings& regional, const TextWidth& width)
{
    std::string widestPair = "00";
    int widestPairWidth = width(widestPair);
    for (char first = '0'; first <= '9'; ++first) {
        for (char second = '0'; second <= '9'; ++second) {
            const std::string pair{first, second};
            if (const int pairWidth = width(pair); pairWidth > widestPairWidth) {
                widestPair = pair;
                widestPairWidth = pairWidth;
            }
        }
    }
    // Hours of two digits, before noon and after it: each designator the format shows, in its place.
    int widest = 0;
    for (const int hour : {10, 22}) {
        const std::string time = FormatLongTime(hour, 0, 0, regional);
        std::string text;
        for (std::size_t i = 0; i < time.size(); ++i) {
            if (IsDigit(time[i]) && i + 1 < time.size() && IsDigit(time[i + 1])) {
                text += widestPair;
                ++i;
            } else {
                text += time[i];
            }
        }
        widest = std::max(widest, width(text));
    }
    return widest;
}

bool BesideTheClock(std::size_t label)
{
    return label > 0 && label < std::size(Form1Labels) && Form1Labels[label].top == Clock().top;
}

ClockRow ClockRowFor(int clockWidth, int rowEnd)
{
    const ControlDesign& next = Form1Labels[1];
    const int designedGap = next.left - (Clock().left + Clock().width);
    ClockRow row;
    row.shift = std::max(0, Clock().left + clockWidth + designedGap - next.left);
    row.clientWidth = std::max(Form1ClientWidth, rowEnd + row.shift);
    return row;
}

} // namespace talven

#pragma once

#include "exchange/regional_settings.h"

#include <cstddef>
#include <functional>
#include <string>

namespace talven {

// How wide a text is in the window's font, in pixels.
using TextWidth = std::function<int(const std::string& text)>;

// The widest text the clock (Label1) can show under the regional settings: every pair of digits
// (hours, minutes, seconds) in its place as the widest pair, and the wider of the AM and PM designators
// where the format shows one.
int WidestClockWidth(const RegionalSettings& regional, const TextWidth& width);

// The labels beside the clock in the window's top row, as a clock of that width leaves room for them;
// rowEnd is where they end at their designed places with the texts they show. Where the clock's widest
// text does not fit before the next label with the gap the form was designed with, every label after
// it moves right by what is missing, keeping their order and their gaps; the window widens when the
// row would no longer fit in it.
struct ClockRow {
    int shift = 0;       // how far the labels after the clock move right
    int clientWidth = 0; // the window's client width
    bool operator==(const ClockRow&) const = default;
};
ClockRow ClockRowFor(int clockWidth, int rowEnd);

// Whether a label of Form1Labels stands after the clock in its row.
bool BesideTheClock(std::size_t label);

} // namespace talven

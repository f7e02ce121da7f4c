#pragma once

#include <string>

namespace talven {

// The user's regional settings, handed to the core as one value. The Qt shell fills it from the
// system locale; tests build it explicitly.
struct RegionalSettings {
    char decimalSeparator = ',';
    // Short date format in the usual pattern letters (d, dd, M, MM, yy, yyyy) with the date separator
    // written in it, e.g. "dd.MM.yyyy" or "M/d/yyyy".
    std::string shortDateFormat = "dd.MM.yyyy";
    char dateSeparator = '.';
    char timeSeparator = ':';
    bool twentyFourHour = true;     // false: hours 1..12 with an AM/PM designator
    bool hourLeadingZero = true;    // "HH" rather than "H"
    std::string amDesignator = "AM";
    std::string pmDesignator = "PM";
    bool designatorFirst = false;   // the designator stands before the time

    static RegionalSettings Russian() { return {}; }
    static RegionalSettings UnitedStates()
    {
        RegionalSettings s;
        s.decimalSeparator = '.';
        s.shortDateFormat = "M/d/yyyy";
        s.dateSeparator = '/';
        s.twentyFourHour = false;
        s.hourLeadingZero = false;
        return s;
    }
};

} // namespace talven

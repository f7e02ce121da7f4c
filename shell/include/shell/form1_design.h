#pragma once

#include "printer/driver_printer_session.h"

namespace talven {

// Form1 as it was designed, in pixels at 96 pixels per inch; every view lays it out from here.
struct ControlDesign {
    const char* name;
    const char* text; // when created
    int left;
    int top;
    int width;        // of a label: the width its text had
    int height;
};

inline constexpr int Form1Left = 256;
inline constexpr int Form1Top = 422;
inline constexpr int Form1ClientWidth = 341;
inline constexpr int Form1ClientHeight = 132;
inline constexpr int Form1FontPixels = 11; // Tahoma 8 pt
inline constexpr int PortListLineHeight = 13;

// The labels, which size themselves to their texts from their top-left corner.
inline constexpr ControlDesign Form1Labels[] = {
    {"Label1", "time_string", 8, 8, 53, 13},
    {"Label3", "Зав №:", 67, 8, 38, 13},
    {"Label5", UnidentifiedFactoryNumber, 111, 8, 71, 13},
    {"Label4", "Модель:", 197, 8, 43, 13},
    {"Label6", UnidentifiedModel, 246, 8, 77, 13},
    {"Label2", "Мониторить директорию:", 28, 37, 133, 13},
    {"Label7", "Мониторить порт:", 68, 64, 93, 13},
};

// The other controls, in their tab order.
inline constexpr ControlDesign Edit1Design{"Edit1", "", 163, 34, 121, 21};
inline constexpr ControlDesign CheckBox1Design{"CheckBox1", "стартовать в скрытом режиме", 8, 102, 175, 17};
inline constexpr ControlDesign Button1Design{"Button1", "Exit", 256, 96, 75, 25};
inline constexpr ControlDesign Button2Design{"Button2", "...", 290, 34, 17, 21};
inline constexpr ControlDesign cbPortDesign{"cbPort", "", 163, 61, 144, 21};

} // namespace talven

#pragma once

#include "base/automation.h"
#include "exchange/command_record.h"
#include "exchange/regional_settings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace talven {

// The fields each command converts, read by the same rules when a line runs and when the whole
// file is checked before its first line: a line that passes the check cannot fail on its own fields.
// Each throws the message the line would fail with.

// "Z": the report number field 2 asks for ("3" is report 21, any other n is report n - 1).
std::int32_t ZReportNumber(const CommandRecord& record);

// "R": the "FMReport" parameter text, empty when the fields name no range.
std::string FMReportParameters(const CommandRecord& record, const RegionalSettings& regional);

// "I": the amount of field 2 in hundredths, as the driver takes it.
std::string AmountInHundredths(const std::string& text, const RegionalSettings& regional);

// "S": the seven texts of "FullProd", in the driver's order.
std::vector<Arg> SaleArguments(const CommandRecord& record);

// What the whole-file check finds wrong on a line, as the user reads it: "Строка N файла команд: " and
// what is wrong.
std::string LineMessage(std::size_t line, const std::string& what);

// The fields the driver takes as texts and the printer reads as numbers: a sale's quantity, price, tax
// group and department, a discount's kind and value, a payment's type and amount. Each is a number in
// the form the printer takes (IsPrinterDecimalText, IsPrinterWholeNumberText); a tax group, a department
// and a payment's amount may be left blank, as the printer takes them so. Throws naming the line and
// the field; what the number may be (its range, its decimals) the printer judges.
void CheckSaleNumbers(const CommandRecord& record, std::size_t line);
void CheckDiscountNumbers(const CommandRecord& record, std::size_t line);
void CheckPaymentNumbers(const CommandRecord& record, std::size_t line);

// "R": a range the printer can report. Whole numbers (field 3 must be one when field 2 is) or two dates
// by the regional settings, the end not before the start, in a record of 4 or 5 fields. Throws with
// the message of the conversion, or one naming the line and the field.
void CheckReportRange(const CommandRecord& record, const RegionalSettings& regional, std::size_t line);

} // namespace talven

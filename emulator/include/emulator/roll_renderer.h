#pragma once

#include "emulator/printer_state.h"
#include "emulator/receipt_math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace talven::emulator {

// What every printed document starts and ends with.
struct PrintHeading {
    std::string header;        // the owner's line
    std::string model;
    std::string factoryNumber;
    std::string operatorName;  // "Кассир 1", "Администратор"
    std::int64_t document = 0; // this document's number
    std::int64_t time = 0;     // seconds since the epoch
};

// The texts below are the documents as they come out on the roll, 40 characters wide, UTF-8,
// each ending with a line break.

// A sales or zero receipt, or (annulled) one that was abandoned unfinished.
std::string RenderReceipt(const PrintHeading& heading, const OpenReceipt& receipt, const ReceiptTotals& totals,
                          std::int64_t shift, std::int64_t receiptNumber, bool annulled);
std::string RenderCashMovement(const PrintHeading& heading, const OpenReceipt& document, std::int64_t amount,
                               std::int64_t cashAfter, std::int64_t shift);
std::string RenderShiftOpening(const PrintHeading& heading, std::int64_t shift);
// The X report (fiscalRecord 0) or the Z report that wrote fiscal record `fiscalRecord`.
std::string RenderShiftReport(const PrintHeading& heading, const PrinterState& state, std::int64_t fiscalRecord);

enum class FiscalReportKind { Full, Short };
std::string RenderFiscalReport(const PrintHeading& heading, FiscalReportKind kind, const std::string& range,
                               const std::vector<FiscalRecord>& records);
// A comment printed outside any document.
std::string RenderComment(const PrintHeading& heading, const std::string& text);

} // namespace talven::emulator

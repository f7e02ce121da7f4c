// "PrintReport": the X report, which only prints the shift's totals, and the Z report, which also
// writes them to the fiscal memory and closes the shift.
#include "emulator/decimal_text.h"
#include "emulator/printer_clock.h"
#include "emulator/printer_work.h"
#include "emulator/roll_renderer.h"
#include "emulator/state_store.h"

namespace talven::emulator {
namespace {

constexpr std::int32_t XReport = 10;
constexpr std::int32_t ZReport = 21;

} // namespace

// Unreadable text and an unknown number are refused with different codes. The Z report also needs
// the administrator and an open shift, checked before anything is annulled or numbered.
void VirtualPrinter::PrintReport(Work& work, const std::string& parameters)
{
    const auto number = ParseWholeNumber(parameters);
    if (!number)
        throw Refusal(ErrorCode::BadReportRequest, Quoted(parameters));
    if (*number != XReport && *number != ZReport)
        throw Refusal(ErrorCode::UnknownReport, std::to_string(*number));
    PrinterState& state = work.state;
    if (*number == ZReport) {
        RequireAdministrator();
        if (!state.shiftOpen)
            throw Refusal(ErrorCode::ShiftClosed);
    }
    // Has to come before the report, so that an annulled receipt is counted in this shift's totals
    // and takes the earlier document number.
    AnnulOpenDocument(work);
    state.lastDocument += 1;
    const PrintHeading heading = Heading(OperatorName(), state.lastDocument, work.now);
    if (*number == XReport)
        Print(work, RenderShiftReport(heading, state, 0));
    else
        CloseShift(work, heading);
}

// Expects PrintReport to have advanced lastDocument, which is stored as the Z report's own number.
void VirtualPrinter::CloseShift(Work& work, const PrintHeading& heading)
{
    PrinterState& state = work.state;
    FiscalRecord record;
    record.number = state.shiftNumber;
    record.openedAt = state.shiftOpenedAt;
    record.closedAt = work.now;
    record.day = DayKey(work.now);
    record.totals = state.shift;
    record.grandTotal = state.grandTotal;
    record.document = state.lastDocument;
    // The record takes the shift number as its key, so storing one shift twice would fail.
    work.store.AppendFiscalRecord(record);
    // Printed before the reset below; afterwards the totals would all be zero.
    Print(work, RenderShiftReport(heading, state, record.number));
    state.shiftOpen = false;
    state.shift = {};
    state.lastReceipt = 0;
}

} // namespace talven::emulator

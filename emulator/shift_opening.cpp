// "SmenBegin": the shift opening document.
#include "emulator/printer_clock.h"
#include "emulator/printer_work.h"
#include "emulator/roll_renderer.h"

namespace talven::emulator {

// Opening a shift that is already open and not expired succeeds and changes nothing.
void VirtualPrinter::OpenShift(Work& work, const std::string&)
{
    PrinterState& state = work.state;
    if (state.shiftOpen) {
        // Refused quietly: only IdLastErr tells the writer.
        if (work.now - state.shiftOpenedAt > ShiftLimitSeconds)
            throw Refusal(ErrorCode::ShiftExpired, "смена " + std::to_string(state.shiftNumber) + " открыта " +
                                                       FormatDateTime(state.shiftOpenedAt), false);
        return;
    }
    // Receipt numbers and shift totals start again with each shift, while the document number, the
    // cash and the grand total carry on. The heading is built after the document number moves, so
    // it prints the new one.
    state.shiftOpen = true;
    state.shiftNumber += 1;
    state.shiftOpenedAt = work.now;
    state.lastReceipt = 0;
    state.shift = {};
    state.lastDocument += 1;
    Print(work, RenderShiftOpening(Heading(OperatorName(), state.lastDocument, work.now), state.shiftNumber));
}

} // namespace talven::emulator

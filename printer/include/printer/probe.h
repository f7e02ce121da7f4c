#pragma once

#include "exchange/program_state.h"
#include "printer/printer_display.h"
#include "printer/wait_services.h"
#include "printer/serial_port.h"

#include <cstdint>
#include <functional>

namespace talven {

// (ms div 10) + 1 cycles of a 1 ms sleep and a message pass, then message passes until the tick
// counter has moved by ms mod 10 (or wrapped below its start), then further cycles until the
// counter shows ms since the wait began. Ends early, after a message pass, once enough says so.
void PumpingWait(std::uint32_t ms, WaitServices& wait, const std::function<bool()>& enough = {});

// Listens on the port named in the window's port box for the probe's wait, which ends soon after the
// device has been heard; true when a byte arrived.
bool ProbePort(ProgramState& state, PrinterDisplay& window, SerialPort& port, WaitServices& wait);

// BComPort1's receive handler: ProbeReply becomes the bytes of this read.
void BComPort1RxChar(ProgramState& state, SerialPort& port, int count);

} // namespace talven

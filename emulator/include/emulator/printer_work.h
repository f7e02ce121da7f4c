#pragma once

#include "emulator/printer_state.h"
#include "emulator/virtual_printer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talven::emulator {

class StateStore;

// A shift may run for 24 hours; after that only the Z report may follow.
inline constexpr std::int64_t ShiftLimitSeconds = 24 * 60 * 60;

// Receipts keep the cashier who began them; 0 stands for the administrator.
inline std::string CashierName(int cashier)
{
    return cashier == 0 ? "Администратор" : "Кассир " + std::to_string(cashier);
}

// A refused text as a refusal's detail names it.
inline std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The printer's state and the open document's heading and figures are read for every operation; the
// document's entries only when it is printed. What the operation adds is written after it, so the
// thousandth line of a receipt costs what the first one did.
struct VirtualPrinter::Work {
    explicit Work(StateStore& memory) : store(memory) {}

    StateStore& store;
    PrinterState state;
    std::optional<ReceiptHead> receipt;
    std::int64_t now = 0;
    std::string printout;
    bool entriesDropped = false; // the document open when the operation began has ended
    std::vector<ReceiptItem> addedItems;
    std::vector<Payment> addedPayments;

    void Add(ReceiptItem item);
    void Add(const Payment& payment);
    // The open document with every entry, to print it.
    OpenReceipt Whole() const;
    // The open document has ended: its entries go.
    void Close();
    // Writes what the operation changed.
    void Save() const;
};

} // namespace talven::emulator

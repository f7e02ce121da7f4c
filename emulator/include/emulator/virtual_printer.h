#pragma once

#include "emulator/emulator_settings.h"
#include "emulator/printer_clock.h"
#include "emulator/printer_error.h"
#include "emulator/printer_state.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace talven::emulator {

class StateStore;
struct PrintHeading;

// One driver object: a connection to the printer with its own session and last error code, over the
// printer's memory that all objects share. Each operation either takes effect completely or not at
// all; a refusal that fails the call is thrown as PrinterRefusal, and every refusal leaves its code
// for IdLastErr.
class VirtualPrinter {
public:
    // Reads the settings and opens the memory; a failure there fails every operation with its reason.
    VirtualPrinter();
    ~VirtualPrinter();
    VirtualPrinter(const VirtualPrinter&) = delete;
    VirtualPrinter& operator=(const VirtualPrinter&) = delete;

    std::int32_t FindFP(std::int32_t port);
    void InitFP(const std::string& mode, const std::string& code);
    void SetShowErr(std::int32_t value);
    std::int32_t ShowErr();
    std::string FactoryNumberStr();
    std::string ModelFP();
    std::int32_t IdLastErr();
    // Runs a printer procedure; returns the text for the reply (the last document's number), none when
    // the procedure was refused quietly.
    std::optional<std::string> ExecProcFP(const std::string& procedure, std::int32_t count, const std::string& parameters);
    void FullProd(const std::string& code, const std::string& quantity, const std::string& price,
                  const std::string& department, const std::string& taxGroup, const std::string& unit,
                  const std::string& name);
    void NacSkd(const std::string& kind, const std::string& value, std::int32_t target);
    void Oplata(const std::string& type, const std::string& amount);
    void CloseFP();

    // For the journal: which object this is, the printer's clock, and where the journal goes.
    std::int64_t ObjectNumber() const { return objectNumber_; }
    std::int32_t LastErrorCode() const { return lastError_; }
    const PrinterClock& Clock() const { return clock_; }
    const EmulatorSettings& Settings() const { return settings_; }

    struct Work; // one operation's view of the memory

private:
    enum class Role { None, Cashier, Administrator };

    template <class Body> auto Run(const std::string& operation, const std::string& procedure, bool resetsError, Body body);
    template <class Body> std::int64_t Transact(Body body);

    void RequireSession() const;
    void RequireAdministrator() const;
    std::string OperatorName() const;
    // What a document printed now starts and ends with.
    PrintHeading Heading(const std::string& operatorName, std::int64_t document, std::int64_t now) const;
    void Print(Work& work, const std::string& document);

    // The procedures of ExecProcFP, each given its parameter text. Each kind of document has a file of
    // its own: shift_opening, sales_receipt, cash_movement, shift_reports, fiscal_memory_report.
    void OpenShift(Work& work, const std::string& parameters);
    void BeginReceipt(Work& work, const std::string& parameters);
    void EndReceipt(Work& work, const std::string& parameters);
    void CashMovement(Work& work, const std::string& parameters);
    void Comment(Work& work, const std::string& parameters);
    void PrintReport(Work& work, const std::string& parameters);
    void FiscalReport(Work& work, const std::string& parameters);

    // The documents' own steps.
    void AnnulOpenDocument(Work& work);
    void EndSalesReceipt(Work& work);
    void EndCashMovement(Work& work);
    void AddSale(Work& work, const std::string& code, const std::string& quantity, const std::string& price,
                 const std::string& department, const std::string& taxGroup, const std::string& unit,
                 const std::string& name);
    void AddAdjustment(Work& work, const std::string& kind, const std::string& value, std::int32_t target);
    void AddPayment(Work& work, const std::string& type, const std::string& amount);
    void CloseShift(Work& work, const PrintHeading& heading);

    EmulatorSettings settings_;
    PrinterClock clock_{0};
    std::unique_ptr<StateStore> store_;
    std::optional<PrinterRefusal> setupFailure_;
    std::int64_t objectNumber_ = 0;
    Role role_ = Role::None;
    int cashier_ = 0;
    std::int32_t showErr_ = 0;
    std::int32_t lastError_ = 0; // an ErrorCode, or a code the fault settings ask for
};

} // namespace talven::emulator

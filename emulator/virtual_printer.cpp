// The driver object itself: its set-up, the steps every operation passes, the session and the
// printer's identity. The documents' own steps live in files named for them.
#include "emulator/virtual_printer.h"

#include "base/text.h"
#include "emulator/append_file.h"
#include "emulator/decimal_text.h"
#include "emulator/make_folders.h"
#include "emulator/printer_work.h"
#include "emulator/roll_renderer.h"
#include "emulator/state_store.h"

#include <chrono>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>

namespace talven::emulator {

namespace {

// Modes below this one are cashier numbers, so InitFP accepts 1 to 13 for cashiers and 14 for the
// administrator.
constexpr int AdministratorMode = 14;

std::int32_t Code(ErrorCode code) { return static_cast<std::int32_t>(code); }

// A clock set back would date a document before the shift it belongs to, or open a shift before the
// last one closed, and the fiscal memory would no longer read in the order things happened.
void RequireClockNotSetBack(VirtualPrinter::Work& work)
{
    const PrinterState& state = work.state;
    const std::string shift = "смена " + std::to_string(state.shiftNumber);
    std::optional<std::int64_t> latest;
    std::string what;
    // In an open shift the bound is the later of the shift's opening and the open document's
    // start. With the shift closed it is the closing time of the last fiscal record, and with no
    // record either there is nothing to compare.
    if (state.shiftOpen) {
        latest = state.shiftOpenedAt;
        what = shift + " открыта ";
        if (work.receipt && work.receipt->openedAt > *latest) {
            latest = work.receipt->openedAt;
            what = "документ начат ";
        }
    } else if ((latest = work.store.LastClosedAt())) {
        what = shift + " закрыта ";
    }
    // Equal times pass. With a shift opened at 1000 and a document begun at 1500, a clock at 1400
    // is refused and one at 1500 is accepted.
    if (latest && work.now < *latest)
        throw Refusal(ErrorCode::ClockSetBack,
                      what + FormatDateTime(*latest) + ", на часах принтера " + FormatDateTime(work.now));
}

} // namespace

VirtualPrinter::VirtualPrinter()
{
    LoadedSettings loaded = LoadEmulatorSettings();
    settings_ = std::move(loaded.settings);
    // A set-up failure is kept rather than thrown, so the object still gets created and the caller
    // learns the reason from its first operation. The store stays unopened here, which is harmless
    // to the operations because Run throws before their bodies use it.
    if (loaded.failure) {
        setupFailure_ = Refusal(ErrorCode::SettingsError, *loaded.failure);
        return;
    }
    clock_ = PrinterClock(settings_.clockOffsetSeconds);
    try {
        MakeFoldersOf(settings_.statePath);
        store_ = std::make_unique<StateStore>(settings_.statePath);
        objectNumber_ = store_->RegisterObject();
    } catch (const std::runtime_error& e) {
        // RegisterObject can fail after the database has opened, so the store is dropped to leave
        // no half-made set-up behind.
        store_.reset();
        setupFailure_ = Refusal(ErrorCode::StorageError, e.what());
    }
}

VirtualPrinter::~VirtualPrinter() = default;

// Every operation passes here: set-up failures, injected faults, and the last error code.
template <class Body>
auto VirtualPrinter::Run(const std::string& operation, const std::string& procedure, bool resetsError, Body body)
{
    using Result = std::invoke_result_t<Body>;
    // A fault key matches the operation or the procedure inside it, ignoring ASCII case. The key
    // ExecProcFP hits every procedure, while EndChk hits only that one.
    auto named = [&](const std::string& key) {
        return EqualsIgnoringAsciiCase(key, operation) ||
               (!procedure.empty() && EqualsIgnoringAsciiCase(key, procedure));
    };
    // The order of checks matters: set-up failure, then injected exceptions, then injected codes,
    // and only then the body. After a failed set-up even IdLastErr throws.
    if (setupFailure_) {
        lastError_ = Code(setupFailure_->code);
        throw *setupFailure_;
    }
    for (const auto& [name, description] : settings_.faults.exceptionOn) {
        if (named(name)) {
            lastError_ = Code(ErrorCode::InjectedFault);
            throw PrinterRefusal{ErrorCode::InjectedFault, description, true};
        }
    }
    for (const auto& [name, code] : settings_.faults.lastErrorAfter) {
        if (named(name)) {
            lastError_ = code;
            // The body is skipped, so the memory stays as it was. The caller gets a default value,
            // such as an empty optional from ExecProcFP, and sees the fault only through
            // IdLastErr.
            return Result();
        }
    }
    try {
        if constexpr (std::is_void_v<Result>) {
            body();
            // Getters pass false for resetsError, so reading IdLastErr, ShowErr or the model does
            // not wipe the code left by the operation before.
            if (resetsError)
                lastError_ = 0;
        } else {
            Result result = body();
            if (resetsError)
                lastError_ = 0;
            return result;
        }
    } catch (const PrinterRefusal& refusal) {
        lastError_ = Code(refusal.code);
        // A refusal that is not to be raised shows itself only as the last error code and a
        // default result.
        if (refusal.raise)
            throw;
        return Result();
    } catch (const std::runtime_error& e) {
        // Failures that reach this point as plain runtime errors, StateStore's among them, are
        // reported as storage errors. Transact turns a roll failure into its own refusal earlier
        // so that it is not taken for one.
        lastError_ = Code(ErrorCode::StorageError);
        throw Refusal(ErrorCode::StorageError, e.what());
    }
    if constexpr (!std::is_void_v<Result>)
        return Result();
}

// Reads the memory, lets the body change it, and keeps the change only when the body succeeds, all
// in one SQLite transaction: a refusal, or a crash in the middle of the call, leaves the memory as
// it was before the call.
// What the body printed reaches the roll after the change is kept.
template <class Body>
std::int64_t VirtualPrinter::Transact(Body body)
{
    Work work(*store_);
    {
        StateStore::Transaction transaction(*store_);
        work.state = store_->LoadState();
        work.receipt = store_->LoadReceiptHead();
        work.now = clock_.NowSeconds();
        RequireClockNotSetBack(work);
        body(work);
        work.Save();
        transaction.Commit();
    }
    if (!work.printout.empty()) {
        // A jammed printer: the paper stays in for as long as the settings ask for the jam, read again
        // while it lasts, so that it is cleared as a person clears a jam.
        while (settings_.faults.stallPrinting) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            settings_.faults.stallPrinting = LoadEmulatorSettings().settings.faults.stallPrinting;
        }
        try {
            AppendToFile(settings_.rollPath, work.printout);
        } catch (const std::runtime_error& e) {
            throw Refusal(ErrorCode::RollError, e.what());
        }
    }
    return work.state.lastDocument;
}

void VirtualPrinter::RequireSession() const
{
    // The role alone tells whether a session is open; cashier_ keeps its old value after CloseFP.
    if (role_ == Role::None)
        throw Refusal(ErrorCode::NoSession);
}

void VirtualPrinter::RequireAdministrator() const
{
    RequireSession();
    if (role_ != Role::Administrator)
        throw Refusal(ErrorCode::AdministratorOnly);
}

std::string VirtualPrinter::OperatorName() const { return CashierName(role_ == Role::Administrator ? 0 : cashier_); }

PrintHeading VirtualPrinter::Heading(const std::string& operatorName, std::int64_t document, std::int64_t now) const
{
    return {settings_.header, settings_.model, settings_.factoryNumber, operatorName, document, now};
}

// Only collects the text. Transact writes it after the commit, so a refused operation prints
// nothing.
void VirtualPrinter::Print(Work& work, const std::string& document) { work.printout += document; }

std::int32_t VirtualPrinter::FindFP(std::int32_t)
{
    return Run("FindFP", {}, true, [&] { return settings_.faults.findResult.value_or(0); });
}

void VirtualPrinter::InitFP(const std::string& mode, const std::string& code)
{
    Run("InitFP", {}, true, [&] {
        // The old session ends before the checks, so a refused InitFP leaves no session open.
        role_ = Role::None;
        const auto number = ParseWholeNumber(mode);
        if (!number || *number < 1 || *number > AdministratorMode)
            throw Refusal(ErrorCode::UnknownMode, Quoted(mode));
        if (*number == AdministratorMode) {
            // The code is compared only for the administrator's mode; cashier modes do not use it.
            if (code != settings_.accessCode)
                throw Refusal(ErrorCode::AccessDenied);
            role_ = Role::Administrator;
            cashier_ = 0;
        } else {
            role_ = Role::Cashier;
            cashier_ = static_cast<int>(*number);
        }
    });
}

void VirtualPrinter::SetShowErr(std::int32_t value)
{
    Run("ShowErr", {}, false, [&] { showErr_ = value; });
}

std::int32_t VirtualPrinter::ShowErr()
{
    return Run("ShowErr", {}, false, [&] { return showErr_; });
}

std::string VirtualPrinter::FactoryNumberStr()
{
    return Run("FactoryNumberStr", {}, false, [&] { return settings_.factoryNumber; });
}

std::string VirtualPrinter::ModelFP()
{
    return Run("ModelFP", {}, false, [&] { return settings_.model; });
}

std::int32_t VirtualPrinter::IdLastErr()
{
    return Run("IdLastErr", {}, false, [&] { return lastError_; });
}

void VirtualPrinter::CloseFP()
{
    Run("CloseFP", {}, true, [&] { role_ = Role::None; });
}

std::optional<std::string> VirtualPrinter::ExecProcFP(const std::string& procedure, std::int32_t count,
                                                      const std::string& parameters)
{
    struct Procedure {
        const char* name;
        std::int32_t count;
        void (VirtualPrinter::*run)(Work&, const std::string&);
    };
    // A new procedure needs a row here and a method of the same signature. The count is the number
    // of parameters the caller must announce.
    static const Procedure Procedures[] = {
        {"SmenBegin", 0, &VirtualPrinter::OpenShift},
        {"BegChk", 0, &VirtualPrinter::BeginReceipt},
        {"EndChk", 0, &VirtualPrinter::EndReceipt},
        {"InOut", 2, &VirtualPrinter::CashMovement},
        {"PrintComment", 1, &VirtualPrinter::Comment},
        {"PrintReport", 1, &VirtualPrinter::PrintReport},
        {"FMReport", 5, &VirtualPrinter::FiscalReport},
    };
    // The procedure name is passed along so that the fault settings can target a single procedure.
    return Run("ExecProcFP", procedure, true, [&] {
        // Without a session even an unknown procedure is answered with NoSession.
        RequireSession();
        for (const Procedure& known : Procedures) {
            if (procedure != known.name)
                continue;
            // This compares the count given by the caller, not the contents of parameters, and
            // does so before Transact touches the memory.
            if (count != known.count)
                throw Refusal(ErrorCode::BadParameterCount, procedure + " ожидает " + std::to_string(known.count) +
                                                                ", получено " + std::to_string(count));
            const std::int64_t document = Transact([&](Work& work) { (this->*known.run)(work, parameters); });
            // The caller receives the printer's last document number as text.
            return std::optional<std::string>(std::to_string(document));
        }
        throw Refusal(ErrorCode::UnknownProcedure, Quoted(procedure));
    });
}

void VirtualPrinter::FullProd(const std::string& code, const std::string& quantity, const std::string& price,
                              const std::string& department, const std::string& taxGroup, const std::string& unit,
                              const std::string& name)
{
    Run("FullProd", {}, true, [&] {
        RequireSession();
        // The document number that Transact returns is dropped, as this operation has no result.
        Transact([&](Work& work) { AddSale(work, code, quantity, price, department, taxGroup, unit, name); });
    });
}

void VirtualPrinter::NacSkd(const std::string& kind, const std::string& value, std::int32_t target)
{
    Run("NacSkd", {}, true, [&] {
        RequireSession();
        Transact([&](Work& work) { AddAdjustment(work, kind, value, target); });
    });
}

void VirtualPrinter::Oplata(const std::string& type, const std::string& amount)
{
    Run("Oplata", {}, true, [&] {
        RequireSession();
        Transact([&](Work& work) { AddPayment(work, type, amount); });
    });
}

} // namespace talven::emulator

#pragma once

#include <cstdint>
#include <string>

namespace talven::emulator {

// The printer's error codes, read through IdLastErr. docs/virtual-printer.md lists them for the
// writer's developers; keep the two in step.
enum class ErrorCode : std::int32_t {
    None = 0,
    NoSession = 1,
    UnknownMode = 2,
    AccessDenied = 3,
    AdministratorOnly = 4,
    ShiftExpired = 10,
    ShiftClosed = 11,
    ClockSetBack = 12,
    NoReceipt = 20,
    WrongDocument = 21,
    NoSales = 22,
    PaymentShort = 23,
    CardOverpayment = 24,
    AdjustmentTooLarge = 25,
    BadName = 30,
    BadQuantity = 31,
    BadPrice = 32,
    BadTaxGroup = 33,
    BadDepartment = 34,
    BadAmount = 35,
    BadPaymentType = 36,
    BadAdjustmentKind = 37,
    BadAdjustmentValue = 38,
    NotEnoughCash = 40,
    UnknownReport = 50,
    BadReportRequest = 51,
    UnknownProcedure = 60,
    BadParameterCount = 61,
    BadParameter = 62,
    InjectedFault = 90,
    SettingsError = 97,
    RollError = 98,
    StorageError = 99,
};

// The printer refused an operation. `raise` says whether the call itself fails with an automation
// exception; otherwise the refusal is only visible through IdLastErr.
struct PrinterRefusal {
    ErrorCode code = ErrorCode::None;
    std::string description;
    bool raise = true;
};

// The base text of a code, in Russian.
std::string ErrorText(ErrorCode code);

// A refusal whose description reads "<text>[: <detail>] (ошибка <code>)".
PrinterRefusal Refusal(ErrorCode code, const std::string& detail = {}, bool raise = true);

} // namespace talven::emulator

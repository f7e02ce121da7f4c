#include "exchange/interpreter.h"

#include "exchange/command_record.h"
#include "exchange/conversions.h"
#include "base/error.h"
#include "exchange/poller.h"

#include <cmath>
#include <cstdint>

namespace talven {

namespace {

constexpr std::int32_t XReportNumber = 10;
constexpr const char* ZSelectorOfReport21 = "3";
constexpr std::int32_t ZReport21 = 21;
constexpr std::int32_t FMReportCount = 5;
constexpr double HundredthsPerUnit = 100;
constexpr const char* ZeroReceiptText = "Нулевой чек";

void ExecProc(ProgramState& state, const char* procedure, std::int32_t count, const std::string& parameters)
{
    state.PrinterDriver.Call("ExecProcFP", {procedure, count, parameters, Arg::Ref(state.DriverReply)});
}

// The printer's last error code as text, empty when it is 0; kept as a number for the batch's record.
std::string LastError(ProgramState& state)
{
    const Variant code = state.PrinterDriver.Get("IdLastErr");
    if (VariantEqualsZero(code)) {
        state.PrinterError = 0;
        return {};
    }
    const std::string text = std::holds_alternative<NullValue>(code) ? "Null" : VariantToText(code);
    state.PrinterError = TryStrToInt(text).value_or(-1);
    return text;
}

// Opens the shift and begins a receipt. When the printer refuses the shift: false, BatchStop set, and
// the reason kept for the end of the batch.
bool OpenReceipt(ProgramState& state)
{
    ExecProc(state, "SmenBegin", 0, "");
    if (const std::string code = LastError(state); !code.empty()) {
        state.BatchStop = true;
        state.StopMessage = FormatMessage("Принтер не открыл смену, код ошибки %s", code);
        return false;
    }
    ExecProc(state, "BegChk", 0, "");
    return true;
}

// Ends the receipt; a receipt the printer did not close is an error, or the sale would pass for made.
void EndReceipt(ProgramState& state)
{
    ExecProc(state, "EndChk", 0, "");
    if (const std::string code = LastError(state); !code.empty())
        throw Error(FormatMessage("Принтер не закрыл чек, код ошибки %s", code));
}

// Finds the printer, opens a sales session and begins a receipt; false when the line ends here.
bool BeginSalesReceipt(ProgramState& state, PrinterSession& session)
{
    if (!session.DetectPrinter())
        return false;
    session.OpenSalesSession();
    return OpenReceipt(state);
}

// n - 1 in 32-bit two's complement, so the lowest number wraps to the highest.
std::int32_t Previous(std::int32_t n)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(n) - 1u);
}

std::string FMReportParameters(const CommandRecord& record, const RegionalSettings& regional)
{
    const std::string& start = record.Field(2);
    if (const auto first = TryStrToInt(start)) {
        const std::int32_t last = StrToInt(record.Field(3));
        const std::string range = std::to_string(*first) + "," + std::to_string(last);
        if (record.Count() == 4)
            return "4,0,0," + range;
        if (record.Count() == 5)
            return "2,0,0," + range;
        return {};
    }
    if (IsDateTimeText(start, regional)) {
        if (record.Count() == 4)
            return "3," + start + "," + record.Field(3) + ",0,0";
        if (record.Count() == 5)
            return "1," + start + "," + record.Field(3) + ",0,0";
    }
    return {};
}

std::string AmountInHundredths(const std::string& text, const RegionalSettings& regional)
{
    const double amount = StrToFloat(text, regional);
    const double hundredths = amount * HundredthsPerUnit;
    if (!std::isfinite(hundredths))
        throw Error("Floating point overflow");
    return FloatToStrGeneral(hundredths, regional);
}

void RunX(ProgramState& state, PrinterSession& session)
{
    DeleteFlagFile(state);
    if (!session.DetectPrinter())
        return;
    session.OpenReportSession();
    session.RunReport(XReportNumber);
    state.PrinterDriver.Call("CloseFP");
}

void RunZ(ProgramState& state, PrinterSession& session, const CommandRecord& record)
{
    DeleteFlagFile(state);
    if (!session.DetectPrinter())
        return;
    session.OpenReportSession();
    const std::string& selector = record.Field(2);
    session.RunReport(selector == ZSelectorOfReport21 ? ZReport21 : Previous(StrToInt(selector)));
    state.PrinterDriver.Call("CloseFP");
}

void RunR(ProgramState& state, PrinterSession& session, const RegionalSettings& regional, const CommandRecord& record)
{
    DeleteFlagFile(state);
    if (!session.DetectPrinter())
        return;
    session.OpenReportSession();
    std::string parameters = FMReportParameters(record, regional);
    state.PrinterDriver.Call("ExecProcFP", {"FMReport", FMReportCount, Arg::Ref(parameters), Arg::Ref(state.DriverReply)});
    state.PrinterDriver.Call("CloseFP");
}

void RunI(ProgramState& state, PrinterSession& session, const RegionalSettings& regional, const CommandRecord& record)
{
    DeleteFlagFile(state);
    const std::string amount = AmountInHundredths(record.Field(2), regional);
    if (!BeginSalesReceipt(state, session))
        return;
    ExecProc(state, "InOut", 2, "0," + amount);
    EndReceipt(state);
}

void RunN(ProgramState& state, PrinterSession& session)
{
    DeleteFlagFile(state);
    if (!BeginSalesReceipt(state, session))
        return;
    ExecProc(state, "PrintComment", 1, ZeroReceiptText);
    EndReceipt(state);
}

void RunS(ProgramState& state, PrinterSession& session, const CommandRecord& record)
{
    // Only the first sale line of a batch still finds the FlagFile unclaimed; it opens the receipt.
    if (FlagFileUnclaimed(state)) {
        DeleteFlagFile(state);
        if (!BeginSalesReceipt(state, session))
            return;
    }
    std::vector<Arg> args;
    for (std::size_t field : {8, 3, 4, 7, 6, 5, 2})
        args.emplace_back(record.Field(field));
    state.PrinterDriver.Call("FullProd", std::move(args));
}

void RunD(ProgramState& state, const CommandRecord& record)
{
    const std::string& first = record.Field(2);
    const std::string& second = record.Field(3);
    state.PrinterDriver.Call("NacSkd", {first, second, 0});
}

void RunT(ProgramState& state, const CommandRecord& record)
{
    const std::string& first = record.Field(2);
    const std::string& second = record.Field(3);
    state.PrinterDriver.Call("Oplata", {first, second});
    EndReceipt(state);
    state.PrinterDriver.Call("CloseFP");
}

} // namespace

void ExecuteCommandLine(ProgramState& state, PrinterSession& session, const RegionalSettings& regional,
                        const std::string& line)
{
    const CommandRecord record(line);
    const std::string& letter = record.Field(0);
    if (letter == "X")
        RunX(state, session);
    else if (letter == "Z")
        RunZ(state, session, record);
    else if (letter == "R")
        RunR(state, session, regional, record);
    else if (letter == "I")
        RunI(state, session, regional, record);
    else if (letter == "N")
        RunN(state, session);
    else if (letter == "S")
        RunS(state, session, record);
    else if (letter == "D")
        RunD(state, record);
    else if (letter == "T")
        RunT(state, record);
}

} // namespace talven

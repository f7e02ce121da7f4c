#include "exchange/interpreter.h"

#include "base/error.h"
#include "base/text.h"
#include "exchange/command_fields.h"
#include "exchange/command_record.h"
#include "exchange/conversions.h"
#include "exchange/poller.h"

#include <cstdint>
#include <memory>

namespace talven {

namespace {

constexpr std::int32_t XReportNumber = 10;
constexpr std::int32_t FMReportCount = 5;
constexpr const char* ZeroReceiptText = "Нулевой чек";
constexpr const char* PrinterNotFoundMessage = "Драйвер не нашёл кассу";

void ExecProc(ProgramState& state, const char* procedure, std::int32_t count, const std::string& parameters)
{
    state.PrinterDriver.Call("ExecProcFP", {procedure, count, parameters, Arg::Ref(state.DriverReply)});
}

void Notify(ProgramState& state, void (BatchEvents::*event)())
{
    if (state.Events)
        (state.Events->*event)();
}

// Puts an item on the receipt. The receipt is begun from its first item on: a batch cut during that
// call leaves one that may hold it, while one whose only item the printer refused holds nothing to
// close or annul (the printer drops such a receipt when the next one begins).
template <typename Call>
void AddItem(ProgramState& state, Call&& call)
{
    Notify(state, &BatchEvents::DocumentOpening);
    call();
    Notify(state, &BatchEvents::DocumentOpened);
}

// The call that closes a document: announced before it is made, its return told before any other
// call, so that a batch cut in between knows exactly which document is in doubt.
template <typename Call>
void CloseDocument(ProgramState& state, Call&& call)
{
    Notify(state, &BatchEvents::DocumentClosing);
    try {
        call();
    } catch (...) {
        Notify(state, &BatchEvents::DocumentNotClosed);
        throw;
    }
    Notify(state, &BatchEvents::DocumentClosed);
}

// The printer's last error code as text, empty when it is 0; kept as a number for the batch's record,
// -1 when the printer gave a text that is no number (shown as it came).
std::string LastError(ProgramState& state)
{
    const Variant code = state.PrinterDriver.Get("IdLastErr");
    if (const auto* text = std::get_if<std::string>(&code); text && text->find_first_not_of(' ') != std::string::npos && !TextAsNumber(*text)) {
        state.PrinterError = -1;
        return *text;
    }
    if (VariantEqualsZero(code)) {
        state.PrinterError = 0;
        return {};
    }
    const std::string text = std::holds_alternative<NullValue>(code) ? "Null" : VariantToText(code);
    state.PrinterError = TryStrToInt(text).value_or(-1);
    return text;
}

// Finds the printer. A driver that finds none after the probe passed stops the batch with a
// reason: the later lines would reach no printer, and the batch must not pass for printed.
bool FindPrinter(ProgramState& state, PrinterSession& session)
{
    if (session.DetectPrinter())
        return true;
    if (!state.BatchStop) {
        state.BatchStop = true;
        state.StopMessage = PrinterNotFoundMessage;
    }
    return false;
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
    CloseDocument(state, [&] { ExecProc(state, "EndChk", 0, ""); });
    if (const std::string code = LastError(state); !code.empty()) {
        Notify(state, &BatchEvents::DocumentNotClosed);
        throw Error(FormatMessage("Принтер не закрыл чек, код ошибки %s", code));
    }
}

// Finds the printer, opens a sales session and begins a receipt; false when the line ends here.
bool BeginSalesReceipt(ProgramState& state, PrinterSession& session)
{
    if (!FindPrinter(state, session))
        return false;
    session.OpenSalesSession();
    return OpenReceipt(state);
}

// A report is one document, printed and closed within its line.
template <typename Request>
void RunReportLine(ProgramState& state, PrinterSession& session, Request&& request)
{
    DeleteFlagFile(state);
    if (!FindPrinter(state, session))
        return;
    session.OpenReportSession();
    CloseDocument(state, request);
    state.PrinterDriver.Call("CloseFP");
}

void RunX(ProgramState& state, PrinterSession& session, const RegionalSettings&, const CommandRecord&)
{
    RunReportLine(state, session, [&] { session.RunReport(XReportNumber); });
}

void RunZ(ProgramState& state, PrinterSession& session, const RegionalSettings&, const CommandRecord& record)
{
    RunReportLine(state, session, [&] { session.RunReport(ZReportNumber(record)); });
}

void RunR(ProgramState& state, PrinterSession& session, const RegionalSettings& regional, const CommandRecord& record)
{
    RunReportLine(state, session, [&] {
        std::string parameters = FMReportParameters(record, regional);
        state.PrinterDriver.Call("ExecProcFP",
                                 {"FMReport", FMReportCount, Arg::Ref(parameters), Arg::Ref(state.DriverReply)});
    });
}

void RunI(ProgramState& state, PrinterSession& session, const RegionalSettings& regional, const CommandRecord& record)
{
    DeleteFlagFile(state);
    const std::string amount = AmountInHundredths(record.Field(2), regional);
    if (!BeginSalesReceipt(state, session))
        return;
    AddItem(state, [&] { ExecProc(state, "InOut", 2, "0," + amount); });
    EndReceipt(state);
}

void RunN(ProgramState& state, PrinterSession& session, const RegionalSettings&, const CommandRecord&)
{
    DeleteFlagFile(state);
    if (!BeginSalesReceipt(state, session))
        return;
    AddItem(state, [&] { ExecProc(state, "PrintComment", 1, ZeroReceiptText); });
    EndReceipt(state);
}

void RunS(ProgramState& state, PrinterSession& session, const RegionalSettings&, const CommandRecord& record)
{
    // Only the first sale line of a batch still finds the FlagFile unclaimed; it opens the receipt.
    if (FlagFileUnclaimed(state)) {
        DeleteFlagFile(state);
        if (!BeginSalesReceipt(state, session))
            return;
    }
    AddItem(state, [&] { state.PrinterDriver.Call("FullProd", SaleArguments(record)); });
}

void RunD(ProgramState& state, PrinterSession&, const RegionalSettings&, const CommandRecord& record)
{
    const std::string& first = record.Field(2);
    const std::string& second = record.Field(3);
    state.PrinterDriver.Call("NacSkd", {first, second, 0});
}

void RunT(ProgramState& state, PrinterSession&, const RegionalSettings&, const CommandRecord& record)
{
    const std::string& first = record.Field(2);
    const std::string& second = record.Field(3);
    state.PrinterDriver.Call("Oplata", {first, second});
    EndReceipt(state);
    state.PrinterDriver.Call("CloseFP");
}

void CheckNothing(const CommandRecord&, const RegionalSettings&, std::size_t) {}

void CheckZ(const CommandRecord& record, const RegionalSettings&, std::size_t)
{
    ZReportNumber(record);
}

void CheckR(const CommandRecord& record, const RegionalSettings& regional, std::size_t line)
{
    CheckReportRange(record, regional, line);
}

void CheckI(const CommandRecord& record, const RegionalSettings& regional, std::size_t)
{
    AmountInHundredths(record.Field(2), regional);
}

void CheckS(const CommandRecord& record, const RegionalSettings&, std::size_t line)
{
    SaleArguments(record);
    CheckSaleNumbers(record, line);
}

void CheckD(const CommandRecord& record, const RegionalSettings&, std::size_t line)
{
    CheckDiscountNumbers(record, line);
}

void CheckT(const CommandRecord& record, const RegionalSettings&, std::size_t line)
{
    CheckPaymentNumbers(record, line);
}

// What a line is to the batch's documents.
enum class Part {
    Document,   // a document within its one line: a report, a cash movement, a zero receipt
    Sale,       // a sale of the sales receipt; the batch's first one opens it
    Adjustment, // a discount or surcharge within the sales receipt
    Payment,    // the payment that ends the sales receipt
};

// One command letter: what its line does, the fields it reads, checked without the printer, and its
// part in the batch's documents.
struct Command {
    const char* letter;
    void (*run)(ProgramState&, PrinterSession&, const RegionalSettings&, const CommandRecord&);
    void (*check)(const CommandRecord&, const RegionalSettings&, std::size_t line);
    Part part;
};

constexpr Command Commands[] = {
    {"X", RunX, CheckNothing, Part::Document}, {"Z", RunZ, CheckZ, Part::Document},
    {"R", RunR, CheckR, Part::Document},       {"I", RunI, CheckI, Part::Document},
    {"N", RunN, CheckNothing, Part::Document}, {"S", RunS, CheckS, Part::Sale},
    {"D", RunD, CheckD, Part::Adjustment},     {"T", RunT, CheckT, Part::Payment},
};

// The writer's name for the batch: the poller reads it, the interpreter skips it, nothing prints.
constexpr const char* BatchIdLetter = "ID";

// Field 0 is read first, so an empty line fails at once; a letter of no command does nothing.
const Command* CommandOf(const CommandRecord& record)
{
    const std::string& letter = record.Field(0);
    for (const Command& command : Commands)
        if (letter == command.letter)
            return &command;
    return nullptr;
}

// The letter as it is written right, when field 0 is one written in the other case; null otherwise.
const char* LetterInOtherCase(const std::string& written)
{
    for (const Command& command : Commands)
        if (EqualsIgnoringAsciiCase(written, command.letter))
            return command.letter;
    return EqualsIgnoringAsciiCase(written, BatchIdLetter) ? BatchIdLetter : nullptr;
}

// The interpreter's rules over a whole file. Only the batch's first "S" opens a receipt and only its
// "T" ends it: lines in any other order fail at the printer after the lines before them printed, or
// leave a receipt begun.
class InterpreterFileCheck final : public CommandFileCheck {
public:
    explicit InterpreterFileCheck(const RegionalSettings& regional) : regional_(regional) {}

    bool CheckLine(std::size_t number, const std::string& line) override
    {
        lastLine_ = number;
        const CommandRecord record(line);
        const Command* command = CommandOf(record);
        if (!command) {
            const std::string& written = record.Field(0);
            if (written == BatchIdLetter)
                return true;
            // The interpreter would skip it: a sale lost from its receipt, a payment that never ends it.
            if (const char* letter = LetterInOtherCase(written))
                throw Error(LineMessage(number, "команда «" + written + "» написана не в том регистре: нужно «" +
                                                    letter + "»"));
            return false;
        }
        command->check(record, regional_, number);
        CheckPlace(*command, number);
        return true;
    }

    void CheckEnd() override
    {
        if (receiptOpen_ != 0)
            throw Error(LineMessage(lastLine_, "файл кончается, а чек, начатый в строке " +
                                                   std::to_string(receiptOpen_) + ", не завершён строкой «T»"));
    }

private:
    void CheckPlace(const Command& command, std::size_t number)
    {
        const std::string letter = command.letter;
        switch (command.part) {
        case Part::Sale:
            if (receiptOpen_ != 0)
                return;
            if (receiptEnded_ != 0)
                throw Error(LineMessage(number, "второй чек в пакете: чек может быть только один, и он завершён "
                                                "в строке " + std::to_string(receiptEnded_)));
            if (firstDocument_ != 0)
                throw Error(LineMessage(number, "чек может быть только первым документом пакета, а в строке " +
                                                    std::to_string(firstDocument_) + " уже стоит «" + firstLetter_ +
                                                    "»"));
            receiptOpen_ = number;
            return;
        case Part::Adjustment:
        case Part::Payment:
            if (receiptOpen_ == 0)
                throw Error(LineMessage(number, "строка «" + letter + "» стоит вне чека: чек — это строки «S» и «D», "
                                                                      "завершённые строкой «T»"));
            if (command.part == Part::Payment) {
                receiptEnded_ = number;
                receiptOpen_ = 0;
            }
            return;
        case Part::Document:
            if (receiptOpen_ != 0)
                throw Error(LineMessage(number, "чек, начатый в строке " + std::to_string(receiptOpen_) +
                                                    ", не завершён строкой «T» до этой строки «" + letter + "»"));
            if (firstDocument_ == 0) {
                firstDocument_ = number;
                firstLetter_ = letter;
            }
            return;
        }
    }

    RegionalSettings regional_;
    std::size_t lastLine_ = 0;
    std::size_t receiptOpen_ = 0;   // the first "S" of the receipt not yet ended; 0 when none is open
    std::size_t receiptEnded_ = 0;  // the "T" that ended the batch's receipt; 0 before
    std::size_t firstDocument_ = 0; // the batch's first document that is no sales receipt; 0 before
    std::string firstLetter_;       // and its letter
};

} // namespace

void ExecuteCommandLine(ProgramState& state, PrinterSession& session, const RegionalSettings& regional,
                        const std::string& line)
{
    const CommandRecord record(line);
    if (const Command* command = CommandOf(record))
        command->run(state, session, regional, record);
}

std::unique_ptr<CommandFileCheck> MakeCommandFileCheck(const RegionalSettings& regional)
{
    return std::make_unique<InterpreterFileCheck>(regional);
}

} // namespace talven

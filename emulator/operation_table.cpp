#include "emulator/operation_table.h"

#include "base/text.h"
#include "emulator/virtual_printer.h"
#include "talven/driver.h"

#include <exception>
#include <functional>

namespace talven::emulator {
namespace {

enum class Param { Number, Text, Reply };

using Result = std::variant<std::monostate, std::int32_t, std::string>;
using Handler = std::function<Result(VirtualPrinter&, std::vector<CallArgument>&)>;

// An argument as callers that want type information see it: its name, and the value it takes when
// omitted (none: it must be given).
struct Argument {
    Param kind;
    const char* name;
    const char* byDefault = nullptr;
};

struct Operation {
    const char* name;
    std::vector<Argument> params;
    bool methodOrGet; // may also be called as method-or-get (no arguments)
    std::int32_t resultKind;
    const char* help;
    Handler run;
};

const std::string& T(const std::vector<CallArgument>& args, std::size_t i) { return args[i].text; }
std::int32_t N(const std::vector<CallArgument>& args, std::size_t i) { return args[i].number; }

constexpr Param Number = Param::Number;
constexpr Param Text = Param::Text;

const std::vector<Operation>& Operations()
{
    static const std::vector<Operation> table = {
        {"FindFP", {{Number, "port"}}, false, TALVEN_RESULT_NUMBER, "Looks for the printer; 0 when found",
         [](VirtualPrinter& p, auto& a) -> Result { return p.FindFP(N(a, 0)); }},
        {"InitFP", {{Text, "mode"}, {Text, "code", ""}}, false, TALVEN_RESULT_EMPTY,
         "Opens a session: cashier 1 to 13, or 14 the administrator with the access code",
         [](VirtualPrinter& p, auto& a) -> Result { p.InitFP(T(a, 0), T(a, 1)); return {}; }},
        {"FactoryNumberStr", {}, true, TALVEN_RESULT_TEXT, "The printer's factory number",
         [](VirtualPrinter& p, auto&) -> Result { return p.FactoryNumberStr(); }},
        {"ModelFP", {}, true, TALVEN_RESULT_TEXT, "The printer's model",
         [](VirtualPrinter& p, auto&) -> Result { return p.ModelFP(); }},
        {"IdLastErr", {}, true, TALVEN_RESULT_NUMBER, "The last operation's error code; 0 when it succeeded",
         [](VirtualPrinter& p, auto&) -> Result { return p.IdLastErr(); }},
        {"ExecProcFP",
         {{Text, "procedure"}, {Number, "count", "0"}, {Text, "parameters", ""}, {Param::Reply, "reply", ""}},
         false, TALVEN_RESULT_EMPTY, "Runs a printer procedure; the reply gets the last document's number",
         [](VirtualPrinter& p, auto& a) -> Result {
             const std::optional<std::string> reply = p.ExecProcFP(T(a, 0), N(a, 1), T(a, 2));
             if (reply && a[3].kind == TALVEN_ARG_TEXT_REF)
                 a[3].textOut = reply;
             return {};
         }},
        {"FullProd",
         {{Text, "code", ""}, {Text, "quantity"}, {Text, "price"}, {Text, "department", ""}, {Text, "taxGroup", ""},
          {Text, "unit", ""}, {Text, "name"}},
         false, TALVEN_RESULT_EMPTY, "Adds a sale line to the open receipt",
         [](VirtualPrinter& p, auto& a) -> Result {
             p.FullProd(T(a, 0), T(a, 1), T(a, 2), T(a, 3), T(a, 4), T(a, 5), T(a, 6));
             return {};
         }},
        {"NacSkd", {{Text, "kind"}, {Text, "value"}, {Number, "target", "0"}}, false, TALVEN_RESULT_EMPTY,
         "A discount or surcharge on the open receipt",
         [](VirtualPrinter& p, auto& a) -> Result { p.NacSkd(T(a, 0), T(a, 1), N(a, 2)); return {}; }},
        {"Oplata", {{Text, "type"}, {Text, "amount", ""}}, false, TALVEN_RESULT_EMPTY,
         "A payment: 0 cash, 1 card; no amount pays what is still due",
         [](VirtualPrinter& p, auto& a) -> Result { p.Oplata(T(a, 0), T(a, 1)); return {}; }},
        {"CloseFP", {}, true, TALVEN_RESULT_EMPTY, "Ends the session",
         [](VirtualPrinter& p, auto&) -> Result { p.CloseFP(); return {}; }},
    };
    return table;
}

std::int32_t WireKind(Param kind)
{
    switch (kind) {
    case Param::Number:
        return TALVEN_ARG_NUMBER;
    case Param::Text:
        return TALVEN_ARG_TEXT;
    case Param::Reply:
        break;
    }
    return TALVEN_ARG_TEXT_REF;
}

// The table as the driver interface describes operations: ShowErr first, the property, then the
// table's own in its order. Made once; it lives as long as the library.
struct Description {
    std::vector<std::vector<talven_param_info>> params;
    std::vector<talven_operation_info> operations;

    Description()
    {
        static const talven_param_info showErrValue{"value", TALVEN_ARG_NUMBER, nullptr};
        operations.push_back({"ShowErr", TALVEN_FORM_GET | TALVEN_FORM_PUT, TALVEN_RESULT_NUMBER, 1, &showErrValue,
                              "Whether the driver shows its errors itself (recorded only)"});
        params.reserve(Operations().size());
        for (const Operation& operation : Operations()) {
            std::vector<talven_param_info>& own = params.emplace_back();
            for (const Argument& argument : operation.params)
                own.push_back({argument.name, WireKind(argument.kind), argument.byDefault});
            operations.push_back({operation.name, TALVEN_FORM_METHOD, operation.resultKind,
                                  static_cast<std::int32_t>(own.size()), own.data(), operation.help});
        }
    }
};

const Operation* Find(const std::string& name)
{
    for (const Operation& operation : Operations()) {
        if (EqualsIgnoringAsciiCase(name, operation.name))
            return &operation;
    }
    return nullptr;
}

CallOutcome Failed(std::uint32_t code)
{
    CallOutcome outcome;
    outcome.status = TALVEN_FAILED;
    outcome.code = code;
    return outcome;
}

// The arguments must be as many as the operation takes, each of its kind; a by-reference text may
// stand where a text is expected.
std::optional<CallOutcome> CheckArguments(const std::vector<Argument>& params, const std::vector<CallArgument>& args)
{
    if (args.size() != params.size())
        return Failed(DispBadParamCount);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const bool text = args[i].kind == TALVEN_ARG_TEXT || args[i].kind == TALVEN_ARG_TEXT_REF;
        if (params[i].kind == Param::Number ? args[i].kind != TALVEN_ARG_NUMBER : !text)
            return Failed(DispTypeMismatch);
    }
    return std::nullopt;
}

} // namespace

const talven_operation_info* DescribedOperations(std::int32_t& count)
{
    static const Description description;
    count = static_cast<std::int32_t>(description.operations.size());
    return description.operations.data();
}

std::optional<std::string> CanonicalName(const std::string& name)
{
    if (EqualsIgnoringAsciiCase(name, "ShowErr"))
        return std::string("ShowErr");
    if (const Operation* operation = Find(name))
        return std::string(operation->name);
    return std::nullopt;
}

CallOutcome Dispatch(VirtualPrinter& printer, const std::string& name, std::int32_t callKind,
                     std::vector<CallArgument>& args)
{
    CallOutcome outcome;
    try {
        // ShowErr is a property: put with one number, or read.
        if (EqualsIgnoringAsciiCase(name, "ShowErr")) {
            if (callKind == TALVEN_CALL_PROPERTY_PUT) {
                if (auto failure = CheckArguments({{Number, "value"}}, args))
                    return *failure;
                printer.SetShowErr(args[0].number);
            } else if (callKind == TALVEN_CALL_METHOD_OR_GET) {
                if (auto failure = CheckArguments({}, args))
                    return *failure;
                outcome.result = printer.ShowErr();
            } else {
                return Failed(DispMemberNotFound);
            }
            return outcome;
        }
        const Operation* operation = Find(name);
        if (!operation) {
            outcome.status = TALVEN_UNKNOWN_NAME;
            return outcome;
        }
        const bool allowed = callKind == TALVEN_CALL_METHOD ||
                             (callKind == TALVEN_CALL_METHOD_OR_GET && operation->methodOrGet);
        if (!allowed)
            return Failed(DispMemberNotFound);
        if (auto failure = CheckArguments(operation->params, args))
            return *failure;
        outcome.result = operation->run(printer, args);
    } catch (const PrinterRefusal& refusal) {
        outcome = {};
        outcome.status = TALVEN_EXCEPTION;
        outcome.description = refusal.description;
        for (CallArgument& arg : args)
            arg.textOut.reset();
    } catch (const std::exception& e) {
        outcome = {};
        outcome.status = TALVEN_EXCEPTION;
        outcome.description = std::string("Внутренняя ошибка виртуального принтера: ") + e.what();
        for (CallArgument& arg : args)
            arg.textOut.reset();
    }
    return outcome;
}

} // namespace talven::emulator

#include "emulator/operation_table.h"

#include "base/text.h"
#include "emulator/virtual_printer.h"
#include "talven/driver.h"

#include <exception>
#include <functional>

namespace talven::emulator {
namespace {

enum class Param { Number, Text };

using Result = std::variant<std::monostate, std::int32_t, std::string>;
using Handler = std::function<Result(VirtualPrinter&, std::vector<CallArgument>&)>;

struct Operation {
    const char* name;
    std::vector<Param> params;
    bool methodOrGet; // may also be called as method-or-get (no arguments) or, for a property, read
    Handler run;
};

const std::string& T(const std::vector<CallArgument>& args, std::size_t i) { return args[i].text; }
std::int32_t N(const std::vector<CallArgument>& args, std::size_t i) { return args[i].number; }

const std::vector<Operation>& Operations()
{
    static const std::vector<Operation> table = {
        {"FindFP", {Param::Number}, false, [](VirtualPrinter& p, auto& a) -> Result { return p.FindFP(N(a, 0)); }},
        {"InitFP", {Param::Text, Param::Text}, false,
         [](VirtualPrinter& p, auto& a) -> Result { p.InitFP(T(a, 0), T(a, 1)); return {}; }},
        {"FactoryNumberStr", {}, true, [](VirtualPrinter& p, auto&) -> Result { return p.FactoryNumberStr(); }},
        {"ModelFP", {}, true, [](VirtualPrinter& p, auto&) -> Result { return p.ModelFP(); }},
        {"IdLastErr", {}, true, [](VirtualPrinter& p, auto&) -> Result { return p.IdLastErr(); }},
        {"ExecProcFP", {Param::Text, Param::Number, Param::Text, Param::Text}, false,
         [](VirtualPrinter& p, auto& a) -> Result {
             const std::optional<std::string> reply = p.ExecProcFP(T(a, 0), N(a, 1), T(a, 2));
             if (reply && a[3].kind == TALVEN_ARG_TEXT_REF)
                 a[3].textOut = reply;
             return {};
         }},
        {"FullProd", {Param::Text, Param::Text, Param::Text, Param::Text, Param::Text, Param::Text, Param::Text}, false,
         [](VirtualPrinter& p, auto& a) -> Result {
             p.FullProd(T(a, 0), T(a, 1), T(a, 2), T(a, 3), T(a, 4), T(a, 5), T(a, 6));
             return {};
         }},
        {"NacSkd", {Param::Text, Param::Text, Param::Number}, false,
         [](VirtualPrinter& p, auto& a) -> Result { p.NacSkd(T(a, 0), T(a, 1), N(a, 2)); return {}; }},
        {"Oplata", {Param::Text, Param::Text}, false,
         [](VirtualPrinter& p, auto& a) -> Result { p.Oplata(T(a, 0), T(a, 1)); return {}; }},
        {"CloseFP", {}, true, [](VirtualPrinter& p, auto&) -> Result { p.CloseFP(); return {}; }},
    };
    return table;
}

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
std::optional<CallOutcome> CheckArguments(const std::vector<Param>& params, const std::vector<CallArgument>& args)
{
    if (args.size() != params.size())
        return Failed(DispBadParamCount);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const bool text = args[i].kind == TALVEN_ARG_TEXT || args[i].kind == TALVEN_ARG_TEXT_REF;
        if (params[i] == Param::Number ? args[i].kind != TALVEN_ARG_NUMBER : !text)
            return Failed(DispTypeMismatch);
    }
    return std::nullopt;
}

} // namespace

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
                if (auto failure = CheckArguments({Param::Number}, args))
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

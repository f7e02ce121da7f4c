// The C interface TALVEN loads: each object is a VirtualPrinter, each call is checked, run and written
// to the journal. No C++ exception leaves these functions.

#pragma GCC visibility push(default)
#include "talven/driver.h"
#pragma GCC visibility pop

#include "emulator/journal_writer.h"
#include "emulator/operation_table.h"
#include "emulator/printer_clock.h"
#include "emulator/virtual_printer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

struct talven_object {
    std::unique_ptr<talven::emulator::VirtualPrinter> printer;
};

namespace {

using namespace talven::emulator;

constexpr std::uint32_t OutOfMemory = 0x8007000E;
// The second InitFP argument is an access code: the journal never shows it.
constexpr const char* Mask = "******";

char* Copy(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

std::string KindName(std::int32_t kind)
{
    switch (kind) {
    case TALVEN_CALL_METHOD: return "method";
    case TALVEN_CALL_METHOD_OR_GET: return "method_or_get";
    case TALVEN_CALL_PROPERTY_PUT: return "property_put";
    default: return std::to_string(kind);
    }
}

std::string ArgumentsJson(const std::vector<CallArgument>& args, bool masked)
{
    std::string json = "[";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0)
            json += ",";
        const CallArgument& arg = args[i];
        const std::string text = masked && i == 1 ? Mask : arg.text;
        if (arg.kind == TALVEN_ARG_NUMBER)
            json += std::to_string(arg.number);
        else if (arg.kind == TALVEN_ARG_TEXT)
            json += JsonString(text);
        else if (arg.kind == TALVEN_ARG_TEXT_REF)
            json += JsonObject().Add("ref", text).Text();
        else
            json += JsonObject().Add("kind", arg.kind).Text();
    }
    return json + "]";
}

void WriteJournal(const VirtualPrinter& printer, const std::string& name, std::int32_t callKind,
                  const std::vector<CallArgument>& args, const CallOutcome& outcome)
{
    const auto canonical = CanonicalName(name);
    JsonObject entry;
    entry.Add("time", IsoTimestamp(printer.Clock().Now()))
        .Add("object", printer.ObjectNumber())
        .Add("operation", name)
        .Add("kind", KindName(callKind))
        .AddRaw("args", ArgumentsJson(args, canonical && *canonical == "InitFP"));
    switch (outcome.status) {
    case TALVEN_OK: {
        entry.Add("status", "ok");
        if (const auto* number = std::get_if<std::int32_t>(&outcome.result))
            entry.Add("result", *number);
        else if (const auto* text = std::get_if<std::string>(&outcome.result))
            entry.Add("result", *text);
        else
            entry.AddRaw("result", "null");
        JsonObject out;
        bool any = false;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i].textOut) {
                out.Add(std::to_string(i), *args[i].textOut);
                any = true;
            }
        }
        if (any)
            entry.AddRaw("out", out.Text());
        break;
    }
    case TALVEN_UNKNOWN_NAME:
        entry.Add("status", "unknown_name");
        break;
    case TALVEN_EXCEPTION:
        entry.Add("status", "exception").Add("description", outcome.description);
        break;
    default: {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", outcome.code);
        entry.Add("status", "failed").Add("code", std::string(code));
        break;
    }
    }
    entry.Add("last_error", printer.LastErrorCode());
    try {
        AppendToFile(printer.Settings().journalPath, entry.Text() + "\n");
    } catch (const std::exception&) {
        // The journal is for watching the printer; a full disk must not make the printer refuse.
    }
}

} // namespace

extern "C" {

int32_t talven_driver_abi_version(void) { return TALVEN_DRIVER_ABI_VERSION; }

talven_object* talven_driver_create(void)
{
    try {
        auto object = std::make_unique<talven_object>();
        object->printer = std::make_unique<VirtualPrinter>();
        return object.release();
    } catch (const std::exception&) {
        return nullptr;
    }
}

int32_t talven_driver_call(talven_object* object, const char* name, int32_t call_kind, talven_arg* args,
                           int32_t arg_count, talven_result* result)
{
    if (!object || !result || arg_count < 0 || (arg_count > 0 && !args)) {
        if (result)
            result->code = DispBadParamCount;
        return TALVEN_FAILED;
    }
    try {
        const std::string operation = name ? name : "";
        std::vector<CallArgument> arguments;
        for (int32_t i = 0; i < arg_count; ++i)
            arguments.push_back({args[i].kind, args[i].number, args[i].text ? args[i].text : "", std::nullopt});

        CallOutcome outcome = Dispatch(*object->printer, operation, call_kind, arguments);
        WriteJournal(*object->printer, operation, call_kind, arguments, outcome);

        switch (outcome.status) {
        case TALVEN_OK:
            if (const auto* number = std::get_if<std::int32_t>(&outcome.result)) {
                result->kind = TALVEN_RESULT_NUMBER;
                result->number = *number;
            } else if (const auto* text = std::get_if<std::string>(&outcome.result)) {
                result->kind = TALVEN_RESULT_TEXT;
                result->text = Copy(*text);
                if (!result->text)
                    throw std::bad_alloc();
            } else {
                result->kind = TALVEN_RESULT_EMPTY;
            }
            for (int32_t i = 0; i < arg_count; ++i) {
                const auto& out = arguments[static_cast<std::size_t>(i)].textOut;
                if (out && !(args[i].text_out = Copy(*out)))
                    throw std::bad_alloc();
            }
            break;
        case TALVEN_EXCEPTION:
            result->description = Copy(outcome.description);
            break;
        case TALVEN_FAILED:
            result->code = outcome.code;
            break;
        default:
            break;
        }
        return outcome.status;
    } catch (const std::exception&) {
        std::free(result->text);
        result->text = nullptr;
        for (int32_t i = 0; i < arg_count; ++i) {
            std::free(args[i].text_out);
            args[i].text_out = nullptr;
        }
        result->code = OutOfMemory;
        return TALVEN_FAILED;
    }
}

void talven_driver_free(char* text) { std::free(text); }

void talven_driver_release(talven_object* object) { delete object; }

} // extern "C"

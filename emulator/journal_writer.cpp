#include "emulator/journal_writer.h"

#include "emulator/printer_clock.h"
#include "emulator/virtual_printer.h"
#include "talven/driver.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <exception>

namespace talven::emulator {
namespace {

using Json = nlohmann::ordered_json;

// The second InitFP argument is an access code: the journal never shows it.
constexpr const char* Mask = "******";

std::string KindName(std::int32_t kind)
{
    switch (kind) {
    case TALVEN_CALL_METHOD: return "method";
    case TALVEN_CALL_METHOD_OR_GET: return "method_or_get";
    case TALVEN_CALL_PROPERTY_PUT: return "property_put";
    default: return std::to_string(kind);
    }
}

Json Arguments(const std::vector<CallArgument>& args, bool masked)
{
    Json list = Json::array();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const CallArgument& arg = args[i];
        const std::string text = masked && i == 1 ? Mask : arg.text;
        if (arg.kind == TALVEN_ARG_NUMBER)
            list.push_back(arg.number);
        else if (arg.kind == TALVEN_ARG_TEXT)
            list.push_back(text);
        else if (arg.kind == TALVEN_ARG_TEXT_REF)
            list.push_back(Json{{"ref", text}});
        else
            list.push_back(Json{{"kind", arg.kind}});
    }
    return list;
}

// A successful call's result and the by-reference texts the printer set, by argument index.
void AddResult(Json& entry, const std::vector<CallArgument>& args, const CallOutcome& outcome)
{
    entry["status"] = "ok";
    if (const auto* number = std::get_if<std::int32_t>(&outcome.result))
        entry["result"] = *number;
    else if (const auto* text = std::get_if<std::string>(&outcome.result))
        entry["result"] = *text;
    else
        entry["result"] = nullptr;
    Json out = Json::object();
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].textOut)
            out[std::to_string(i)] = *args[i].textOut;
    }
    if (!out.empty())
        entry["out"] = std::move(out);
}

void AddOutcome(Json& entry, const std::vector<CallArgument>& args, const CallOutcome& outcome)
{
    switch (outcome.status) {
    case TALVEN_OK:
        AddResult(entry, args, outcome);
        break;
    case TALVEN_UNKNOWN_NAME:
        entry["status"] = "unknown_name";
        break;
    case TALVEN_EXCEPTION:
        entry["status"] = "exception";
        entry["description"] = outcome.description;
        break;
    default: {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", outcome.code);
        entry["status"] = "failed";
        entry["code"] = code;
        break;
    }
    }
}

} // namespace

std::string JournalLine(const VirtualPrinter& printer, const std::string& name, std::int32_t callKind,
                        const std::vector<CallArgument>& args, const CallOutcome& outcome)
{
    const auto canonical = CanonicalName(name);
    Json entry;
    entry["time"] = IsoTimestamp(printer.Clock().Now());
    entry["object"] = printer.ObjectNumber();
    entry["operation"] = name;
    entry["kind"] = KindName(callKind);
    entry["args"] = Arguments(args, canonical && *canonical == "InitFP");
    AddOutcome(entry, args, outcome);
    entry["last_error"] = printer.LastErrorCode();
    return entry.dump(-1, ' ', false, Json::error_handler_t::replace);
}

JournalWriter::JournalWriter(std::string path) : path_(std::move(path)) {}

JournalWriter::~JournalWriter() { Close(); }

void JournalWriter::Write(const VirtualPrinter& printer, const std::string& name, std::int32_t callKind,
                          const std::vector<CallArgument>& args, const CallOutcome& outcome)
{
    // A full disk must not make the printer refuse; the next call opens the journal again.
    try {
        const std::string line = JournalLine(printer, name, callKind, args, outcome) + "\n";
        if (file_ != NoFile && Deleted())
            Close();
        if ((file_ != NoFile || Open()) && !Append(line))
            Close();
    } catch (const std::exception&) {
        Close();
    }
}

} // namespace talven::emulator

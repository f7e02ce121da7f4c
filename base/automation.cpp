#include "base/automation.h"

#include "base/error.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <utility>

namespace talven {

std::string VariantToText(const Variant& value)
{
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(std::int32_t n) const { return std::to_string(n); }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(NullValue) const
        {
            throw Error("Could not convert variant of type (Null) into type (String)");
        }
    };
    return std::visit(Visitor{}, value);
}

std::optional<double> TextAsNumber(const std::string& text)
{
    // from_chars, unlike strtod, does not depend on the process locale that Qt sets.
    const std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos)
        return std::nullopt;
    const char* first = text.data() + begin;
    const char* last = text.data() + text.find_last_not_of(' ') + 1;
    double number = 0;
    const auto [stop, error] = std::from_chars(first, last, number);
    if (error != std::errc() || stop != last)
        return std::nullopt;
    return number;
}

bool VariantEqualsZero(const Variant& value)
{
    struct Visitor {
        bool operator()(std::monostate) const { return true; }
        bool operator()(std::int32_t n) const { return n == 0; }
        bool operator()(NullValue) const { return false; }
        bool operator()(const std::string& s) const
        {
            if (const std::optional<double> number = TextAsNumber(s))
                return *number == 0.0;
            throw Error("Could not convert variant of type (String) into type (Double)");
        }
    };
    return std::visit(Visitor{}, value);
}

Variant AutomationObject::Call(const std::string& name, std::vector<Arg> args)
{
    return Invoke(name, CallKind::Method, args);
}

Variant AutomationObject::Get(const std::string& name)
{
    std::vector<Arg> none;
    return Invoke(name, CallKind::MethodOrGet, none);
}

void AutomationObject::Put(const std::string& name, Arg value)
{
    std::vector<Arg> args;
    args.push_back(std::move(value));
    Invoke(name, CallKind::PropertyPut, args);
}

Variant AutomationObject::Invoke(const std::string& name, CallKind kind, std::vector<Arg>& args)
{
    // Keep the object alive for the whole call: nested event processing inside the driver may
    // replace PrinterDriver while this call is still running.
    std::shared_ptr<DispatchObject> object = object_;
    if (!object)
        throw Error("Invalid variant operation");

    std::vector<CallArg> wire;
    wire.reserve(args.size());
    for (const Arg& arg : args) {
        CallArg out;
        if (const auto* n = std::get_if<std::int32_t>(&arg.value_)) {
            out.kind = ArgKind::Number;
            out.number = *n;
        } else if (const auto* s = std::get_if<std::string>(&arg.value_)) {
            out.kind = ArgKind::Text;
            out.text = *s;
        } else {
            out.kind = ArgKind::TextByRef;
            out.text = std::get<std::reference_wrapper<std::string>>(arg.value_).get();
        }
        wire.push_back(std::move(out));
    }

    Variant result = object->Invoke(name, kind, wire);

    for (std::size_t i = 0; i < args.size() && i < wire.size(); ++i) {
        if (auto* ref = std::get_if<std::reference_wrapper<std::string>>(&args[i].value_))
            ref->get() = std::move(wire[i].text);
    }
    return result;
}

std::string UnknownNameMessage(const std::string& name)
{
    return FormatMessage("Method '%s' not supported by automation object", name);
}

std::string DriverExceptionMessage(const std::string& description)
{
    std::string text = description;
    while (!text.empty()) {
        const unsigned char last = static_cast<unsigned char>(text.back());
        if (last <= ' ' || last == '.')
            text.pop_back();
        else
            break;
    }
    return text;
}

std::string StatusCodeMessage(std::uint32_t code)
{
    // The texts the original platform gives for the status codes a late-bound call can meet.
    static constexpr std::array<std::pair<std::uint32_t, const char*>, 12> known{{
        {0x80004001u, "Not implemented"},
        {0x80004005u, "Unspecified error"},
        {0x8007000Eu, "Not enough storage is available to complete this operation"},
        {0x80020003u, "Member not found"},
        {0x80020004u, "Parameter not found"},
        {0x80020005u, "Type mismatch"},
        {0x80020006u, "Unknown name"},
        {0x80020008u, "Bad variable type"},
        {0x8002000Au, "Out of present range"},
        {0x8002000Bu, "Invalid index"},
        {0x8002000Eu, "Invalid number of parameters"},
        {0x800401F3u, "Invalid class string"},
    }};
    for (const auto& [known_code, text] : known) {
        if (known_code == code)
            return text;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "OLE error %.8x", code);
    return buffer;
}

std::string CreationFailureMessage(const std::string& reason, const std::string& progId)
{
    return DriverExceptionMessage(reason) + ", ProgID: \"" + progId + "\"";
}

std::string DriverNotFoundMessage(const std::string& progId, const std::string& where, const std::string& systemText)
{
    return "Не найден драйвер кассы \"" + progId + "\"" + (where.empty() ? "" : ": " + where) + " (" +
           CreationFailureMessage(systemText, progId) + ")";
}

} // namespace talven

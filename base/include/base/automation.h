#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace talven {

// A late-bound call's result: empty, a whole number, a text, or null.
struct NullValue {
    bool operator==(const NullValue&) const = default;
};
using Variant = std::variant<std::monostate, std::int32_t, std::string, NullValue>;

// A text result stays text, a number is written in decimal, empty gives empty text; null fails with
// "Could not convert variant of type (Null) into type (String)".
std::string VariantToText(const Variant& value);

// A text read as a late-bound comparison reads it: a decimal number with a point, blanks around it
// allowed; nothing when it is none.
std::optional<double> TextAsNumber(const std::string& text);

// A result compared with 0 as late-bound comparisons do: empty counts as 0, null is unequal, a text
// is read as a number and fails with "Could not convert variant of type (String) into type (Double)"
// when it is none.
bool VariantEqualsZero(const Variant& value);

enum class CallKind {
    Method,        // a method call
    MethodOrGet,   // a call without arguments whose result is used
    PropertyPut,   // a property assignment, one argument
};

enum class ArgKind { Number, Text, TextByRef };

// One argument as it crosses to the driver object. For TextByRef, `text` goes in and, after a
// successful call, holds what the driver left there.
struct CallArg {
    ArgKind kind = ArgKind::Text;
    std::int32_t number = 0;
    std::string text;
    bool operator==(const CallArg&) const = default;
};

// The driver's automation object, called by name. Implementations throw talven::Error carrying the
// final message (see the helpers below) and leave by-reference texts alone when a call fails.
class DispatchObject {
public:
    virtual ~DispatchObject() = default;
    virtual Variant Invoke(const std::string& name, CallKind kind, std::vector<CallArg>& args) = 0;
};

// Creates driver objects by ProgID. Throws talven::Error "<reason>, ProgID: "<ProgID>"" on failure.
class DriverFactory {
public:
    virtual ~DriverFactory() = default;
    virtual std::shared_ptr<DispatchObject> Create(const std::string& progId) = 0;
};

// An argument on the caller's side: a number, a text, or the caller's own text variable passed by
// reference (copied back only after a successful call).
class Arg {
public:
    Arg(std::int32_t number) : value_(number) {}
    Arg(std::string text) : value_(std::move(text)) {}
    Arg(const char* text) : value_(std::string(text)) {}
    static Arg Ref(std::string& variable) { return Arg(std::ref(variable)); }

private:
    explicit Arg(std::reference_wrapper<std::string> ref) : value_(ref) {}
    friend class AutomationObject;
    std::variant<std::int32_t, std::string, std::reference_wrapper<std::string>> value_;
};

// A late-bound reference to a driver object (PrinterDriver), empty until assigned. Calls on an empty
// reference fail with "Invalid variant operation".
class AutomationObject {
public:
    AutomationObject() = default;
    explicit AutomationObject(std::shared_ptr<DispatchObject> object) : object_(std::move(object)) {}

    bool Empty() const { return object_ == nullptr; }

    Variant Call(const std::string& name, std::vector<Arg> args = {});
    Variant Get(const std::string& name);
    void Put(const std::string& name, Arg value);

private:
    Variant Invoke(const std::string& name, CallKind kind, std::vector<Arg>& args);
    std::shared_ptr<DispatchObject> object_;
};

// Messages of the failure table, for implementations of DispatchObject and DriverFactory.
std::string UnknownNameMessage(const std::string& name);          // "Method '%s' not supported by automation object"
std::string DriverExceptionMessage(const std::string& description); // trailing blanks, controls, full stops removed
std::string StatusCodeMessage(std::uint32_t code);                  // the system's text, else "OLE error %.8x"
std::string CreationFailureMessage(const std::string& reason, const std::string& progId);

// A driver found nowhere: says in the interface's language what was looked for and where, then the
// creation failure as the system tells it.
std::string DriverNotFoundMessage(const std::string& progId, const std::string& where, const std::string& systemText);

} // namespace talven

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct talven_operation_info;

namespace talven::emulator {

class VirtualPrinter;

// One argument as it arrived, in the ABI's own kinds (printer/talven_driver.h).
struct CallArgument {
    std::int32_t kind = 0;
    std::int32_t number = 0;
    std::string text;
    std::optional<std::string> textOut; // for a by-reference text: the value the driver leaves there
};

// What a call gives back: a talven_status with its result, description or code.
struct CallOutcome {
    std::int32_t status = 0;
    std::variant<std::monostate, std::int32_t, std::string> result;
    std::string description;
    std::uint32_t code = 0;
};

// Status codes the automation layer itself reports, before the printer sees the call.
inline constexpr std::uint32_t DispMemberNotFound = 0x80020003; // the name is not callable this way
inline constexpr std::uint32_t DispTypeMismatch = 0x80020005;
inline constexpr std::uint32_t DispBadParamCount = 0x8002000E;

// The operation's own spelling when `name` is one (names compare without regard to letter case, as
// automation names do), else nullopt.
std::optional<std::string> CanonicalName(const std::string& name);

// Every operation as the driver interface describes them (talven_driver_operations), ShowErr first.
const talven_operation_info* DescribedOperations(std::int32_t& count);

// Checks the call kind and the arguments against the operation, then runs it.
CallOutcome Dispatch(VirtualPrinter& printer, const std::string& name, std::int32_t callKind,
                     std::vector<CallArgument>& args);

} // namespace talven::emulator

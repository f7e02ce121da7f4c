#pragma once

#include "talven/driver.h"

#include "tests/emulator/user_folders_redirect.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace talven::emulator::testing {

// The built driver library, loaded as TALVEN loads it (dlopen; LoadLibraryW on Windows) and unloaded
// again when this goes away.
class DriverLibrary {
public:
    DriverLibrary();
    ~DriverLibrary();
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    void* handle = nullptr;
    int32_t (*abiVersion)() = nullptr;
    talven_object* (*create)() = nullptr;
    int32_t (*call)(talven_object*, const char*, int32_t, talven_arg*, int32_t, talven_result*) = nullptr;
    void (*free)(char*) = nullptr;
    void (*release)(talven_object*) = nullptr;
    const talven_operation_info* (*operations)(int32_t*) = nullptr;
};

struct Ref {
    std::string text;
};
using Value = std::variant<std::int32_t, std::string, Ref>;

// What one call gave back, with the driver's texts copied and freed.
struct Reply {
    int32_t status = -1;
    int32_t kind = -1;
    int32_t number = 0;
    std::string text;
    std::string description;
    uint32_t code = 0;
    std::vector<std::optional<std::string>> out; // per argument: what the driver left in a by-reference text
};

// One driver object.
class Printer {
public:
    explicit Printer(DriverLibrary& library);
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    Reply Call(const std::string& name, int32_t kind, std::vector<Value> args);
    Reply Method(const std::string& name, std::vector<Value> args = {}) { return Call(name, TALVEN_CALL_METHOD, std::move(args)); }
    Reply Get(const std::string& name) { return Call(name, TALVEN_CALL_METHOD_OR_GET, {}); }
    // ExecProcFP with the reply passed by reference, as TALVEN passes it.
    Reply Proc(const std::string& procedure, int32_t count = 0, const std::string& parameters = {});
    int32_t LastError();

    // Steps TALVEN takes: find the printer and open a sales session (with the shift and a receipt),
    // or a report session with the given access code.
    void OpenSales();
    void BeginReceipt();
    void OpenReports(const std::string& code = "740319");

private:
    DriverLibrary& library_;
    talven_object* object_ = nullptr;
};

// A temporary profile: the user's configuration and data folders of its own, removed afterwards.
class Profile {
public:
    Profile();
    ~Profile();
    void WriteSettings(const std::string& ini) const;
    std::filesystem::path DataFolder() const { return root_ / "data/talven/emulator"; }
    std::string Roll() const;
    std::vector<std::string> JournalLines() const;
    std::filesystem::path Root() const { return root_; }

private:
    std::filesystem::path root_;
    UserFoldersRedirect folders_;
};

std::string ReadFile(const std::filesystem::path& path);
// A path in UTF-8, as SQLite and the driver's settings take it.
std::string Utf8(const std::filesystem::path& path);
// Whether the roll has a line made of `left`, blanks, and `right` (a line of two columns).
int CountLines(const std::string& roll, const std::string& left, const std::string& right);
inline bool HasLine(const std::string& roll, const std::string& left, const std::string& right)
{
    return CountLines(roll, left, right) > 0;
}
// How often `needle` occurs in `text`.
int Count(const std::string& text, const std::string& needle);

} // namespace talven::emulator::testing

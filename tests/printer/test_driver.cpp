/* A driver library for tests: it answers like a fiscal printer that is always present, records every
 * call it receives, and is steered through the environment.
 *
 * TALVEN_TEST_DRIVER_JOURNAL   when set, each call appends one line to this file:
 *                                <object> <name> <kind>[ <arg>|<arg>|...]
 *                              <object> numbers the objects from 1 in the order this library created
 *                              them while it stayed loaded; <kind> is "method", "get" or "put"; the
 *                              arguments follow after one blank, only when there are any, texts as
 *                              received (by-reference texts with their incoming value, nothing
 *                              escaped), numbers in decimal.
 * TALVEN_TEST_DRIVER_FINDFP    the number FindFP returns (default 0).
 * TALVEN_TEST_DRIVER_IDLASTERR the number IdLastErr returns (default 0).
 * TALVEN_TEST_DRIVER_FACTORYNUMBER  the text FactoryNumberStr returns (default "TEST-0001").
 * TALVEN_TEST_DRIVER_MODEL     the text ModelFP returns (default "ТЕСТ-1").
 * TALVEN_TEST_DRIVER_FAIL_<Name>  when set, <Name> fails as a driver exception with this description.
 * TALVEN_TEST_DRIVER_NULL_<Name>  when set, <Name> returns a null result.
 *
 * Known names: ShowErr (property put only; any other kind fails with "Member not found"), FindFP,
 * InitFP, FactoryNumberStr, ModelFP, ExecProcFP, IdLastErr, FullProd, NacSkd, Oplata, CloseFP. Any
 * other name is unknown. Every by-reference text is set to "ok", also when the call fails (the caller
 * must then ignore it). Failures and unknown names are recorded in the journal too. */
#include "talven/driver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

struct talven_object {
    int number;
};

namespace {

constexpr std::uint32_t MemberNotFound = 0x80020003u;

int createdObjects = 0;

const char* Environment(const std::string& name)
{
    return std::getenv(("TALVEN_TEST_DRIVER_" + name).c_str());
}

int32_t NumberSetting(const char* name)
{
    const char* value = Environment(name);
    return value ? static_cast<int32_t>(std::strtol(value, nullptr, 10)) : 0;
}

std::string TextSetting(const char* name, const char* fallback)
{
    const char* value = Environment(name);
    return value ? value : fallback;
}

char* Copy(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

const char* KindName(int32_t kind)
{
    switch (kind) {
    case TALVEN_CALL_METHOD_OR_GET:
        return "get";
    case TALVEN_CALL_PROPERTY_PUT:
        return "put";
    default:
        return "method";
    }
}

void Record(const talven_object* object, const char* name, int32_t kind, const talven_arg* args, int32_t count)
{
    const char* journal = Environment("JOURNAL");
    if (!journal)
        return;
    std::string line = std::to_string(object->number) + " " + name + " " + KindName(kind);
    for (int32_t i = 0; i < count; ++i) {
        line += i == 0 ? " " : "|";
        line += args[i].kind == TALVEN_ARG_NUMBER ? std::to_string(args[i].number) : std::string(args[i].text);
    }
    line += "\n";
    if (FILE* file = std::fopen(journal, "ab")) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fclose(file);
    }
}

bool Known(const std::string& name)
{
    for (const char* known : {"ShowErr", "FindFP", "InitFP", "FactoryNumberStr", "ModelFP", "ExecProcFP",
                              "IdLastErr", "FullProd", "NacSkd", "Oplata", "CloseFP"}) {
        if (name == known)
            return true;
    }
    return false;
}

void Answer(const std::string& name, talven_result* result)
{
    if (name == "FindFP" || name == "IdLastErr") {
        result->kind = TALVEN_RESULT_NUMBER;
        result->number = NumberSetting(name == "FindFP" ? "FINDFP" : "IDLASTERR");
    } else if (name == "FactoryNumberStr") {
        result->kind = TALVEN_RESULT_TEXT;
        result->text = Copy(TextSetting("FACTORYNUMBER", "TEST-0001"));
    } else if (name == "ModelFP") {
        result->kind = TALVEN_RESULT_TEXT;
        result->text = Copy(TextSetting("MODEL", "ТЕСТ-1"));
    }
}

} // namespace

extern "C" {

int32_t talven_driver_abi_version(void) { return TALVEN_DRIVER_ABI_VERSION; }

talven_object* talven_driver_create(void) { return new talven_object{++createdObjects}; }

int32_t talven_driver_call(talven_object* object, const char* name, int32_t call_kind, talven_arg* args,
                           int32_t arg_count, talven_result* result)
{
    Record(object, name, call_kind, args, arg_count);
    for (int32_t i = 0; i < arg_count; ++i) {
        if (args[i].kind == TALVEN_ARG_TEXT_REF)
            args[i].text_out = Copy("ok");
    }
    const std::string operation = name;
    if (!Known(operation))
        return TALVEN_UNKNOWN_NAME;
    if (operation == "ShowErr" && call_kind != TALVEN_CALL_PROPERTY_PUT) {
        result->code = MemberNotFound;
        return TALVEN_FAILED;
    }
    if (const char* failure = Environment("FAIL_" + operation)) {
        result->description = Copy(failure);
        return TALVEN_EXCEPTION;
    }
    if (Environment("NULL_" + operation)) {
        result->kind = TALVEN_RESULT_NULL;
        return TALVEN_OK;
    }
    Answer(operation, result);
    return TALVEN_OK;
}

void talven_driver_free(char* text) { std::free(text); }

void talven_driver_release(talven_object* object) { delete object; }
}

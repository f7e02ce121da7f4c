// A driver library (talven/driver.h) for the adapter's tests: each name answers one way a driver call
// can end, and the library counts its live objects and texts, so that the tests see the adapter free
// them all. Names are matched exactly, case included. Three names tell a script what its process
// holds: the library's live objects, the TLS index it would get next, and its private memory in KiB.

#include "talven/driver.h"
#include "tests/windows/process_use_win32.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef TEST_DRIVER_ABI_VERSION
#define TEST_DRIVER_ABI_VERSION TALVEN_DRIVER_ABI_VERSION
#endif

struct talven_object {
    std::int32_t valueKind = TALVEN_RESULT_EMPTY;
    std::int32_t number = 0;
    std::string text;
};

namespace {

std::atomic<long> liveObjects{0};
std::atomic<long> liveTexts{0};

char* NewText(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) {
        std::memcpy(copy, text.c_str(), text.size() + 1);
        ++liveTexts;
    }
    return copy;
}

std::string KindName(std::int32_t kind)
{
    switch (kind) {
    case TALVEN_CALL_METHOD:
        return "METHOD";
    case TALVEN_CALL_METHOD_OR_GET:
        return "METHOD_OR_GET";
    case TALVEN_CALL_PROPERTY_PUT:
        return "PROPERTY_PUT";
    default:
        return "KIND" + std::to_string(kind);
    }
}

std::string ArgText(const talven_arg& arg)
{
    switch (arg.kind) {
    case TALVEN_ARG_NUMBER:
        return "NUMBER:" + std::to_string(arg.number);
    case TALVEN_ARG_TEXT:
        return std::string("TEXT:") + arg.text;
    case TALVEN_ARG_TEXT_REF:
        return std::string("TEXT_REF:") + arg.text;
    default:
        return "ARG" + std::to_string(arg.kind);
    }
}

// "<name as received> <call kind> <each argument>".
void Echo(const std::string& name, std::int32_t kind, const talven_arg* args, std::int32_t count,
          talven_result* result)
{
    std::string text = name + " " + KindName(kind);
    for (std::int32_t i = 0; i < count; ++i)
        text += " " + ArgText(args[i]);
    result->kind = TALVEN_RESULT_TEXT;
    result->text = NewText(text);
}

void ReplyInArguments(talven_arg* args, std::int32_t count, const std::string& reply)
{
    for (std::int32_t i = 0; i < count; ++i) {
        if (args[i].kind == TALVEN_ARG_TEXT_REF)
            args[i].text_out = NewText(reply + args[i].text);
    }
}

// A property put and get, the value kept as the kind it came as.
std::int32_t Value(talven_object* object, std::int32_t kind, const talven_arg* args, std::int32_t count,
                   talven_result* result)
{
    if (kind == TALVEN_CALL_PROPERTY_PUT && count == 1) {
        object->valueKind = args[0].kind == TALVEN_ARG_NUMBER ? TALVEN_RESULT_NUMBER : TALVEN_RESULT_TEXT;
        object->number = args[0].number;
        object->text = args[0].kind == TALVEN_ARG_NUMBER ? "" : args[0].text;
        return TALVEN_OK;
    }
    if (kind != TALVEN_CALL_METHOD_OR_GET)
        return TALVEN_UNKNOWN_NAME;
    result->kind = object->valueKind;
    result->number = object->number;
    if (object->valueKind == TALVEN_RESULT_TEXT)
        result->text = NewText(object->text);
    return TALVEN_OK;
}

} // namespace

extern "C" {

int32_t talven_driver_abi_version(void) { return TEST_DRIVER_ABI_VERSION; }

talven_object* talven_driver_create(void)
{
    ++liveObjects;
    return new talven_object;
}

int32_t talven_driver_call(talven_object* object, const char* name, int32_t call_kind, talven_arg* args,
                           int32_t arg_count, talven_result* result)
{
    const std::string member = name;
    if (member == "Echo" || member == "Эхо") {
        Echo(member, call_kind, args, arg_count, result);
    } else if (member == "Value") {
        return Value(object, call_kind, args, arg_count, result);
    } else if (member == "Reply") {
        ReplyInArguments(args, arg_count, "ответ на ");
        result->kind = TALVEN_RESULT_NUMBER;
    } else if (member == "Fail") {
        // Replies the adapter must drop (and free): the call failed.
        ReplyInArguments(args, arg_count, "changed ");
        result->description = NewText("Принтер выключен.  \r\n");
        return TALVEN_EXCEPTION;
    } else if (member == "Refuse") {
        result->code = 0x80041234u;
        return TALVEN_FAILED;
    } else if (member == "Mislead") {
        result->code = 1;
        return TALVEN_FAILED;
    } else if (member == "Odd") {
        result->kind = 9;
        result->text = NewText("of no kind");
    } else if (member == "Null") {
        result->kind = TALVEN_RESULT_NULL;
    } else if (member == "Nothing") {
        result->kind = TALVEN_RESULT_EMPTY;
    } else if (member == "LiveObjects") {
        result->kind = TALVEN_RESULT_NUMBER;
        result->number = static_cast<std::int32_t>(liveObjects);
    } else if (member == "TlsIndex") {
        result->kind = TALVEN_RESULT_NUMBER;
        result->number = static_cast<std::int32_t>(talven::testing::ProcessUseNow().nextTlsIndex);
    } else if (member == "PrivateKiB") {
        result->kind = TALVEN_RESULT_NUMBER;
        result->number = static_cast<std::int32_t>(talven::testing::ProcessUseNow().privateBytes / 1024);
    } else if (member == "Number") {
        result->kind = TALVEN_RESULT_NUMBER;
        result->number = -7;
    } else if (member == "Text") {
        result->kind = TALVEN_RESULT_TEXT;
        result->text = NewText("Ж№ 1");
    } else {
        return TALVEN_UNKNOWN_NAME;
    }
    return TALVEN_OK;
}

void talven_driver_free(char* text)
{
    if (text) {
        --liveTexts;
        std::free(text);
    }
}

void talven_driver_release(talven_object* object)
{
    delete object;
    --liveObjects;
}

#ifdef TEST_DRIVER_DESCRIBED
// The described variant names one operation, so that its type library differs from any other's.
__declspec(dllexport) const talven_operation_info* talven_driver_operations(int32_t* count)
{
    static const talven_operation_info operations[] = {
        {"Echo", TALVEN_FORM_METHOD, TALVEN_RESULT_TEXT, 0, nullptr, "Its call as it arrived"}};
    *count = 1;
    return operations;
}
#endif

// For the tests: what the adapter has not given back yet.
long test_driver_live_objects(void) { return liveObjects; }
long test_driver_live_texts(void) { return liveTexts; }

} // extern "C"

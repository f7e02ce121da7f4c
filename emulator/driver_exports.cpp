// The C interface TALVEN loads: each object is a VirtualPrinter, each call is checked, run and written
// to the journal. No C++ exception leaves these functions.

#pragma GCC visibility push(default)
#include "talven/driver.h"
#pragma GCC visibility pop

#include "emulator/journal_writer.h"
#include "emulator/operation_table.h"
#include "emulator/virtual_printer.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

struct talven_object {
    std::unique_ptr<talven::emulator::VirtualPrinter> printer;
    std::unique_ptr<talven::emulator::JournalWriter> journal; // open for the object's life
};

namespace {

using namespace talven::emulator;

constexpr std::uint32_t OutOfMemory = 0x8007000E;

// The objects of one process share the printer's memory, its roll and its journal. The interface asks
// for calls on one thread, but a caller that makes two objects and breaks that rule must still get
// whole operations, each printed and journalled in the order it took effect: one call at a time.
std::mutex& PrinterCalls()
{
    static std::mutex calls;
    return calls;
}

char* Copy(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

} // namespace

extern "C" {

int32_t talven_driver_abi_version(void) { return TALVEN_DRIVER_ABI_VERSION; }

talven_object* talven_driver_create(void)
{
    try {
        const std::lock_guard<std::mutex> one(PrinterCalls());
        auto object = std::make_unique<talven_object>();
        object->printer = std::make_unique<VirtualPrinter>();
        object->journal = std::make_unique<JournalWriter>(object->printer->Settings().journalPath);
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
        const std::lock_guard<std::mutex> one(PrinterCalls());
        const std::string operation = name ? name : "";
        std::vector<CallArgument> arguments;
        for (int32_t i = 0; i < arg_count; ++i)
            arguments.push_back({args[i].kind, args[i].number, args[i].text ? args[i].text : "", std::nullopt});

        CallOutcome outcome = Dispatch(*object->printer, operation, call_kind, arguments);
        object->journal->Write(*object->printer, operation, call_kind, arguments, outcome);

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

const talven_operation_info* talven_driver_operations(int32_t* count)
{
    int32_t described = 0;
    const talven_operation_info* operations = DescribedOperations(described);
    if (count)
        *count = described;
    return operations;
}

void talven_driver_free(char* text) { std::free(text); }

void talven_driver_release(talven_object* object)
{
    const std::lock_guard<std::mutex> one(PrinterCalls());
    delete object;
}

} // extern "C"

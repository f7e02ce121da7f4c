// The interpreter's stop at a FlagFile that is there but cannot be deleted, on Windows' own refusals.
// The shared test (Interpreter.FlagFileThatCannotBeDeletedStopsBeforeThePrinter) makes the folder
// undeletable with Linux's permissions and immutable attribute, which Wine does not have; Wine does
// refuse, as Windows does, to delete a file that a writer holds open without sharing its deletion,
// and a read-only file. The FlagFile is made undeletable those ways here and the lines run unchanged.
#include "exchange/interpreter.h"

#include "base/file_system.h"
#include "base/wide_text_win32.h"
#include "tests/exchange/exchange_test_support.h"

#include <gmock/gmock.h>

#include "base/windows_win32.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

namespace talven {
namespace {

using testing::ErrorOf;
using testing::ExchangeTest;
using testing::FakeSession;
using testing::RecordingFactory;
using testing::Rendered;

// The lines that begin with deleting the FlagFile: every report and every receipt's first line.
struct ClaimingLine {
    const char* name;
    const char* line;
};

// A way the FlagFile is kept from deletion, for as long as the object it gives lives.
struct Refusal {
    const char* name;
    std::function<std::shared_ptr<void>(const std::wstring& path)> keep;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }
void PrintTo(const ClaimingLine& claiming, std::ostream* out) { *out << '"' << claiming.line << '"'; }

// The writer still has the file open, reading and writing shared, its deletion not.
std::shared_ptr<void> HeldOpenByTheWriter(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    return std::shared_ptr<void>(file, [](HANDLE opened) { CloseHandle(opened); });
}

// The writer made the file read-only.
std::shared_ptr<void> MadeReadOnly(const std::wstring& path)
{
    if (!SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY))
        return nullptr;
    return std::shared_ptr<void>(new std::wstring(path), [](std::wstring* named) {
        SetFileAttributesW(named->c_str(), FILE_ATTRIBUTE_NORMAL);
        delete named;
    });
}

class UndeletableFlagFile : public ExchangeTest,
                            public ::testing::WithParamInterface<std::tuple<Refusal, ClaimingLine>> {
protected:
    void SetUp() override
    {
        ExchangeTest::SetUp();
        state.FlagFilePath = PathOf("beg-prn.fl");
    }

    void Run(const std::string& line) { ExecuteCommandLine(state, session, RegionalSettings::Russian(), line); }

    ProgramState state;
    RecordingFactory factory;
    FakeSession session{state, factory};
};

TEST_P(UndeletableFlagFile, StopsTheLineBeforeThePrinter)
{
    const auto& [refusal, claiming] = GetParam();
    Write("beg-prn.fl", "");
    {
        const std::shared_ptr<void> kept = refusal.keep(WideFromUtf8(state.FlagFilePath));
        ASSERT_TRUE(kept) << "the FlagFile could not be made undeletable";
        EXPECT_EQ(ErrorOf([&] { Run(claiming.line); }), "Не удалось удалить файл " + state.FlagFilePath);
        EXPECT_TRUE(factory.script->calls.empty());
        EXPECT_TRUE(IsRegularFile(state.FlagFilePath));
    }
    // Once the file may go, the same line claims it and goes on to the printer.
    Run(claiming.line);
    EXPECT_FALSE(IsRegularFile(state.FlagFilePath));
    ASSERT_FALSE(factory.script->calls.empty());
    EXPECT_EQ(Rendered(*factory.script).front(), "DetectPrinter");
}

INSTANTIATE_TEST_SUITE_P(
    Windows, UndeletableFlagFile,
    ::testing::Combine(::testing::Values(Refusal{"HeldOpenByTheWriter", HeldOpenByTheWriter},
                                         Refusal{"ReadOnly", MadeReadOnly}),
                       ::testing::Values(ClaimingLine{"X", "X"}, ClaimingLine{"Z", "Z;1;3"}, ClaimingLine{"R", "R;1;1;2"},
                                         ClaimingLine{"I", "I;1;1"}, ClaimingLine{"N", "N"},
                                         ClaimingLine{"S", "S;1;a;b;c;d;e;f;g"})),
    [](const auto& testInfo) {
        return std::string(std::get<0>(testInfo.param).name) + "_" + std::get<1>(testInfo.param).name;
    });

} // namespace
} // namespace talven

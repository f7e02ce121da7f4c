// Objects as a caller in a loop makes them, by the thousand: the adapter and its driver stay loaded,
// so no TLS index and no memory goes with an object; names asked for by the thousand are not kept;
// and the driver's printer is one object's at a time, so a second object never touches the first
// one's receipt.
#include "base/wide_text_win32.h"
#include "printer/driver_factory_com_win32.h"
#include "tests/emulator/user_folders_redirect.h"
#include "tests/windows/adapter/adapter_registration_win32.h"
#include "tests/windows/adapter/dispatch_caller_win32.h"
#include "tests/windows/process_use_win32.h"
#include "tests/windows/temp_folder_win32.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace talven {
namespace {

using testing::DispatchCaller;
using testing::Invoked;
using testing::ProcessUse;
using testing::RegisteredProgId;
using A = testing::Argument;

constexpr std::size_t MiB = 1024 * 1024;

// Each object in a COM apartment of its own, as a caller that starts COM for each piece of work:
// COM frees an in-process server when the thread's apartment ends.
void MakeCallAndRelease(const wchar_t* progId)
{
    ComApartment apartment;
    const DispatchCaller object(progId);
    EXPECT_EQ(object.Call(L"Number", {}).status, S_OK);
}

TEST(ObjectLifetime, TenThousandObjectsLeaveNoTlsIndexAndNoMemoryBehind)
{
    const RegisteredProgId registration(L"Talven.AdapterLifetime", testing::TestDriverPath());
    // The first objects load the adapter and the driver, and settle the memory their calls use.
    for (int i = 0; i < 10; ++i)
        MakeCallAndRelease(L"Talven.AdapterLifetime");
    const ProcessUse before = testing::ProcessUseNow();
    ASSERT_GT(before.privateBytes, 0u);
    // Checked every 250 objects: a leak of a TLS index per object ends the process near 1,088.
    for (int made = 250; made <= 10000; made += 250) {
        for (int i = 0; i < 250; ++i)
            MakeCallAndRelease(L"Talven.AdapterLifetime");
        const ProcessUse after = testing::ProcessUseNow();
        ASSERT_EQ(after.nextTlsIndex, before.nextTlsIndex) << "after " << made << " objects";
        ASSERT_LT(after.privateBytes, before.privateBytes + 2 * MiB)
            << "after " << made << " objects: " << before.privateBytes << " bytes, then " << after.privateBytes;
    }
}

// Windows' CoUninitialize frees every DLL the thread's apartment loaded, whatever their
// DllCanUnloadNow says (Wine's asks it): freed this way, the adapter and the driver it served stay,
// as each load and free would cost a TLS index.
TEST(ObjectLifetime, AdapterAndDriverStayWhenTheirCallerFreesThem)
{
    const RegisteredProgId registration(L"Talven.AdapterPinned", testing::TestDriverPath());
    MakeCallAndRelease(L"Talven.AdapterPinned");
    for (const std::wstring& path : {testing::AdapterPath(), testing::TestDriverPath()}) {
        const HMODULE module = GetModuleHandleW(path.c_str());
        ASSERT_NE(module, nullptr) << Utf8FromWide(path);
        for (int i = 0; i < 16; ++i)
            FreeLibrary(module);
        EXPECT_EQ(GetModuleHandleW(path.c_str()), module) << Utf8FromWide(path) << " was unloaded";
    }
    MakeCallAndRelease(L"Talven.AdapterPinned");
}

// A caller that asks for names by the thousand (a script trying members, a fuzzer) and calls none.
TEST(ObjectLifetime, NamesNoCallConfirmedAreNotKept)
{
    const RegisteredProgId registration(L"Talven.AdapterManyNames", testing::TestDriverPath());
    ComApartment apartment;
    const DispatchCaller object(L"Talven.AdapterManyNames");
    const DISPID echo = object.IdOf(L"Echo");
    ASSERT_EQ(object.Call(L"Echo", {}).status, S_OK);
    const DISPID firstUnknown = object.IdOf(L"Unknown0");
    const std::wstring tail(500, L'x');
    const ProcessUse before = testing::ProcessUseNow();
    ASSERT_GT(before.privateBytes, 0u);
    for (int i = 1; i <= 20000; ++i)
        object.IdOf((L"Unknown" + std::to_wstring(i) + tail).c_str());
    // 20,000 names of 500 characters kept would be 20 MB.
    EXPECT_LT(testing::ProcessUseNow().privateBytes, before.privateBytes + 4 * MiB);

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(object->Invoke(firstUnknown, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND)
        << "a name let go is still served";
    EXPECT_NE(object.IdOf(L"Unknown0"), firstUnknown) << "a DISPID given again";
    EXPECT_EQ(object.IdOf(L"Echo"), echo) << "a name the driver took was let go";
    ASSERT_EQ(object->Invoke(echo, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(Utf8FromWide(V_BSTR(&result)), "Echo METHOD");
    VariantClear(&result);
}

std::wstring VirtualPrinterPath() { return testing::ProgramFolder() + L"adapter-virtual-printer\\VELDRIX.TALVEN.dll"; }

// Two objects of the virtual printer in one process, as a script that forgot to release the first.
class PrinterOfOneObject : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registration = std::make_unique<RegisteredProgId>(L"Talven.VirtualPrinterClaim", VirtualPrinterPath());
    }
    static void TearDownTestSuite() { registration.reset(); }

    std::string Roll() const
    {
        std::ifstream roll(std::filesystem::u8path(profile.PathOf("data\\talven\\emulator\\roll.txt")));
        return {std::istreambuf_iterator<char>(roll), std::istreambuf_iterator<char>()};
    }

    static A Text(const wchar_t* text) { return A::Text(text); }

    inline static std::unique_ptr<RegisteredProgId> registration;
    testing::WindowsTempFolder profile{"talven-printer-claim"};
    emulator::testing::UserFoldersRedirect folders{std::filesystem::u8path(profile.PathOf("config")),
                                                    std::filesystem::u8path(profile.PathOf("data"))};
    ComApartment apartment;
};

TEST_F(PrinterOfOneObject, SecondObjectIsRefusedAndNeverTouchesTheFirstOnesReceipt)
{
    auto first = std::make_unique<DispatchCaller>(L"Talven.VirtualPrinterClaim");
    const DispatchCaller second(L"Talven.VirtualPrinterClaim");
    ASSERT_EQ(first->Call(L"InitFP", {Text(L"1"), Text(L"0")}).status, S_OK);
    ASSERT_EQ(first->Call(L"ExecProcFP", {Text(L"SmenBegin")}).status, S_OK);
    ASSERT_EQ(first->Call(L"ExecProcFP", {Text(L"BegChk")}).status, S_OK);
    ASSERT_EQ(first->Call(L"FullProd", {Text(L""), Text(L"1"), Text(L"10"), Text(L""), Text(L""), Text(L""),
                                        Text(L"Хлеб первого")})
                  .status,
              S_OK);

    for (const auto& [operation, arguments] : std::vector<std::pair<const wchar_t*, std::vector<A>>>{
             {L"InitFP", {Text(L"2"), Text(L"0")}}, {L"ExecProcFP", {Text(L"BegChk")}}}) {
        const Invoked refused = second.Call(operation, arguments);
        EXPECT_EQ(refused.status, DISP_E_EXCEPTION) << Utf8FromWide(operation);
        EXPECT_EQ(refused.description, "Принтер Talven.VirtualPrinterClaim занят другим объектом этой программы: "
                                       "освободите тот объект, прежде чем работать с этим.");
    }

    ASSERT_EQ(first->Call(L"Oplata", {Text(L"0")}).status, S_OK);
    ASSERT_EQ(first->Call(L"ExecProcFP", {Text(L"EndChk")}).status, S_OK);
    EXPECT_EQ(first->Call(L"IdLastErr", {}).number, 0);
    EXPECT_THAT(Roll(), ::testing::HasSubstr("Хлеб первого"));
    EXPECT_THAT(Roll(), ::testing::Not(::testing::HasSubstr("АННУЛ")));

    // Once the first is released, the printer is the second's.
    first.reset();
    EXPECT_EQ(second.Call(L"InitFP", {Text(L"2"), Text(L"0")}).status, S_OK);
    EXPECT_EQ(second.Call(L"ExecProcFP", {Text(L"BegChk")}).status, S_OK);
}

} // namespace
} // namespace talven

// Registrations that fail, as a user meets them: a re-registration that cannot finish leaves the one
// that worked, and regsvr32's user is told which driver file was refused.
#include "base/automation.h"
#include "base/wide_text_win32.h"
#include "printer/driver_factory_com_win32.h"
#include "tests/windows/adapter/adapter_registration_win32.h"
#include "tests/windows/temp_folder_win32.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace talven {
namespace {

using testing::AdapterPath;
using testing::InstallArguments;
using testing::Regsvr32;
using testing::UninstallArguments;
using testing::UserClassesSnapshot;
using testing::UserClassText;

std::wstring VirtualPrinterPath() { return testing::ProgramFolder() + L"adapter-virtual-printer\\VELDRIX.TALVEN.dll"; }

// The names of a type library's dispatch interface.
std::vector<std::string> MembersOf(const std::wstring& file)
{
    std::vector<std::string> members;
    ITypeLib* library = nullptr;
    if (LoadTypeLibEx(file.c_str(), REGKIND_NONE, &library) != S_OK)
        return members;
    ITypeInfo* dispatch = nullptr;
    if (library->GetTypeInfo(0, &dispatch) == S_OK) {
        TYPEATTR* attributes = nullptr;
        dispatch->GetTypeAttr(&attributes);
        for (UINT i = 0; attributes && i < attributes->cFuncs; ++i) {
            FUNCDESC* function = nullptr;
            dispatch->GetFuncDesc(i, &function);
            BSTR name = nullptr;
            UINT count = 0;
            dispatch->GetNames(function->memid, &name, 1, &count);
            members.push_back(Utf8FromWide(name ? name : L""));
            SysFreeString(name);
            dispatch->ReleaseFuncDesc(function);
        }
        dispatch->ReleaseTypeAttr(attributes);
        dispatch->Release();
    }
    library->Release();
    return members;
}

// A type library another program has open, as an IDE that reads it keeps it, cannot be written: the
// new registration, of a driver with another library, fails, and the one before it stays as it was,
// its type library untouched and its keys as they were.
TEST(FailedRegistration, KeepsTheRegistrationThatWorked)
{
    constexpr const wchar_t* ProgId = L"Talven.AdapterKept";
    ASSERT_EQ(Regsvr32(InstallArguments(ProgId, VirtualPrinterPath())), 0u);
    const std::wstring classId = UserClassText(std::wstring(ProgId) + L"\\CLSID");
    const std::wstring library = UserClassText(L"CLSID\\" + classId + L"\\TypeLib");
    const std::wstring file =
        UserClassText(L"TypeLib\\" + library + L"\\1.0\\0\\" + (sizeof(void*) == 8 ? L"win64" : L"win32"));
    ASSERT_FALSE(file.empty());
    const std::string before = UserClassesSnapshot();

    ComApartment apartment;
    const std::vector<std::string> members = MembersOf(file);
    ASSERT_FALSE(members.empty());
    const HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_NE(Regsvr32(InstallArguments(ProgId, testing::ProgramFolder() + L"talven_adapter_test_driver_described.dll")),
              0u);
    CloseHandle(held);

    EXPECT_EQ(UserClassesSnapshot(), before);
    EXPECT_EQ(UserClassText(L"CLSID\\" + classId, L"TalvenDriver"), VirtualPrinterPath());
    EXPECT_EQ(MembersOf(file), members) << "the type library was replaced";
    {
        const testing::MachineCopyOfUserClass machineCopy(ProgId);
        ComDriverFactory factory;
        EXPECT_NO_THROW(AutomationObject(factory.Create(Utf8FromWide(ProgId))).Get("ModelFP"));
    }
    EXPECT_EQ(Regsvr32(UninstallArguments(ProgId)), 0u);
}

// regsvr32 as a user types it, its standard output read; its exit status.
DWORD Regsvr32Saying(const std::wstring& arguments, std::string& said)
{
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0))
        return static_cast<DWORD>(-1);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    std::wstring command = L"regsvr32.exe " + arguments + L" \"" + AdapterPath() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (started) {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0)
            said.append(buffer, read);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    CloseHandle(readEnd);
    DWORD status = static_cast<DWORD>(-1);
    if (started) {
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    return status;
}

struct SayingCase {
    const char* name;
    const wchar_t* silence; // "" or regsvr32's switch for it
    bool namesTheDriver;
};

class Regsvr32Messages : public ::testing::TestWithParam<SayingCase> {};

// regsvr32's own line names the adapter it loaded; the adapter's names the driver it refused.
TEST_P(Regsvr32Messages, NameTheRefusedDriverUnlessSilent)
{
    testing::WindowsTempFolder folder{"talven-refused-driver"};
    const std::string driver = folder.PathOf("acme.dll");
    std::ofstream(std::filesystem::u8path(driver), std::ios::binary) << "not a library\r\n";
    std::string said;
    EXPECT_NE(Regsvr32Saying(std::wstring(GetParam().silence) + L" " +
                                 InstallArguments(L"Talven.AdapterRefused", WideFromUtf8(driver)),
                             said),
              0u);
    if (GetParam().namesTheDriver)
        EXPECT_THAT(said, ::testing::HasSubstr(driver));
    else
        EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr(driver)));
}

INSTANTIATE_TEST_SUITE_P(Switches, Regsvr32Messages,
                         ::testing::Values(SayingCase{"Spoken", L"", true}, SayingCase{"Silent", L"/s", false},
                                           SayingCase{"SilentInCapitals", L"-S", false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
} // namespace talven

// Registration as regsvr32 and an installer run it: driver files refused with their name, the
// machine's registration in the adapter's own registry view, one width's unregistration leaving the
// other's in place, and what the earlier tests let through.
#include "base/automation.h"
#include "base/wide_text_win32.h"
#include "printer/driver_factory_com_win32.h"
#include "tests/windows/adapter/adapter_registration_win32.h"
#include "tests/windows/temp_folder_win32.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <oleauto.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace talven {
namespace {

using testing::AdapterPath;
using testing::Regsvr32;
using testing::TestDriverPath;
using testing::UserClassesSnapshot;

#ifdef _WIN64
constexpr REGSAM OwnView = KEY_WOW64_64KEY;
constexpr REGSAM OtherView = KEY_WOW64_32KEY;
constexpr WORD OwnMachine = IMAGE_FILE_MACHINE_AMD64;
constexpr WORD OtherMachine = IMAGE_FILE_MACHINE_I386;
#else
constexpr REGSAM OwnView = KEY_WOW64_32KEY;
constexpr REGSAM OtherView = KEY_WOW64_64KEY;
constexpr WORD OwnMachine = IMAGE_FILE_MACHINE_I386;
constexpr WORD OtherMachine = IMAGE_FILE_MACHINE_AMD64;
#endif

// The description in the thread's error information, which is taken (released) here: before the
// library that made it is unloaded. None when the thread has no error information.
std::optional<std::string> TakeErrorDescription()
{
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return std::nullopt;
    BSTR description = nullptr;
    info->GetDescription(&description);
    std::string text = Utf8FromWide(description ? description : L"");
    SysFreeString(description);
    info->Release();
    return text;
}

// A text value under HKEY_LOCAL_MACHINE\Software\Classes in a view, empty when there is none.
std::wstring MachineClassText(const std::wstring& key, REGSAM view = OwnView)
{
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + key).c_str(), nullptr,
                     RRF_RT_REG_SZ | (view == KEY_WOW64_32KEY ? RRF_SUBKEY_WOW6432KEY : RRF_SUBKEY_WOW6464KEY), nullptr,
                     value, &size) != ERROR_SUCCESS)
        return {};
    return value;
}

bool MachineKeyExists(const std::wstring& key, REGSAM view = OwnView)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + key).c_str(), 0, KEY_READ | view, &opened) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

std::wstring MachineInstall(const std::wstring& progId, const std::wstring& driver)
{
    return L"/n /i:\"machine:" + progId + L" " + driver + L"\"";
}
std::wstring MachineUninstall(const std::wstring& progId) { return L"/u /n /i:\"machine:" + progId + L"\""; }

// A file with the first bytes of a PE image: "MZ", the PE header at 0x80, its machine and flags.
std::string Image(WORD machine, WORD characteristics)
{
    std::string bytes(0x200, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    const DWORD pe = 0x80;
    std::memcpy(&bytes[0x3c], &pe, sizeof pe);
    std::memcpy(&bytes[pe], "PE\0\0", 4);
    std::memcpy(&bytes[pe + 4], &machine, sizeof machine);
    std::memcpy(&bytes[pe + 22], &characteristics, sizeof characteristics);
    return bytes;
}

struct BadFileCase {
    const char* name;
    std::string content;
    std::vector<std::string> reasons; // Windows' text, then Wine's, %1 as the file
};

class RefusedDriverFiles : public ::testing::TestWithParam<BadFileCase> {
protected:
    std::wstring WriteDriver()
    {
        const std::string path = folder.PathOf("driver.dll");
        std::ofstream(std::filesystem::u8path(path), std::ios::binary) << GetParam().content;
        return WideFromUtf8(path);
    }

    testing::WindowsTempFolder folder{"talven-bad-driver"};
};

TEST_P(RefusedDriverFiles, AreRefusedAtRegistrationWritingNothing)
{
    const std::wstring driver = WriteDriver();
    const std::string before = UserClassesSnapshot();
    EXPECT_NE(Regsvr32(testing::InstallArguments(L"Talven.AdapterBadFile", driver)), 0u);
    EXPECT_EQ(UserClassesSnapshot(), before);
}

// regsvr32 shows only the status; the adapter's caller (an installer) finds the text in its error info.
TEST_P(RefusedDriverFiles, NameTheFileInTheErrorInfo)
{
    const std::wstring driver = WriteDriver();
    HMODULE adapter = LoadLibraryW(AdapterPath().c_str());
    ASSERT_NE(adapter, nullptr);
    using Install = HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR);
    const auto install = reinterpret_cast<Install>(reinterpret_cast<void*>(GetProcAddress(adapter, "DllInstall")));
    SetErrorInfo(0, nullptr);
    EXPECT_TRUE(FAILED(install(TRUE, (L"Talven.AdapterBadFile " + driver).c_str())));
    const std::optional<std::string> text = TakeErrorDescription();
    FreeLibrary(adapter);
    ASSERT_TRUE(text) << "no error info";
    std::vector<std::string> messages;
    for (const std::string& reason : GetParam().reasons) {
        std::string message = reason;
        message.replace(message.find("%1"), 2, Utf8FromWide(driver));
        messages.push_back(message);
    }
    EXPECT_THAT(*text, ::testing::AnyOfArray(messages));
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedDriverFiles,
    ::testing::Values(
        BadFileCase{"TextNamedDll", "not a library\r\n", {"%1 is not a valid Win32 application", "Bad EXE format for %1"}},
        BadFileCase{"CutShort", "MZ", {"%1 is not a valid Win32 application", "Bad EXE format for %1"}},
        BadFileCase{"Program", Image(OwnMachine, IMAGE_FILE_EXECUTABLE_IMAGE),
                    {"%1 is not a valid Win32 application", "Bad EXE format for %1"}},
        BadFileCase{"OtherWidth", Image(OtherMachine, IMAGE_FILE_EXECUTABLE_IMAGE | IMAGE_FILE_DLL),
                    {"This version of %1 is not compatible with the version of Windows you're running. Check your "
                     "computer's system information and then contact the software publisher",
                     "Exe machine type mismatch: %1", "Machine type mismatch: %1"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(MachineRegistration, LivesInTheAdaptersOwnViewAndLeavesTheUsersClassesAlone)
{
    const std::string before = UserClassesSnapshot();
    ASSERT_EQ(Regsvr32(MachineInstall(L"Talven.AdapterMachine", TestDriverPath())), 0u);
    const std::wstring classId = MachineClassText(L"Talven.AdapterMachine\\CLSID");
    EXPECT_FALSE(classId.empty());
    EXPECT_EQ(MachineClassText(L"CLSID\\" + classId + L"\\InprocServer32"), AdapterPath());
    EXPECT_EQ(UserClassesSnapshot(), before);
    {
        ComDriverFactory factory;
        EXPECT_EQ(AutomationObject(factory.Create("Talven.AdapterMachine")).Get("Number"), Variant(-7));
    }
    EXPECT_EQ(Regsvr32(MachineUninstall(L"Talven.AdapterMachine")), 0u);
    EXPECT_FALSE(MachineKeyExists(L"Talven.AdapterMachine"));
    EXPECT_FALSE(MachineKeyExists(L"CLSID\\" + classId));
}

// The ProgID's key is one for both widths; the class's server is one per width. Only a 64-bit system
// has the two views: the 32-bit build runs this in a 64-bit prefix (windows_adapter_tests_wow64).
TEST(MachineRegistration, UnregisteringOneWidthKeepsTheOthersProgId)
{
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    ASSERT_TRUE(sizeof(void*) == 8 || wow64) << "a 32-bit system has one registry view: run this on a 64-bit one";
    ASSERT_EQ(Regsvr32(MachineInstall(L"Talven.AdapterWidths", TestDriverPath())), 0u);
    const std::wstring classId = MachineClassText(L"Talven.AdapterWidths\\CLSID");
    const std::wstring otherServer = L"Software\\Classes\\CLSID\\" + classId + L"\\InprocServer32";
    HKEY other = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, otherServer.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | OtherView,
                              nullptr, &other, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(other);

    EXPECT_EQ(Regsvr32(MachineUninstall(L"Talven.AdapterWidths")), 0u);
    EXPECT_EQ(MachineClassText(L"Talven.AdapterWidths\\CLSID"), classId) << "the other width's ProgID went";
    EXPECT_FALSE(MachineKeyExists(L"CLSID\\" + classId + L"\\InprocServer32", OwnView)) << "the views are one";

    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, otherServer.c_str(), OtherView, 0);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\CLSID\\" + classId).c_str(), OtherView, 0);
    EXPECT_EQ(Regsvr32(MachineUninstall(L"Talven.AdapterWidths")), 0u);
    EXPECT_FALSE(MachineKeyExists(L"Talven.AdapterWidths"));
}

TEST(Unregistration, OfAProgIdNeverRegisteredSucceeds)
{
    const std::string before = UserClassesSnapshot();
    EXPECT_EQ(Regsvr32(testing::UninstallArguments(L"Talven.NeverRegistered")), 0u);
    EXPECT_EQ(Regsvr32(MachineUninstall(L"Talven.NeverRegistered")), 0u);
    EXPECT_EQ(UserClassesSnapshot(), before);
}

TEST(Registration, WritesEachTextWithItsTerminatingZero)
{
    const testing::RegisteredProgId registration(L"Talven.AdapterTexts", TestDriverPath());
    const std::wstring classId = testing::UserClassText(L"Talven.AdapterTexts\\CLSID");
    const std::wstring key = L"Software\\Classes\\CLSID\\" + classId + L"\\InprocServer32";
    std::vector<wchar_t> value(1024);
    DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    DWORD type = 0;
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryValueExW(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size),
              ERROR_SUCCESS);
    RegCloseKey(opened);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, (AdapterPath().size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(value[AdapterPath().size()], L'\0');
}

// A driver that registers but cannot serve fails when an object is made; the text names its file.
TEST(DriverFailures, NameTheFileInTheErrorInfoAtCreation)
{
    const testing::RegisteredProgId registration(L"Talven.AdapterOtherAbiText", testing::OtherAbiDriverPath());
    ComApartment apartment;
    CLSID classId{};
    ASSERT_EQ(CLSIDFromProgID(L"Talven.AdapterOtherAbiText", &classId), S_OK);
    SetErrorInfo(0, nullptr);
    IDispatch* dispatch = nullptr;
    EXPECT_EQ(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&dispatch)),
              HRESULT_FROM_WIN32(ERROR_REVISION_MISMATCH));
    const std::optional<std::string> text = TakeErrorDescription();
    ASSERT_TRUE(text) << "no error info";
    EXPECT_THAT(*text, ::testing::HasSubstr(Utf8FromWide(testing::OtherAbiDriverPath())));
    EXPECT_THAT(*text, ::testing::Not(::testing::HasSubstr("%1")));
}

// A method's name and a named argument: the adapter names methods only.
TEST(DispatchNames, NamedArgumentIsUnknown)
{
    const testing::RegisteredProgId registration(L"Talven.AdapterNames", TestDriverPath());
    ComApartment apartment;
    CLSID classId{};
    ASSERT_EQ(CLSIDFromProgID(L"Talven.AdapterNames", &classId), S_OK);
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&dispatch)),
              S_OK);
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"Echo"), const_cast<LPOLESTR>(L"reply")};
    DISPID ids[2] = {0, 0};
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 2, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNNAME);
    EXPECT_GT(ids[0], 0);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    DISPID alone = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &alone), S_OK);
    EXPECT_EQ(alone, ids[0]);
    dispatch->Release();
}

} // namespace
} // namespace talven

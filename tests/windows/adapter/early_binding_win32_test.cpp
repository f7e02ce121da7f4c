// Early binding as VB6's `Dim drv As New VELDRIX_TALVEN.Driver` and .NET's imported interop do it:
// the type library loaded through its registration, the object created for the library's dispatch
// interface, and calls made through the library's description of that interface. Registered for
// the machine: Wine finds classes, type libraries and interfaces there only.
#include "base/wide_text_win32.h"
#include "printer/driver_factory_com_win32.h"
#include "tests/emulator/user_folders_redirect.h"
#include "tests/windows/adapter/adapter_registration_win32.h"
#include "tests/windows/temp_folder_win32.h"

#include <gtest/gtest.h>

#include <oleauto.h>
#include <wrl/client.h>

#include <string>

namespace talven {
namespace {

using Microsoft::WRL::ComPtr;
using testing::Regsvr32;

constexpr const wchar_t* ProgId = L"Talven.VirtualPrinterEarly";

std::wstring VirtualPrinterPath() { return testing::ProgramFolder() + L"adapter-virtual-printer\\VELDRIX.TALVEN.dll"; }

std::wstring MachineClassText(const std::wstring& key, const wchar_t* name = nullptr)
{
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + key).c_str(), name, RRF_RT_REG_SZ, nullptr, value,
                     &size) != ERROR_SUCCESS)
        return {};
    return value;
}

std::wstring GuidText(const GUID& guid)
{
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

class EarlyBinding : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Regsvr32(L"/n /i:\"machine:" + std::wstring(ProgId) + L" " + VirtualPrinterPath() + L"\""), 0u);
        ASSERT_EQ(CLSIDFromProgID(ProgId, &classId), S_OK);
        const std::wstring library = MachineClassText(L"CLSID\\" + GuidText(classId) + L"\\TypeLib");
        ASSERT_EQ(CLSIDFromString(library.c_str(), &libraryId), S_OK) << Utf8FromWide(library);
        // What a reference to the library gives a compiler: the class, and the interface it implements.
        ComPtr<ITypeLib> typeLibrary;
        ASSERT_EQ(LoadRegTypeLib(libraryId, 1, 0, LOCALE_NEUTRAL, &typeLibrary), S_OK);
        ComPtr<ITypeInfo> driverClass;
        ASSERT_EQ(typeLibrary->GetTypeInfoOfGuid(classId, &driverClass), S_OK);
        HREFTYPE reference = 0;
        ASSERT_EQ(driverClass->GetRefTypeOfImplType(0, &reference), S_OK);
        ASSERT_EQ(driverClass->GetRefTypeInfo(reference, &interfaceInfo), S_OK);
        TYPEATTR* attributes = nullptr;
        ASSERT_EQ(interfaceInfo->GetTypeAttr(&attributes), S_OK);
        interfaceId = attributes->guid;
        interfaceInfo->ReleaseTypeAttr(attributes);
    }
    // Unregistering twice is no failure: a test may have done it already.
    void TearDown() override
    {
        interfaceInfo.Reset();
        EXPECT_EQ(Regsvr32(L"/u /n /i:\"machine:" + std::wstring(ProgId) + L"\""), 0u);
    }

    MEMBERID IdOf(const wchar_t* name)
    {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        MEMBERID id = MEMBERID_NIL;
        EXPECT_EQ(interfaceInfo->GetIDsOfNames(names, 1, &id), S_OK);
        return id;
    }

    testing::WindowsTempFolder profile{"talven-early-binding"};
    emulator::testing::UserFoldersRedirect folders{std::filesystem::u8path(profile.PathOf("config")),
                                                    std::filesystem::u8path(profile.PathOf("data"))};
    ComApartment apartment;
    CLSID classId{};
    GUID libraryId{};
    IID interfaceId{};
    ComPtr<ITypeInfo> interfaceInfo;
};

TEST_F(EarlyBinding, RegistersTheInterfaceWithItsTypeLibraryAndTheVersionIndependentProgId)
{
    const std::wstring key = L"Interface\\" + GuidText(interfaceId);
    EXPECT_EQ(MachineClassText(key), L"IDriver");
    EXPECT_EQ(MachineClassText(key + L"\\TypeLib"), GuidText(libraryId));
    EXPECT_EQ(MachineClassText(key + L"\\TypeLib", L"Version"), L"1.0");
    EXPECT_EQ(MachineClassText(key + L"\\ProxyStubClsid32"), L"{00020420-0000-0000-C000-000000000046}");
    EXPECT_EQ(MachineClassText(L"CLSID\\" + GuidText(classId) + L"\\VersionIndependentProgID"), ProgId);
    // Removed with the registration.
    interfaceInfo.Reset();
    ASSERT_EQ(Regsvr32(L"/u /n /i:\"machine:" + std::wstring(ProgId) + L"\""), 0u);
    HKEY left = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + key).c_str(), 0, KEY_READ, &left), ERROR_SUCCESS)
        << "the interface's key stays";
    RegCloseKey(left);
}

// `New` creates the class for its default interface; tlbimp's wrappers ask an object they hold for it.
TEST_F(EarlyBinding, ObjectAnswersForTheInterfaceAndTakesCallsThroughItsDescription)
{
    ComPtr<IDispatch> created;
    ASSERT_EQ(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, interfaceId,
                               reinterpret_cast<void**>(created.GetAddressOf())),
              S_OK);
    ComPtr<IDispatch> asked;
    ASSERT_EQ(created->QueryInterface(interfaceId, reinterpret_cast<void**>(asked.GetAddressOf())), S_OK);

    VARIANT port;
    VariantInit(&port);
    V_VT(&port) = VT_I4;
    V_I4(&port) = 1;
    DISPPARAMS findArguments{&port, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception{};
    UINT argumentError = 0;
    ASSERT_EQ(interfaceInfo->Invoke(asked.Get(), IdOf(L"FindFP"), DISPATCH_METHOD, &findArguments, &result,
                                    &exception, &argumentError),
              S_OK);
    ASSERT_EQ(V_VT(&result), VT_I4);
    EXPECT_EQ(V_I4(&result), 0);

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VariantClear(&result);
    ASSERT_EQ(asked->Invoke(IdOf(L"ModelFP"), IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(V_VT(&result), VT_BSTR);
    EXPECT_GT(SysStringLen(V_BSTR(&result)), 0u);
    VariantClear(&result);
}

} // namespace
} // namespace talven

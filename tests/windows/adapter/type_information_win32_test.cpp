// The type information the adapter serves for a driver that describes its operations (the virtual
// printer), read back as early binding and member lists read it: through IDispatch::GetTypeInfo,
// IProvideClassInfo, and the type library registration writes.
#include "base/wide_text_win32.h"
#include "printer/driver_factory_com_win32.h"
#include "tests/windows/adapter/adapter_registration_win32.h"
#include "tests/emulator/user_folders_redirect.h"
#include "tests/windows/adapter/dispatch_caller_win32.h"
#include "tests/windows/temp_folder_win32.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ocidl.h>

#include <string>
#include <vector>

namespace talven {
namespace {

using testing::DispatchCaller;
using testing::RegisteredProgId;
using testing::UserClassText;

std::wstring VirtualPrinterPath() { return testing::ProgramFolder() + L"adapter-virtual-printer\\VELDRIX.TALVEN.dll"; }

std::string TypeName(const TYPEDESC& type)
{
    switch (type.vt) {
    case VT_I4:
        return "long";
    case VT_BSTR:
        return "BSTR";
    case VT_VOID:
        return "void";
    case VT_VARIANT:
        return "VARIANT";
    case VT_PTR:
        return TypeName(*type.lptdesc) + "*";
    default:
        return "vt" + std::to_string(type.vt);
    }
}

std::string DefaultOf(const PARAMDESC& param)
{
    VARIANT text;
    VariantInit(&text);
    VariantChangeType(&text, &param.pparamdescex->varDefaultValue, 0, VT_BSTR);
    std::string value = Utf8FromWide(V_BSTR(&text) ? V_BSTR(&text) : L"");
    if (V_VT(&param.pparamdescex->varDefaultValue) == VT_BSTR)
        value = "\"" + value + "\"";
    VariantClear(&text);
    return value;
}

// One member as a member list shows it: "[get |put ]Name(kind name, optional kind name = default) result".
std::string Member(ITypeInfo& info, UINT index)
{
    FUNCDESC* function = nullptr;
    EXPECT_EQ(info.GetFuncDesc(index, &function), S_OK);
    BSTR names[16] = {};
    UINT count = 0;
    info.GetNames(function->memid, names, 16, &count);
    std::string text = function->invkind == INVOKE_PROPERTYGET   ? "get "
                       : function->invkind == INVOKE_PROPERTYPUT ? "put "
                                                                 : "";
    text += Utf8FromWide(names[0]) + "(";
    for (SHORT p = 0; p < function->cParams; ++p) {
        const ELEMDESC& param = function->lprgelemdescParam[p];
        const USHORT flags = param.paramdesc.wParamFlags;
        text += std::string(p ? ", " : "") + (flags & PARAMFLAG_FOPT ? "optional " : "") + TypeName(param.tdesc);
        if (static_cast<UINT>(p + 1) < count)
            text += " " + Utf8FromWide(names[p + 1]);
        if (flags & PARAMFLAG_FHASDEFAULT)
            text += " = " + DefaultOf(param.paramdesc);
    }
    text += ") " + TypeName(function->elemdescFunc.tdesc);
    for (UINT i = 0; i < count; ++i)
        SysFreeString(names[i]);
    info.ReleaseFuncDesc(function);
    return text;
}

bool Restricted(ITypeInfo& info, UINT index)
{
    FUNCDESC* function = nullptr;
    EXPECT_EQ(info.GetFuncDesc(index, &function), S_OK);
    const bool restricted = (function->wFuncFlags & FUNCFLAG_FRESTRICTED) != 0;
    info.ReleaseFuncDesc(function);
    return restricted;
}

// The members a member list shows: IDispatch's own, which every dispatch interface carries, are
// restricted.
std::vector<std::string> Members(ITypeInfo& info)
{
    TYPEATTR* attributes = nullptr;
    EXPECT_EQ(info.GetTypeAttr(&attributes), S_OK);
    std::vector<std::string> members;
    for (UINT i = 0; i < attributes->cFuncs; ++i) {
        if (!Restricted(info, i))
            members.push_back(Member(info, i));
    }
    info.ReleaseTypeAttr(attributes);
    return members;
}

const std::vector<std::string> PrinterMembers = {
    "get ShowErr() long",
    "put ShowErr(long) void",
    "FindFP(long port) long",
    "InitFP(BSTR mode, optional BSTR code = \"\") void",
    "FactoryNumberStr() BSTR",
    "ModelFP() BSTR",
    "IdLastErr() long",
    "ExecProcFP(BSTR procedure, optional long count = 0, optional BSTR parameters = \"\", optional VARIANT* reply) "
    "void",
    "FullProd(optional BSTR code = \"\", BSTR quantity, BSTR price, optional BSTR department = \"\", optional BSTR "
    "taxGroup = \"\", optional BSTR unit = \"\", BSTR name) void",
    "NacSkd(BSTR kind, BSTR value, optional long target = 0) void",
    "Oplata(BSTR type, optional BSTR amount = \"\") void",
    "CloseFP() void",
};

class TypeInformation : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registration = std::make_unique<RegisteredProgId>(L"Talven.VirtualPrinterTypes", VirtualPrinterPath());
    }
    static void TearDownTestSuite() { registration.reset(); }

    inline static std::unique_ptr<RegisteredProgId> registration;
    ComApartment apartment;
    DispatchCaller printer{L"Talven.VirtualPrinterTypes"};
};

// What a caller that discovers members does: ask the object itself.
TEST_F(TypeInformation, ListsEveryOperationWithItsArguments)
{
    UINT count = 0;
    ASSERT_EQ(printer->GetTypeInfoCount(&count), S_OK);
    ASSERT_EQ(count, 1u);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(printer->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK);
    EXPECT_EQ(Members(*info), PrinterMembers);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->typekind, TKIND_DISPATCH);
    info->ReleaseTypeAttr(attributes);
    info->Release();
}

TEST_F(TypeInformation, GivesTheDispatchIdsTheObjectAnswers)
{
    ITypeInfo* info = nullptr;
    ASSERT_EQ(printer->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK);
    for (const wchar_t* name : {L"ShowErr", L"FindFP", L"ExecProcFP", L"CloseFP"}) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        MEMBERID id = DISPID_UNKNOWN;
        EXPECT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK);
        EXPECT_EQ(id, printer.IdOf(name)) << Utf8FromWide(name);
    }
    info->Release();
}

TEST_F(TypeInformation, ClassNamesItsInterface)
{
    IProvideClassInfo* provider = nullptr;
    ASSERT_EQ(printer->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&provider)), S_OK);
    ITypeInfo* driverClass = nullptr;
    ASSERT_EQ(provider->GetClassInfo(&driverClass), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(driverClass->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->typekind, TKIND_COCLASS);
    CLSID classId{};
    CLSIDFromProgID(L"Talven.VirtualPrinterTypes", &classId);
    EXPECT_TRUE(IsEqualGUID(attributes->guid, classId));
    driverClass->ReleaseTypeAttr(attributes);
    HREFTYPE reference = 0;
    ITypeInfo* dispatch = nullptr;
    ASSERT_EQ(driverClass->GetRefTypeOfImplType(0, &reference), S_OK);
    ASSERT_EQ(driverClass->GetRefTypeInfo(reference, &dispatch), S_OK);
    EXPECT_EQ(Members(*dispatch), PrinterMembers);
    dispatch->Release();
    driverClass->Release();
    provider->Release();
}

// Early binding reads the registered library: the class names it, TypeLib names its file per width.
// It goes with the registration, and so does the folder made for it, in a profile that had none.
TEST(RegisteredTypeLibrary, IsWrittenForTheWidthAndRemovedWithTheRegistration)
{
    const testing::WindowsTempFolder profile{"talven-type-library"};
    const emulator::testing::UserFoldersRedirect folders{std::filesystem::u8path(profile.PathOf("config")),
                                                          std::filesystem::u8path(profile.PathOf("data"))};
    ComApartment apartment;
    std::wstring file;
    {
        const RegisteredProgId registration(L"Talven.VirtualPrinterLibrary", VirtualPrinterPath());
        const std::wstring classId = UserClassText(L"Talven.VirtualPrinterLibrary\\CLSID");
        const std::wstring library = UserClassText(L"CLSID\\" + classId + L"\\TypeLib");
        ASSERT_FALSE(library.empty());
        file = UserClassText(L"TypeLib\\" + library + L"\\1.0\\0\\" + (sizeof(void*) == 8 ? L"win64" : L"win32"));
        ASSERT_FALSE(file.empty());
        ITypeLib* loaded = nullptr;
        ASSERT_EQ(LoadTypeLibEx(file.c_str(), REGKIND_NONE, &loaded), S_OK);
        BSTR name = nullptr;
        loaded->GetDocumentation(-1, &name, nullptr, nullptr, nullptr);
        EXPECT_EQ(Utf8FromWide(name ? name : L""), "Talven_VirtualPrinterLibrary");
        SysFreeString(name);
        ITypeInfo* dispatch = nullptr;
        ASSERT_EQ(loaded->GetTypeInfo(0, &dispatch), S_OK);
        EXPECT_EQ(Members(*dispatch), PrinterMembers);
        dispatch->Release();
        loaded->Release();
    }
    EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES) << Utf8FromWide(file);
    EXPECT_EQ(file.substr(0, file.find_last_of(L'\\')), WideFromUtf8(profile.PathOf("data\\talven")));
    EXPECT_EQ(GetFileAttributesW(WideFromUtf8(profile.PathOf("data\\talven")).c_str()), INVALID_FILE_ATTRIBUTES)
        << "the folder made for the type library stays";
    EXPECT_THAT(testing::UserClassesSnapshot(), ::testing::Not(::testing::HasSubstr("VirtualPrinterLibrary")));
}

} // namespace
} // namespace talven

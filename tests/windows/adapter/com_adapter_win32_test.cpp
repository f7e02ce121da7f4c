#include "base/automation.h"
#include "base/wide_text_win32.h"
#include "printer/driver_factory_com_win32.h"
#include "tests/support/error_of.h"
#include "tests/windows/adapter/adapter_registration_win32.h"
#include "tests/windows/adapter/dispatch_caller_win32.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <oleauto.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace talven {
namespace {

using ::testing::AnyOfArray;
using testing::AdapterPath;
using testing::DefaultLayoutFolder;
using testing::ErrorOf;
using testing::InstallArguments;
using testing::MachineCopyOfUserClass;
using testing::NoError;
using testing::OtherAbiDriverPath;
using testing::RegisteredProgId;
using testing::Regsvr32;
using testing::TestDriverPath;
using testing::UninstallArguments;
using testing::UserClassesSnapshot;
using testing::UserClassText;

const std::string TestProgId = "Talven.AdapterTest";

// A counter of the tests' driver (see test_driver.cpp); 0 while the library is not loaded.
long TestDriverCount(const char* counter)
{
    HMODULE driver = GetModuleHandleW(TestDriverPath().c_str());
    if (!driver)
        return 0;
    using Count = long (*)();
    return reinterpret_cast<Count>(reinterpret_cast<void*>(GetProcAddress(driver, counter)))();
}

HRESULT AdapterCanUnloadNow()
{
    HMODULE adapter = GetModuleHandleW(AdapterPath().c_str());
    if (!adapter)
        return E_UNEXPECTED;
    using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
    return reinterpret_cast<CanUnloadNow>(reinterpret_cast<void*>(GetProcAddress(adapter, "DllCanUnloadNow")))();
}

// The tests' driver registered under a test ProgID for the whole suite.
class ComAdapter : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registration = std::make_unique<RegisteredProgId>(L"Talven.AdapterTest", TestDriverPath()); }
    static void TearDownTestSuite() { registration.reset(); }

    inline static std::unique_ptr<RegisteredProgId> registration;

    ComDriverFactory factory;
    AutomationObject driver{factory.Create(TestProgId)};
};

struct CallCase {
    const char* name;
    std::function<Variant(AutomationObject&)> call;
    Variant expected;
};

class ComAdapterCalls : public ComAdapter, public ::testing::WithParamInterface<CallCase> {};

TEST_P(ComAdapterCalls, ReachTheDriverAndComeBack)
{
    EXPECT_EQ(GetParam().call(driver), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ComAdapterCalls,
    ::testing::Values(
        CallCase{"MethodWithEveryArgumentKind",
                 [](AutomationObject& d) {
                     std::string reply = "в ответ";
                     return d.Call("Echo", {5, "три", Arg::Ref(reply)});
                 },
                 std::string("Echo METHOD NUMBER:5 TEXT:три TEXT_REF:в ответ")},
        CallCase{"MethodWithoutArguments", [](AutomationObject& d) { return d.Call("Echo"); }, std::string("Echo METHOD")},
        CallCase{"MethodOrGet", [](AutomationObject& d) { return d.Get("Echo"); }, std::string("Echo METHOD_OR_GET")},
        CallCase{"PutNumber",
                 [](AutomationObject& d) {
                     d.Put("Value", 12);
                     return d.Get("Value");
                 },
                 12},
        CallCase{"PutText",
                 [](AutomationObject& d) {
                     d.Put("Value", "Ёлка №2");
                     return d.Get("Value");
                 },
                 std::string("Ёлка №2")},
        CallCase{"CyrillicName", [](AutomationObject& d) { return d.Call("Эхо", {"ё"}); }, std::string("Эхо METHOD TEXT:ё")},
        CallCase{"NameInAnotherCase",
                 [](AutomationObject& d) {
                     d.Call("Echo");
                     return d.Call("ECHO");
                 },
                 std::string("Echo METHOD")},
        CallCase{"CyrillicNameInAnotherCase",
                 [](AutomationObject& d) {
                     d.Call("Эхо");
                     return d.Call("эХО");
                 },
                 std::string("Эхо METHOD")},
        CallCase{"EmptyResult", [](AutomationObject& d) { return d.Get("Nothing"); }, std::monostate{}},
        CallCase{"NullResult", [](AutomationObject& d) { return d.Get("Null"); }, NullValue{}},
        CallCase{"NumberResult", [](AutomationObject& d) { return d.Get("Number"); }, -7},
        CallCase{"TextResult", [](AutomationObject& d) { return d.Get("Text"); }, std::string("Ж№ 1")}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(ComAdapter, TextsByReferenceComeBackWithTheDriversReply)
{
    std::string first = "первый";
    std::string second = "второй";
    driver.Call("Reply", {"FMReport", Arg::Ref(first), 5, Arg::Ref(second)});
    EXPECT_EQ(first, "ответ на первый");
    EXPECT_EQ(second, "ответ на второй");
}

TEST_F(ComAdapter, TextByReferenceTheDriverLeavesKeepsItsValue)
{
    std::string kept = "как было";
    driver.Call("Echo", {Arg::Ref(kept)});
    EXPECT_EQ(kept, "как было");
}

TEST_F(ComAdapter, FailedCallLeavesTheTextByReferenceAlone)
{
    std::string reply = "до вызова";
    EXPECT_EQ(ErrorOf([&] { driver.Call("Fail", {Arg::Ref(reply)}); }), "Принтер выключен");
    EXPECT_EQ(reply, "до вызова");
}

struct FailureCase {
    const char* name;
    const char* member;
    std::vector<std::string> messages; // Windows' text first, then Wine's where it has none
};

class ComAdapterFailures : public ComAdapter, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ComAdapterFailures, CarryTheirMessage)
{
    EXPECT_THAT(ErrorOf([&] { driver.Call(GetParam().member); }), AnyOfArray(GetParam().messages));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ComAdapterFailures,
    ::testing::Values(
        FailureCase{"ExceptionInCyrillic", "Fail", {"Принтер выключен"}},
        FailureCase{"FailureCode", "Refuse", {"OLE error 80041234"}},
        FailureCase{"UnknownName", "NoSuchName", {"Method 'NoSuchName' not supported by automation object"}},
        FailureCase{"UnknownForTheCallKind", "Value", {"Method 'Value' not supported by automation object"}},
        FailureCase{"FailureCodeThatIsNoFailure", "Mislead", {"Unspecified error", "Call failed"}},
        FailureCase{"ResultOfNoKind", "Odd", {"Bad variable type", "OLE error 80020008"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(ComAdapter, EveryDriverObjectAndTextIsReleased)
{
    std::string reply;
    driver.Call("Reply", {Arg::Ref(reply)});
    driver.Get("Text");
    ErrorOf([&] { driver.Get("Odd"); });
    ErrorOf([&] { driver.Call("Fail", {Arg::Ref(reply)}); });
    EXPECT_EQ(TestDriverCount("test_driver_live_texts"), 0);

    EXPECT_EQ(TestDriverCount("test_driver_live_objects"), 1);
    {
        AutomationObject second(factory.Create(TestProgId));
        EXPECT_EQ(TestDriverCount("test_driver_live_objects"), 2);
    }
    driver = AutomationObject();
    EXPECT_EQ(TestDriverCount("test_driver_live_objects"), 0);
    // Both stay for the process's life: each load and free would cost a TLS index (object_lifetime).
    EXPECT_NE(GetModuleHandleW(TestDriverPath().c_str()), nullptr) << "the driver library was unloaded";
    EXPECT_EQ(AdapterCanUnloadNow(), S_FALSE);
}

struct BadDriverCase {
    const char* name;
    const wchar_t* progId;
    std::wstring driver;
    std::vector<std::string> reasons; // Windows' text, then Wine's
};

class ComAdapterBadDrivers : public ::testing::TestWithParam<BadDriverCase> {};

TEST_P(ComAdapterBadDrivers, AreRefusedAtCreation)
{
    const RegisteredProgId registration(GetParam().progId, GetParam().driver);
    ComDriverFactory factory;
    const std::string progId = Utf8FromWide(GetParam().progId);
    // The adapter's own account names the driver file; the reason is the system's text.
    std::vector<std::string> messages;
    for (const std::string& reason : GetParam().reasons)
        messages.push_back(reason + ": " + Utf8FromWide(GetParam().driver) + ", ProgID: \"" + progId + "\"");
    EXPECT_THAT(ErrorOf([&] { factory.Create(progId); }), AnyOfArray(messages));
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, ComAdapterBadDrivers,
    ::testing::Values(BadDriverCase{"OtherInterfaceVersion", L"Talven.AdapterOtherAbi", OtherAbiDriverPath(),
                                    {"Indicates two revision levels are incompatible", "Incompatible revision levels"}},
                      BadDriverCase{"NoDriverEntryPoints", L"Talven.AdapterNoDriver", AdapterPath(),
                                    {"The specified procedure could not be found", "Procedure not found"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Registration and unregistration, by regsvr32 as a user types them.
// The second ProgID has a driver file of its own: two objects of one driver file are refused side by
// side (object_lifetime's PrinterOfOneObject), as they share its printer.
TEST(ComAdapterRegistration, SecondProgIdIsServedBesideTheFirst)
{
    const std::wstring secondDriver = DefaultLayoutFolder() + L"VELDRIX.TALVEN.dll";
    const RegisteredProgId first(L"Talven.AdapterTest", TestDriverPath());
    std::wstring secondClass;
    {
        const RegisteredProgId second(L"Talven.AdapterSecond", secondDriver);
        secondClass = UserClassText(L"Talven.AdapterSecond\\CLSID");
        EXPECT_NE(secondClass, UserClassText(L"Talven.AdapterTest\\CLSID"));
        EXPECT_EQ(UserClassText(L"CLSID\\" + secondClass + L"\\InprocServer32"), AdapterPath());
        // None: a single-threaded class, all its objects called on the main apartment's thread.
        EXPECT_EQ(UserClassText(L"CLSID\\" + secondClass + L"\\InprocServer32", L"ThreadingModel"), L"");
        EXPECT_EQ(UserClassText(L"CLSID\\" + secondClass, L"TalvenDriver"), secondDriver);

        ComDriverFactory factory;
        AutomationObject one(factory.Create(TestProgId));
        AutomationObject other(factory.Create("Talven.AdapterSecond"));
        one.Put("Value", 1);
        other.Put("Value", 2);
        EXPECT_EQ(one.Get("Value"), Variant(1));
        EXPECT_EQ(other.Get("Value"), Variant(2));
    }
    EXPECT_EQ(UserClassText(L"CLSID\\" + secondClass, L"TalvenDriver"), L"");
    ComDriverFactory factory;
    EXPECT_EQ(AutomationObject(factory.Create(TestProgId)).Get("Number"), Variant(-7));
}

TEST(ComAdapterRegistration, DefaultServesVeldrixTalvenFromBesideTheAdapter)
{
    const std::wstring adapter = DefaultLayoutFolder() + L"talven-com-adapter.dll";
    ASSERT_EQ(Regsvr32(L"", adapter), 0u);
    {
        const MachineCopyOfUserClass machineCopy(L"VELDRIX.TALVEN");
        const std::wstring classId = UserClassText(L"VELDRIX.TALVEN\\CLSID");
        EXPECT_EQ(UserClassText(L"CLSID\\" + classId + L"\\InprocServer32"), adapter);
        EXPECT_EQ(UserClassText(L"CLSID\\" + classId, L"TalvenDriver"), DefaultLayoutFolder() + L"VELDRIX.TALVEN.dll");
        ComDriverFactory factory;
        EXPECT_EQ(AutomationObject(factory.Create("VELDRIX.TALVEN")).Get("Text"), Variant(std::string("Ж№ 1")));
    }
    EXPECT_EQ(Regsvr32(L"/u", adapter), 0u);
}

struct ClassIdCase {
    const char* name;
    const wchar_t* progId;
    const wchar_t* classId;
};

class ComAdapterClassIds : public ::testing::TestWithParam<ClassIdCase> {};

// Fixed for good: an installed ProgID is found again by its class after an update of the adapter.
TEST_P(ComAdapterClassIds, DependOnTheProgIdOnly)
{
    ASSERT_EQ(Regsvr32(InstallArguments(GetParam().progId, TestDriverPath())), 0u);
    EXPECT_EQ(UserClassText(std::wstring(GetParam().progId) + L"\\CLSID"), GetParam().classId);
    EXPECT_EQ(Regsvr32(UninstallArguments(GetParam().progId)), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    ProgIds, ComAdapterClassIds,
    ::testing::Values(ClassIdCase{"Default", L"VELDRIX.TALVEN", L"{46EB6A2D-7764-588C-AE6F-80F5AED7767D}"},
                      ClassIdCase{"DefaultInLowerCase", L"veldrix.talven", L"{46EB6A2D-7764-588C-AE6F-80F5AED7767D}"},
                      ClassIdCase{"Test", L"Talven.AdapterTest", L"{7AB42C4D-EB52-5891-BE63-B1C8EC8C21CF}"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct RegistrationCase {
    const char* name;
    std::wstring adapter;
    std::wstring install;
    std::wstring uninstall;
};

class ComAdapterUnregistration : public ::testing::TestWithParam<RegistrationCase> {};

TEST_P(ComAdapterUnregistration, LeavesNothingInTheUsersClasses)
{
    const std::string before = UserClassesSnapshot();
    ASSERT_EQ(Regsvr32(GetParam().install, GetParam().adapter), 0u);
    EXPECT_NE(UserClassesSnapshot(), before);
    EXPECT_EQ(Regsvr32(GetParam().uninstall, GetParam().adapter), 0u);
    EXPECT_EQ(UserClassesSnapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ComAdapterUnregistration,
    ::testing::Values(RegistrationCase{"DllInstall", AdapterPath(),
                                       InstallArguments(L"Talven.AdapterSecond", TestDriverPath()),
                                       UninstallArguments(L"Talven.AdapterSecond")},
                      RegistrationCase{"DllRegisterServer", DefaultLayoutFolder() + L"talven-com-adapter.dll", L"", L"/u"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct RefusalCase {
    const char* name;
    std::wstring install;
};

class ComAdapterRefusedRegistrations : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ComAdapterRefusedRegistrations, FailAndWriteNothing)
{
    const std::string before = UserClassesSnapshot();
    EXPECT_NE(Regsvr32(GetParam().install), 0u);
    EXPECT_EQ(UserClassesSnapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ComAdapterRefusedRegistrations,
    ::testing::Values(RefusalCase{"ProgIdStartingWithADigit", L"/n /i:\"1Talven\""},
                      RefusalCase{"ProgIdWithPunctuation", InstallArguments(L"Talven.Adapter_Test", TestDriverPath())},
                      RefusalCase{"MissingDriver", InstallArguments(L"Talven.AdapterMissing", L"C:\\nowhere\\driver.dll")}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// What one Invoke gave back.
struct Outcome {
    HRESULT status = E_UNEXPECTED;
    std::string text;
    UINT argumentError = 0;
};

Outcome InvokeMethod(const testing::DispatchCaller& dispatch, const wchar_t* name, std::vector<VARIANT>& lastFirst)
{
    DISPPARAMS params{lastFirst.data(), nullptr, static_cast<UINT>(lastFirst.size()), 0};
    VARIANT result;
    VariantInit(&result);
    Outcome outcome;
    outcome.argumentError = 99;
    outcome.status = dispatch->Invoke(dispatch.IdOf(name), IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr,
                                      &outcome.argumentError);
    if (V_VT(&result) == VT_BSTR)
        outcome.text = Utf8FromWide(V_BSTR(&result));
    VariantClear(&result);
    return outcome;
}

class ComAdapterDispatch : public ComAdapter {
protected:
    ComApartment apartment;
    testing::DispatchCaller dispatch{L"Talven.AdapterTest"};
};

// What arguments of each type point at while the call runs.
struct ArgumentStorage {
    ArgumentStorage()
    {
        VariantInit(&inner);
        V_VT(&inner) = VT_BSTR;
        V_BSTR(&inner) = SysAllocString(L"вариант");
    }
    ~ArgumentStorage()
    {
        SysFreeString(text);
        VariantClear(&inner);
    }
    ArgumentStorage(const ArgumentStorage&) = delete;
    ArgumentStorage& operator=(const ArgumentStorage&) = delete;

    LONG number = 42;
    BSTR text = SysAllocString(L"по ссылке");
    VARIANT inner;
};

struct ArgumentCase {
    const char* name;
    void (*make)(VARIANT&, ArgumentStorage&);
    HRESULT status;
    const char* echoed; // the argument as the driver saw it, when the call went through
};

class ComAdapterArguments : public ComAdapterDispatch, public ::testing::WithParamInterface<ArgumentCase> {};

// The argument first, then a number, so that the order DISPPARAMS holds them in shows.
TEST_P(ComAdapterArguments, ReachTheDriverAsItsKinds)
{
    ArgumentStorage storage;
    std::vector<VARIANT> lastFirst(2);
    VariantInit(&lastFirst[0]);
    VariantInit(&lastFirst[1]);
    V_VT(&lastFirst[0]) = VT_I4;
    V_I4(&lastFirst[0]) = 9;
    GetParam().make(lastFirst[1], storage);
    const Outcome outcome = InvokeMethod(dispatch, L"Echo", lastFirst);
    VariantClear(&lastFirst[1]);
    EXPECT_EQ(outcome.status, GetParam().status) << outcome.text;
    if (SUCCEEDED(GetParam().status))
        EXPECT_EQ(outcome.text, std::string("Echo METHOD ") + GetParam().echoed + " NUMBER:9");
    else
        EXPECT_EQ(outcome.argumentError, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Types, ComAdapterArguments,
    ::testing::Values(
        ArgumentCase{"Short", [](VARIANT& v, ArgumentStorage&) { V_VT(&v) = VT_I2; V_I2(&v) = -5; }, S_OK, "NUMBER:-5"},
        ArgumentCase{"Byte", [](VARIANT& v, ArgumentStorage&) { V_VT(&v) = VT_UI1; V_UI1(&v) = 200; }, S_OK, "NUMBER:200"},
        ArgumentCase{"Boolean", [](VARIANT& v, ArgumentStorage&) { V_VT(&v) = VT_BOOL; V_BOOL(&v) = VARIANT_TRUE; }, S_OK,
                     "NUMBER:-1"},
        ArgumentCase{"Double", [](VARIANT& v, ArgumentStorage&) { V_VT(&v) = VT_R8; V_R8(&v) = 3.0; }, S_OK, "NUMBER:3"},
        ArgumentCase{"NumberByReference",
                     [](VARIANT& v, ArgumentStorage& s) { V_VT(&v) = VT_I4 | VT_BYREF; V_I4REF(&v) = &s.number; }, S_OK,
                     "NUMBER:42"},
        ArgumentCase{"Text",
                     [](VARIANT& v, ArgumentStorage&) { V_VT(&v) = VT_BSTR; V_BSTR(&v) = SysAllocString(L"текст"); }, S_OK,
                     "TEXT:текст"},
        ArgumentCase{"TextByReference",
                     [](VARIANT& v, ArgumentStorage& s) { V_VT(&v) = VT_BSTR | VT_BYREF; V_BSTRREF(&v) = &s.text; }, S_OK,
                     "TEXT_REF:по ссылке"},
        ArgumentCase{"VariantByReferenceHoldingText",
                     [](VARIANT& v, ArgumentStorage& s) { V_VT(&v) = VT_VARIANT | VT_BYREF; V_VARIANTREF(&v) = &s.inner; },
                     S_OK, "TEXT_REF:вариант"},
        ArgumentCase{"Empty", [](VARIANT&, ArgumentStorage&) {}, DISP_E_TYPEMISMATCH, ""},
        ArgumentCase{"Date", [](VARIANT& v, ArgumentStorage&) { V_VT(&v) = VT_DATE; V_DATE(&v) = 45000.0; },
                     DISP_E_TYPEMISMATCH, ""},
        ArgumentCase{"NumberTooLarge", [](VARIANT& v, ArgumentStorage&) { V_VT(&v) = VT_R8; V_R8(&v) = 1e12; },
                     DISP_E_OVERFLOW, ""}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(ComAdapterDispatch, VariantByReferenceHoldingTextGetsTheReply)
{
    ArgumentStorage storage;
    std::vector<VARIANT> lastFirst(1);
    V_VT(&lastFirst[0]) = VT_VARIANT | VT_BYREF;
    V_VARIANTREF(&lastFirst[0]) = &storage.inner;
    ASSERT_EQ(InvokeMethod(dispatch, L"Reply", lastFirst).status, S_OK);
    ASSERT_EQ(V_VT(&storage.inner), VT_BSTR);
    EXPECT_EQ(Utf8FromWide(V_BSTR(&storage.inner)), "ответ на вариант");
}

TEST_F(ComAdapterDispatch, ExceptionNamesTheProgIdAndTheDriversDescription)
{
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXCEPINFO exception{};
    ASSERT_EQ(dispatch->Invoke(dispatch.IdOf(L"Fail"), IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, &exception, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(Utf8FromWide(exception.bstrSource ? exception.bstrSource : L""), TestProgId);
    EXPECT_EQ(Utf8FromWide(exception.bstrDescription ? exception.bstrDescription : L""), "Принтер выключен.  \r\n");
    EXPECT_TRUE(FAILED(exception.scode));
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
}

struct RefusedInvokeCase {
    const char* name;
    DISPID member; // DISPID_UNKNOWN: Echo's own
    WORD flags;
    bool namedPut;
    const IID* iid;
    HRESULT status;
};

class ComAdapterRefusedInvokes : public ComAdapterDispatch, public ::testing::WithParamInterface<RefusedInvokeCase> {};

TEST_P(ComAdapterRefusedInvokes, FailWithTheirStatus)
{
    const RefusedInvokeCase& c = GetParam();
    VARIANT argument;
    VariantInit(&argument);
    V_VT(&argument) = VT_I4;
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{&argument, c.namedPut ? &put : nullptr, 1, c.namedPut ? 1u : 0u};
    const DISPID member = c.member == DISPID_UNKNOWN ? dispatch.IdOf(L"Echo") : c.member;
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(dispatch->Invoke(member, *c.iid, 0, c.flags, &params, &result, nullptr, nullptr), c.status);
    VariantClear(&result);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ComAdapterRefusedInvokes,
    ::testing::Values(
        RefusedInvokeCase{"MemberNeverNamed", 1000, DISPATCH_METHOD, false, &IID_NULL, DISP_E_MEMBERNOTFOUND},
        RefusedInvokeCase{"DefaultMember", DISPID_VALUE, DISPATCH_METHOD, false, &IID_NULL, DISP_E_MEMBERNOTFOUND},
        RefusedInvokeCase{"InterfaceOtherThanNull", DISPID_UNKNOWN, DISPATCH_METHOD, false, &IID_IDispatch,
                          DISP_E_UNKNOWNINTERFACE},
        RefusedInvokeCase{"PutWithoutItsNamedArgument", DISPID_UNKNOWN, DISPATCH_PROPERTYPUT, false, &IID_NULL,
                          DISP_E_PARAMNOTFOUND},
        RefusedInvokeCase{"MethodWithNamedArgument", DISPID_UNKNOWN, DISPATCH_METHOD, true, &IID_NULL,
                          DISP_E_NONAMEDARGS},
        RefusedInvokeCase{"IndexedGet", DISPID_UNKNOWN, DISPATCH_PROPERTYGET, false, &IID_NULL, DISP_E_MEMBERNOTFOUND}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(ComAdapterDispatch, HasNoTypeInformation)
{
    UINT count = 1;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
}

} // namespace
} // namespace talven

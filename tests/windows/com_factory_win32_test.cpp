#include "base/automation.h"
#include "printer/driver_factory_com_win32.h"
#include "tests/support/error_of.h"
#include "tests/windows/test_com_server_registration_win32.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace talven {
namespace {

using ::testing::AnyOf;
using ::testing::EndsWith;
using ::testing::Eq;
using testing::ErrorOf;
using testing::RegisteredClass;

long LiveServerObjects()
{
    HMODULE server = GetModuleHandleW(L"talven_test_com_server.dll");
    if (!server)
        return 0;
    using Count = long(WINAPI*)();
    return reinterpret_cast<Count>(reinterpret_cast<void*>(GetProcAddress(server, "TestServerObjectCount")))();
}

// The test server under a test ProgID, and a class whose server file is missing.
class ComDriver : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = std::make_unique<RegisteredClass>(L"Talven.TestDriver", testing::TestServerClass,
                                                   testing::TestServerPath());
        missing = std::make_unique<RegisteredClass>(L"Talven.MissingServer", testing::MissingServerClass,
                                                    L"C:\\nowhere\\missing_server.dll");
    }
    static void TearDownTestSuite()
    {
        server.reset();
        missing.reset();
    }

    inline static std::unique_ptr<RegisteredClass> server;
    inline static std::unique_ptr<RegisteredClass> missing;

    std::string LastCall() { return VariantToText(driver.Get("LastCall")); }
    std::string Locale(LCID locale) const { return std::to_string(locale); }

    ComDriverFactory factory;
    AutomationObject driver{factory.Create("Talven.TestDriver")};
};

TEST_F(ComDriver, MethodCallPassesArgumentsInOrderWithTheirTypes)
{
    std::string reply = "в ответ";
    EXPECT_EQ(VariantToText(driver.Call("Echo", {5, "три", Arg::Ref(reply)})), "I4:5 BSTR:три BYREF|BSTR:в ответ");
    EXPECT_EQ(LastCall(), "Echo flags=1 lcid=0 lookup=" + Locale(GetThreadLocale()) +
                              " lookups=1 named= args=I4:5 BSTR:три BYREF|BSTR:в ответ");
}

TEST_F(ComDriver, CallWithoutArgumentsIsMethodOrPropertyGet)
{
    EXPECT_EQ(VariantToText(driver.Get("Echo")), "");
    EXPECT_EQ(LastCall(), "Echo flags=3 lcid=0 lookup=" + Locale(GetThreadLocale()) + " lookups=1 named= args=");
}

TEST_F(ComDriver, PropertyPutPassesTheNamedPutArgument)
{
    driver.Put("Value", 1);
    EXPECT_EQ(LastCall(), "Value flags=4 lcid=0 lookup=" + Locale(GetThreadLocale()) + " lookups=1 named=-3 args=I4:1");
    EXPECT_EQ(driver.Get("Value"), Variant(1));
}

TEST_F(ComDriver, NameIsLookedUpAtEveryCallInTheUsersLocale)
{
    driver.Call("Nothing");
    driver.Call("Nothing");
    EXPECT_EQ(LastCall(), "Nothing flags=1 lcid=0 lookup=" + Locale(GetUserDefaultLCID()) + " lookups=1 named= args=");
}

TEST_F(ComDriver, TextByReferenceIsCopiedBackAfterSuccess)
{
    std::string reply = "параметры";
    driver.Call("Reply", {"FMReport", 5, "1;2", Arg::Ref(reply)});
    EXPECT_EQ(reply, "reply to параметры");
}

TEST_F(ComDriver, FailedCallLeavesTheTextByReferenceAlone)
{
    std::string reply = "before";
    EXPECT_EQ(ErrorOf([&] { driver.Call("Fail", {Arg::Ref(reply)}); }), "Printer is off");
    EXPECT_EQ(reply, "before");
}

struct ResultCase {
    const char* name;
    Variant expected;
};

class ComDriverResults : public ComDriver, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ComDriverResults, ReachTheCallerAsTheirKind)
{
    EXPECT_EQ(driver.Get(GetParam().name), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ComDriverResults,
                         ::testing::Values(ResultCase{"Nothing", std::monostate{}}, ResultCase{"Null", NullValue{}},
                                           ResultCase{"Number", -7}, ResultCase{"Flag", -1},
                                           ResultCase{"Text", std::string("Ж№ 1")}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(ComDriver, OtherResultKindsArriveAsTheirText)
{
    EXPECT_THAT(VariantToText(driver.Get("Float")), AnyOf(Eq("2.5"), Eq("2,5")));
}

struct FailureCase {
    const char* name;
    CallKind kind;
    const char* message;
};

class ComDriverFailures : public ComDriver, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ComDriverFailures, CarryTheirMessage)
{
    const FailureCase& c = GetParam();
    EXPECT_EQ(ErrorOf([&] {
                  if (c.kind == CallKind::Method)
                      driver.Call(c.name);
                  else
                      driver.Get(c.name);
              }),
              c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ComDriverFailures,
    ::testing::Values(
        FailureCase{"NoSuchMethod", CallKind::Method, "Method 'NoSuchMethod' not supported by automation object"},
        FailureCase{"WriteOnly", CallKind::MethodOrGet, "Method 'WriteOnly' not supported by automation object"},
        FailureCase{"Refuse", CallKind::Method, "OLE error 80041234"},
        FailureCase{"Deferred", CallKind::Method, "Filled later"},
        FailureCase{"Undescribed", CallKind::Method, "OLE error 80041235"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(ComDriver, EveryObjectIsReleased)
{
    EXPECT_EQ(LiveServerObjects(), 1);
    {
        AutomationObject second(factory.Create("Talven.TestDriver"));
        std::string reply;
        second.Call("Echo", {1, "x", Arg::Ref(reply)});
        EXPECT_EQ(LiveServerObjects(), 2);
    }
    driver = AutomationObject();
    EXPECT_EQ(LiveServerObjects(), 0);
}

TEST_F(ComDriver, UnregisteredProgIdFailsNamingIt)
{
    // Windows' text for CO_E_CLASSSTRING; Wine has none and gives the number.
    const std::string looked = "Не найден драйвер кассы \"Talven.NoSuchDriver\": он не зарегистрирован "
                               "(HKEY_CLASSES_ROOT\\Talven.NoSuchDriver) (";
    EXPECT_THAT(ErrorOf([&] { factory.Create("Talven.NoSuchDriver"); }),
                AnyOf(Eq(looked + "Invalid class string, ProgID: \"Talven.NoSuchDriver\")"),
                      Eq(looked + "OLE error 800401f3, ProgID: \"Talven.NoSuchDriver\")")));
}

TEST_F(ComDriver, MissingServerFailsNamingTheProgId)
{
    EXPECT_THAT(ErrorOf([&] { factory.Create("Talven.MissingServer"); }), EndsWith(", ProgID: \"Talven.MissingServer\""));
}

TEST(ComApartmentOfTheThread, IsSingleThreaded)
{
    ComDriverFactory factory;
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    ASSERT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
    EXPECT_EQ(type, APTTYPE_MAINSTA);
}

} // namespace
} // namespace talven

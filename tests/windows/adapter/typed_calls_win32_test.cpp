// The virtual printer, which describes its operations, over COM through raw IDispatch: the arguments
// converted to the kinds its operations take as a typed COM server gets them, the replies, and the
// type information a caller reads.
#include "base/wide_text_win32.h"
#include "printer/driver_factory_com_win32.h"
#include "tests/emulator/user_folders_redirect.h"
#include "tests/windows/adapter/adapter_registration_win32.h"
#include "tests/windows/adapter/dispatch_caller_win32.h"
#include "tests/windows/temp_folder_win32.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace talven {
namespace {

using testing::DispatchCaller;
using testing::Invoked;
using testing::RegisteredProgId;

constexpr LCID English = 0x0409;
constexpr LCID Russian = 0x0419;

std::wstring VirtualPrinterPath() { return testing::ProgramFolder() + L"adapter-virtual-printer\\VELDRIX.TALVEN.dll"; }

// The virtual printer under a test ProgID, with a profile of its own, so its journal shows each call's
// arguments as they reached it.
class TypedCalls : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registration = std::make_unique<RegisteredProgId>(L"Talven.VirtualPrinterTest", VirtualPrinterPath());
    }
    static void TearDownTestSuite() { registration.reset(); }

    // The arguments of the journal's last call.
    nlohmann::json LastArguments() const
    {
        std::ifstream journal(std::filesystem::u8path(profile.PathOf("data\\talven\\emulator\\journal.jsonl")));
        std::string line;
        std::string last;
        while (std::getline(journal, line))
            last = line;
        return last.empty() ? nlohmann::json() : nlohmann::json::parse(last)["args"];
    }

    static testing::Argument Text(const wchar_t* text) { return testing::Argument::Text(text); }

    inline static std::unique_ptr<RegisteredProgId> registration;
    testing::WindowsTempFolder profile{"talven-typed-calls"};
    emulator::testing::UserFoldersRedirect folders{std::filesystem::u8path(profile.PathOf("config")),
                                                    std::filesystem::u8path(profile.PathOf("data"))};
    ComApartment apartment;
    DispatchCaller printer{L"Talven.VirtualPrinterTest"};
};

struct ConversionCase {
    const char* name;
    const wchar_t* operation; // FindFP takes a number, InitFP a text first
    std::function<testing::Argument()> argument;
    LCID locale;
    nlohmann::json arrived; // as the journal shows the first argument; null when the call must fail
    HRESULT status = S_OK;  // S_OK: the call reaches the printer, whatever the printer makes of it
};

class TypedConversions : public TypedCalls, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(TypedConversions, GiveTheKindTheOperationTakes)
{
    const ConversionCase& c = GetParam();
    std::vector<testing::Argument> arguments;
    arguments.push_back(c.argument());
    if (std::wstring(c.operation) == L"InitFP")
        arguments.push_back(Text(L"0"));
    const Invoked invoked = printer.Call(c.operation, std::move(arguments), c.locale);
    if (SUCCEEDED(c.status)) {
        // A mode InitFP does not know is the printer's refusal, after the journal has the call.
        EXPECT_TRUE(invoked.status == S_OK || invoked.status == DISP_E_EXCEPTION) << std::hex << invoked.status;
        EXPECT_EQ(LastArguments().at(0), c.arrived);
    } else {
        EXPECT_EQ(invoked.status, c.status);
        EXPECT_EQ(invoked.argumentError, std::wstring(c.operation) == L"InitFP" ? 1u : 0u);
    }
}

using A = testing::Argument;

INSTANTIATE_TEST_SUITE_P(
    Kinds, TypedConversions,
    ::testing::Values(
        ConversionCase{"TextFromShort", L"InitFP", [] { return A::I2(-5); }, English, "-5"},
        ConversionCase{"TextFromDoubleInEnglish", L"InitFP", [] { return A::R8(10.5); }, English, "10.5"},
        ConversionCase{"TextFromDoubleInRussian", L"InitFP", [] { return A::R8(10.5); }, Russian, "10,5"},
        ConversionCase{"TextFromCurrency", L"InitFP", [] { return A::Currency(32500); }, English, "3.25"},
        ConversionCase{"TextFromDecimal", L"InitFP", [] { return A::Decimal(1.25); }, English, "1.25"},
        ConversionCase{"TextFromLargeLong", L"InitFP", [] { return A::I8(5000000000LL); }, English, "5000000000"},
        ConversionCase{"TextFromByteByReference", L"InitFP", [] { return A::ByteByReference(7); }, English, "7"},
        ConversionCase{"TextFromVariantByReferenceHoldingLong", L"InitFP", [] { return A::VariantByReference(A::I4(12)); },
                       English, "12"},
        ConversionCase{"TextFromDate", L"InitFP", [] { return A::Date(45000.5); }, English, "3/15/2023 12:00:00 PM"},
        ConversionCase{"TextFromEmpty", L"InitFP", [] { return A::Empty(); }, English, ""},
        ConversionCase{"TextFromNull", L"InitFP", [] { return A::Null(); }, English, nullptr, DISP_E_TYPEMISMATCH},
        ConversionCase{"TextFromNothing", L"InitFP", [] { return A::Nothing(); }, English, nullptr, DISP_E_TYPEMISMATCH},
        ConversionCase{"TextFromNothingByReference", L"InitFP", [] { return A::VariantByReference(A::Nothing()); },
                       English, nullptr, DISP_E_TYPEMISMATCH},
        ConversionCase{"NumberFromText", L"FindFP", [] { return A::Text(L"7"); }, English, 7},
        ConversionCase{"NumberFromTextByReference", L"FindFP", [] { return A::TextByReference(L"8"); }, English, 8},
        ConversionCase{"NumberFromDouble", L"FindFP", [] { return A::R8(2.75); }, English, 3},
        ConversionCase{"NumberFromCurrency", L"FindFP", [] { return A::Currency(120000); }, English, 12},
        ConversionCase{"NumberFromDecimal", L"FindFP", [] { return A::Decimal(4.0); }, English, 4},
        ConversionCase{"NumberFromUnsignedLongLong", L"FindFP", [] { return A::UI8(9); }, English, 9},
        ConversionCase{"NumberFromSignedByte", L"FindFP", [] { return A::I1(-3); }, English, -3},
        ConversionCase{"NumberFromBoolean", L"FindFP", [] { return A::Boolean(true); }, English, -1},
        ConversionCase{"NumberFromTextInRussian", L"FindFP", [] { return A::Text(L"2,75"); }, Russian, 3},
        ConversionCase{"NumberFromTextThatIsNone", L"FindFP", [] { return A::Text(L"abc"); }, English, nullptr,
                       DISP_E_TYPEMISMATCH},
        ConversionCase{"NumberTooLarge", L"FindFP", [] { return A::R8(1e12); }, English, nullptr, DISP_E_OVERFLOW},
        ConversionCase{"NumberFromNothing", L"FindFP", [] { return A::Nothing(); }, English, nullptr,
                       DISP_E_TYPEMISMATCH}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Each argument that does not convert is named by its place in DISPPARAMS, last argument first.
TEST_F(TypedCalls, ArgumentThatDoesNotConvertIsNamedByItsPosition)
{
    for (std::size_t bad = 0; bad < 3; ++bad) {
        std::vector<A> arguments{Text(L"0"), Text(L"1"), A::I4(0)};
        arguments[bad] = A::Null();
        const Invoked invoked = printer.Call(L"NacSkd", std::move(arguments));
        EXPECT_EQ(invoked.status, DISP_E_TYPEMISMATCH) << bad;
        EXPECT_EQ(invoked.argumentError, 2 - bad) << bad;
    }
}

TEST_F(TypedCalls, OmittedArgumentsTakeTheirDefaults)
{
    ASSERT_EQ(printer.Call(L"InitFP", {Text(L"1"), A::Missing()}).status, S_OK);
    ASSERT_EQ(printer.Call(L"ExecProcFP", {Text(L"SmenBegin"), A::Missing(), A::Missing(), A::Missing()}).status, S_OK);
    EXPECT_EQ(LastArguments(), nlohmann::json::parse(R"(["SmenBegin", 0, "", ""])"));
    ASSERT_EQ(printer.Call(L"ExecProcFP", {Text(L"BegChk")}).status, S_OK);
    ASSERT_EQ(printer.Call(L"FullProd", {A::Missing(), Text(L"1"), A::Currency(15000), A::Missing(), A::Missing(),
                                         A::Missing(), Text(L"Хлеб")})
                  .status,
              S_OK);
    EXPECT_EQ(LastArguments(), nlohmann::json::parse(R"(["", "1", "1.5", "", "", "", "Хлеб"])"));
}

// As VBA passes `drv.FullProd "", "1", name:="Хлеб", price:=1.5`: names asked for with the method's.
TEST_F(TypedCalls, NamedArgumentsTakeTheirPlaces)
{
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"FullProd"), const_cast<LPOLESTR>(L"name"),
                        const_cast<LPOLESTR>(L"PRICE"), const_cast<LPOLESTR>(L"colour")};
    DISPID ids[4] = {};
    EXPECT_EQ(printer->GetIDsOfNames(IID_NULL, names, 4, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], printer.IdOf(L"FullProd"));
    EXPECT_EQ(ids[1], 6);
    EXPECT_EQ(ids[2], 2);
    EXPECT_EQ(ids[3], DISPID_UNKNOWN);

    ASSERT_EQ(printer.Call(L"InitFP", {Text(L"1")}).status, S_OK);
    ASSERT_EQ(printer.Call(L"ExecProcFP", {Text(L"SmenBegin")}).status, S_OK);
    ASSERT_EQ(printer.Call(L"ExecProcFP", {Text(L"BegChk")}).status, S_OK);
    const Invoked invoked =
        printer.Call(L"FullProd", {Text(L""), Text(L"1")}, English, {{6, Text(L"Хлеб")}, {2, A::R8(1.5)}});
    ASSERT_EQ(invoked.status, S_OK);
    EXPECT_EQ(LastArguments(), nlohmann::json::parse(R"(["", "1", "1.5", "", "", "", "Хлеб"])"));

    // The caller's place of a failing named argument is its own in DISPPARAMS.
    EXPECT_EQ(printer.Call(L"FullProd", {Text(L""), Text(L"1")}, English, {{6, Text(L"Хлеб")}, {2, A::Null()}})
                  .argumentError,
              1u);
}

struct NamedCase {
    const char* name;
    std::vector<std::pair<DISPID, A>> (*named)();
    UINT position;
};

class RefusedNamedArguments : public TypedCalls, public ::testing::WithParamInterface<NamedCase> {};

TEST_P(RefusedNamedArguments, AreNotFound)
{
    const Invoked invoked = printer.Call(L"NacSkd", {Text(L"0")}, English, GetParam().named());
    EXPECT_EQ(invoked.status, DISP_E_PARAMNOTFOUND);
    EXPECT_EQ(invoked.argumentError, GetParam().position);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, RefusedNamedArguments,
    ::testing::Values(
        NamedCase{"NoSuchPlace", [] { return std::vector<std::pair<DISPID, A>>{{9, A::I4(0)}}; }, 0},
        NamedCase{"PlaceGivenByPosition", [] { return std::vector<std::pair<DISPID, A>>{{1, A::I4(1)}, {0, A::I4(0)}}; },
                  1},
        NamedCase{"PlaceGivenTwice", [] { return std::vector<std::pair<DISPID, A>>{{1, A::I4(1)}, {1, A::I4(2)}}; }, 1}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct MissingCase {
    const char* name;
    const wchar_t* operation;
    std::vector<A> (*arguments)();
    HRESULT status;
    UINT position;
};

class MissingArguments : public TypedCalls, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingArguments, WithoutADefaultFail)
{
    const Invoked invoked = printer.Call(GetParam().operation, GetParam().arguments());
    EXPECT_EQ(invoked.status, GetParam().status);
    if (GetParam().status == DISP_E_PARAMNOTFOUND) {
        EXPECT_EQ(invoked.argumentError, GetParam().position);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, MissingArguments,
    ::testing::Values(MissingCase{"OmittedRequired", L"FindFP", [] { return std::vector<A>{A::Missing()}; },
                                  DISP_E_PARAMNOTFOUND, 0},
                      MissingCase{"OmittedRequiredBeforeOthers", L"NacSkd",
                                  [] { return std::vector<A>{A::Missing(), A::Text(L"1"), A::I4(0)}; }, DISP_E_PARAMNOTFOUND, 2},
                      MissingCase{"RequiredLeftOffTheEnd", L"FullProd", [] { return std::vector<A>{A::Text(L"")}; },
                                  DISP_E_BADPARAMCOUNT, 0},
                      MissingCase{"OneTooMany", L"FindFP", [] { return std::vector<A>{A::I4(1), A::I4(2)}; },
                                  DISP_E_BADPARAMCOUNT, 0}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct ReplyCase {
    const char* name;
    std::function<A()> reply;
};

class Replies : public TypedCalls, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(Replies, ComeBackByReference)
{
    ASSERT_EQ(printer.Call(L"InitFP", {Text(L"1"), Text(L"0")}).status, S_OK);
    A reply = GetParam().reply();
    const Invoked invoked = printer.Call(L"ExecProcFP", {Text(L"SmenBegin"), A::I4(0), Text(L""), reply.Reference()});
    ASSERT_EQ(invoked.status, S_OK);
    EXPECT_EQ(reply.TextOf(), "1"); // the shift opening, the profile's first document
}

INSTANTIATE_TEST_SUITE_P(Variables, Replies,
                         ::testing::Values(ReplyCase{"UnassignedVariant", [] { return A::Empty(); }},
                                           ReplyCase{"VariantHoldingText", [] { return A::Text(L"до"); }},
                                           ReplyCase{"VariantHoldingNumber", [] { return A::I4(5); }},
                                           ReplyCase{"Text", [] { return A::Text(L"до").AsBstrReference(); }}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(TypedCalls, ReplyPassedByValueIsTakenAsText)
{
    ASSERT_EQ(printer.Call(L"InitFP", {Text(L"1"), Text(L"0")}).status, S_OK);
    EXPECT_EQ(printer.Call(L"ExecProcFP", {Text(L"SmenBegin"), A::I4(0), Text(L""), A::I4(5)}).status, S_OK);
    EXPECT_EQ(LastArguments().at(3), "5");
}

} // namespace
} // namespace talven

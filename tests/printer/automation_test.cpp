/*
 * Checks the caller's side of late-bound calls: what happens to arguments, error texts and
 * returned values. A scripted in-process object stands in for a driver behind AutomationObject, so
 * the same call can be made to succeed and then to throw. The other tests pass fixed values to the
 * message builders and Variant conversions and compare exact texts, so a change of wording there
 * shows up here.
 */
#include "base/error.h"
#include "base/automation.h"
#include "tests/support/error_of.h"

#include <gtest/gtest.h>

namespace talven {
namespace {

// Answers every call with a fixed result and rewrites by-reference texts, or fails.
class EchoObject : public DispatchObject {
public:
    bool fail = false;
    Variant Invoke(const std::string& name, CallKind, std::vector<CallArg>& args) override
    {
        // The texts are rewritten before the failure check, so even a failing call has changed its
        // arguments and the test can see whether the caller's string was touched.
        for (CallArg& arg : args) {
            if (arg.kind == ArgKind::TextByRef)
                arg.text = "reply";
        }
        if (fail)
            throw Error(DriverExceptionMessage("Бумага кончилась. \r\n"));
        return name;
    }
};

TEST(AutomationObject, CallOnEmptyReferenceFails)
{
    AutomationObject empty;
    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(testing::ErrorOf([&] { empty.Call("CloseFP"); }), "Invalid variant operation");
}

TEST(AutomationObject, ByReferenceTextCopiedBackOnlyOnSuccess)
{
    auto echo = std::make_shared<EchoObject>();
    AutomationObject object(echo);
    std::string reply = "before";
    object.Call("ExecProcFP", {"SmenBegin", 0, "", Arg::Ref(reply)});
    EXPECT_EQ(reply, "reply");

    // The test shares the object with AutomationObject, so this flag changes the outcome of the
    // next call.
    echo->fail = true;
    reply = "before";
    EXPECT_THROW(object.Call("ExecProcFP", {"SmenBegin", 0, "", Arg::Ref(reply)}), Error);
    EXPECT_EQ(reply, "before");
}

TEST(AutomationMessages, DriverDescriptionLosesTrailingBlanksControlsAndStops)
{
    EXPECT_EQ(DriverExceptionMessage("Бумага кончилась. \r\n"), "Бумага кончилась");
    // Trimming works from the end only: the last character is "!", so the dots before it stay.
    EXPECT_EQ(DriverExceptionMessage("Ошибка 5...!"), "Ошибка 5...!");
    EXPECT_EQ(StatusCodeMessage(0x80020005u), "Type mismatch");
    EXPECT_EQ(StatusCodeMessage(0x12345678u), "OLE error 12345678");
    EXPECT_EQ(StatusCodeMessage(0x8000abcdu), "OLE error 8000abcd");
    // The code is padded to eight lower-case hex digits, so 0xf becomes 0000000f.
    EXPECT_EQ(StatusCodeMessage(0x0000000fu), "OLE error 0000000f");
    EXPECT_EQ(UnknownNameMessage("Foo"), "Method 'Foo' not supported by automation object");
}

TEST(VariantToText, FollowsTheResultRule)
{
    EXPECT_EQ(VariantToText(Variant{}), "");
    EXPECT_EQ(VariantToText(Variant{std::int32_t{-42}}), "-42");
    EXPECT_EQ(VariantToText(Variant{std::string("ФП-01")}), "ФП-01");
    EXPECT_EQ(testing::ErrorOf([] { VariantToText(Variant{NullValue{}}); }),
              "Could not convert variant of type (Null) into type (String)");
}

} // namespace
} // namespace talven

namespace talven {
namespace {

TEST(VariantEqualsZero, ComparesAsLateBoundComparisonsDo)
{
    EXPECT_TRUE(VariantEqualsZero(Variant{}));
    EXPECT_TRUE(VariantEqualsZero(Variant{std::int32_t{0}}));
    EXPECT_FALSE(VariantEqualsZero(Variant{std::int32_t{3}}));
    // Null simply compares unequal here, although converting it to text throws.
    EXPECT_FALSE(VariantEqualsZero(Variant{NullValue{}}));
    for (const char* zero : {"0", " 0 ", "0.0", "-0"})
        EXPECT_TRUE(VariantEqualsZero(Variant{std::string(zero)})) << zero;
    EXPECT_FALSE(VariantEqualsZero(Variant{std::string("5")}));
    // strtod would read "0x0" as hexadecimal and take the "inf" of "inf0", so these inputs pin
    // down a stricter number syntax; "0,0" rules out a decimal comma.
    for (const char* noNumber : {"", "abc", "0x0", "0,0", "inf0"}) {
        EXPECT_EQ(testing::ErrorOf([&] { VariantEqualsZero(Variant{std::string(noNumber)}); }),
                  "Could not convert variant of type (String) into type (Double)")
            << noNumber;
    }
}

} // namespace
} // namespace talven

/*
 * Tests what a caller meets at the printer driver's call boundary: how names, call kinds and
 * arguments are checked, what the driver says of its own operations, and what it writes to its
 * journal. Each test gets its own profile and loaded driver, makes printer objects on that driver,
 * sends calls through them, and then reads the replies, the paper roll or the JSON journal lines.
 * Where a test needs settings, it writes them before it makes the printer object. The last two
 * tests use settings to bring about failures, one by asking for them and one with a value that is
 * no number.
 */
#include "tests/emulator/printer_harness.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace talven::emulator::testing {
namespace {

class InterfaceTest : public ::testing::Test {
protected:
    // Declared before the library, so it is built first and destroyed last: the driver is loaded
    // and unloaded while the profile exists.
    Profile profile;
    DriverLibrary library;
};

using Json = nlohmann::json;

constexpr uint32_t DispBadParamCountCode = 0x8002000E;
constexpr uint32_t DispTypeMismatchCode = 0x80020005;

// Parsing runs with exceptions off, so a broken line gives a discarded value and a failure that
// shows the line, not an exception that ends the test.
Json Entry(const std::string& line)
{
    Json entry = Json::parse(line, nullptr, false);
    EXPECT_FALSE(entry.is_discarded()) << line;
    EXPECT_TRUE(entry.is_object()) << line;
    return entry;
}

// One call and the outcome it must have. In the table below the code is nonzero only beside
// TALVEN_FAILED; an unknown name is told by its status alone.
struct Checked {
    const char* what;
    const char* name;
    int32_t kind;
    std::vector<Value> args;
    int32_t status;
    uint32_t code;
};

TEST_F(InterfaceTest, CallsAreCheckedAsAutomationChecksThem)
{
    EXPECT_EQ(library.abiVersion(), TALVEN_DRIVER_ABI_VERSION);
    const Checked cases[] = {
        {"unknown name", "PrintCheque", TALVEN_CALL_METHOD, {}, TALVEN_UNKNOWN_NAME, 0},
        {"names ignore letter case", "findfp", TALVEN_CALL_METHOD, {1}, TALVEN_OK, 0},
        {"text for a number", "FindFP", TALVEN_CALL_METHOD, {"1"}, TALVEN_FAILED, 0x80020005},
        {"number for a text", "Oplata", TALVEN_CALL_METHOD, {0, "1"}, TALVEN_FAILED, 0x80020005},
        {"missing argument", "FindFP", TALVEN_CALL_METHOD, {}, TALVEN_FAILED, 0x8002000E},
        {"six texts for seven", "FullProd", TALVEN_CALL_METHOD, {"", "1", "1", "", "", ""}, TALVEN_FAILED, 0x8002000E},
        {"property called as a method", "ShowErr", TALVEN_CALL_METHOD, {1}, TALVEN_FAILED, 0x80020003},
        {"method put as a property", "FindFP", TALVEN_CALL_PROPERTY_PUT, {1}, TALVEN_FAILED, 0x80020003},
        {"method with arguments read", "InitFP", TALVEN_CALL_METHOD_OR_GET, {}, TALVEN_FAILED, 0x80020003},
        {"by-reference text for a text", "InitFP", TALVEN_CALL_METHOD, {Ref{"1"}, "0"}, TALVEN_OK, 0},
    };
    // One object serves the whole table, and no session is opened first: Oplata with a number for
    // a text must fail on the argument type, before the lack of a session can matter.
    Printer p(library);
    for (const Checked& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply reply = p.Call(c.name, c.kind, c.args);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.code, c.code);
    }

    // ShowErr was refused as a method above with the same argument; as a property put it is taken,
    // and the value must read back as a number.
    EXPECT_EQ(p.Call("ShowErr", TALVEN_CALL_PROPERTY_PUT, {1}).status, TALVEN_OK);
    const Reply shown = p.Get("ShowErr");
    EXPECT_EQ(shown.kind, TALVEN_RESULT_NUMBER);
    EXPECT_EQ(shown.number, 1);
    // No settings were written here, so these are the number and model the printer has by default.
    const Reply number = p.Get("FactoryNumberStr");
    EXPECT_EQ(number.kind, TALVEN_RESULT_TEXT);
    EXPECT_EQ(number.text, "0000000001");
    EXPECT_EQ(p.Method("ModelFP").text, "VELDRIX ВФП-01");
}

// The description callers build type information and conversions from must be the operations the
// printer takes: each described method called with arguments of the described kinds (and nothing
// else) gets past the automation checks, and every default is a value of its kind.
TEST_F(InterfaceTest, TheOperationsItDescribesAreTheOnesItTakes)
{
    int32_t count = 0;
    const talven_operation_info* operations = library.operations(&count);
    std::vector<std::string> names;
    Printer printer(library);
    for (int32_t i = 0; i < count; ++i) {
        const talven_operation_info& operation = operations[i];
        names.push_back(operation.name);
        std::vector<Value> args;
        for (int32_t p = 0; p < operation.param_count; ++p) {
            const talven_param_info& param = operation.params[p];
            // A default is given as text, so a numeric one must survive the trip through an
            // integer unchanged: "1" does, while "01" or "1x" would come back as "1" and differ.
            if (param.default_value && param.kind == TALVEN_ARG_NUMBER) {
                EXPECT_EQ(std::to_string(std::stoi(param.default_value)), param.default_value) << operation.name;
            }
            // Naming the type picks the argument kind outright, with no conversion choosing it.
            // The values need not make sense to the operation, as only their kinds are under test.
            if (param.kind == TALVEN_ARG_NUMBER)
                args.emplace_back(std::in_place_type<int32_t>, 0);
            else if (param.kind == TALVEN_ARG_TEXT_REF)
                args.emplace_back(std::in_place_type<Ref>);
            else
                args.emplace_back(std::in_place_type<std::string>, "-");
        }
        // An operation that can be called as a method is tried that way; one without that form is
        // tried as a property put.
        const Reply reply = (operation.forms & TALVEN_FORM_METHOD)
                                ? printer.Method(operation.name, args)
                                : printer.Call(operation.name, TALVEN_CALL_PROPERTY_PUT, args);
        // A refusal by the printer itself, such as "-" for a quantity, is accepted here. Only an
        // unknown name, a wrong argument count and a wrong argument type show that the description
        // and the operation disagree.
        EXPECT_NE(reply.status, TALVEN_UNKNOWN_NAME) << operation.name;
        if (reply.status == TALVEN_FAILED) {
            EXPECT_NE(reply.code, DispBadParamCountCode) << operation.name;
            EXPECT_NE(reply.code, DispTypeMismatchCode) << operation.name;
        }
        if (operation.forms & TALVEN_FORM_GET) {
            EXPECT_EQ(printer.Get(operation.name).kind, operation.result_kind) << operation.name;
        }
    }
    // Comparing whole vectors fixes the order of the operations too, so adding, dropping or moving
    // one must be matched here.
    EXPECT_EQ(names, (std::vector<std::string>{"ShowErr", "FindFP", "InitFP", "FactoryNumberStr", "ModelFP", "IdLastErr",
                                               "ExecProcFP", "FullProd", "NacSkd", "Oplata", "CloseFP"}));
}

TEST_F(InterfaceTest, TheAccessCodeIsCheckedAndNeverWrittenDown)
{
    profile.WriteSettings("[Printer]\nAccessCode=123456\nFactoryNumber=7700112233\nModel=ВФП тест\n");
    Printer p(library);
    // The code differs from the one in the settings, so no session opens and the next procedure
    // fails with error 1, not 3.
    const Reply refused = p.Method("InitFP", {"14", "740319"});
    EXPECT_EQ(refused.status, TALVEN_EXCEPTION);
    EXPECT_EQ(refused.description, "Неверный код доступа (ошибка 3)");
    EXPECT_EQ(p.LastError(), 3);
    EXPECT_EQ(p.Proc("PrintReport", 1, "10").status, TALVEN_EXCEPTION); // no session after a refusal
    EXPECT_EQ(p.LastError(), 1);

    p.OpenReports("123456");
    ASSERT_EQ(p.Proc("PrintReport", 1, "10").status, TALVEN_OK);
    EXPECT_EQ(p.Get("FactoryNumberStr").text, "7700112233");
    EXPECT_EQ(p.Get("ModelFP").text, "ВФП тест");

    // Finding the factory number first shows that the roll has text in it; otherwise the searches
    // for the codes below would pass on an empty roll.
    const std::string roll = profile.Roll();
    EXPECT_NE(roll.find("ЗН 7700112233"), std::string::npos);
    std::string journal;
    int initCalls = 0;
    for (const std::string& line : profile.JournalLines()) {
        journal += line;
        Json entry = Entry(line);
        // The mask must replace the code in the refused call and in the accepted one; the count of
        // 2 proves that both were looked at.
        if (entry["operation"] == "InitFP") {
            ++initCalls;
            EXPECT_EQ(entry["args"][1], "******");
        }
    }
    EXPECT_EQ(initCalls, 2);
    // The search covers the full text of the journal, so a code that slipped into a description or
    // a result would be found as well as one in the arguments.
    for (const char* code : {"123456", "740319"}) {
        EXPECT_EQ(journal.find(code), std::string::npos) << code;
        EXPECT_EQ(roll.find(code), std::string::npos) << code;
    }
}

TEST_F(InterfaceTest, TheJournalHoldsEveryCallAsItArrived)
{
    {
        Printer p(library);
        p.OpenSales();
        p.Method("FullProd", {"", "1", "1", "", "", "", "Чай"});
        p.Method("NoSuchCall");
    }
    // A second object on the same library gets the next object number, which the last journal line
    // must carry.
    Printer second(library);
    second.Method("CloseFP");

    const std::vector<std::string> lines = profile.JournalLines();
    ASSERT_EQ(lines.size(), 8u); // ShowErr, FindFP, InitFP, SmenBegin, IdLastErr, FullProd, NoSuchCall, CloseFP
    Json put = Entry(lines[0]);
    EXPECT_EQ(put["operation"], "ShowErr");
    EXPECT_EQ(put["kind"], "property_put");
    EXPECT_EQ(put["args"], Json::array({1}));
    EXPECT_NE(put.value("time", ""), "");
    EXPECT_EQ(put["object"], 1);

    // A by-reference argument is logged twice: its value on arrival under "ref" in the arguments,
    // and the value written back under "out", keyed by its position counted from 0.
    Json shift = Entry(lines[3]);
    EXPECT_EQ(shift["args"], Json::array({"SmenBegin", 0, "", Json{{"ref", ""}}}));
    EXPECT_EQ(shift["status"], "ok");
    EXPECT_EQ(shift["out"]["3"], "1");

    Json lastError = Entry(lines[4]);
    EXPECT_EQ(lastError["kind"], "method_or_get");
    EXPECT_EQ(lastError["result"], 0);

    // OpenSales opens a shift but no receipt, so the sale is refused; the journal must hold the
    // arguments, the message and the error code together.
    Json sale = Entry(lines[5]);
    EXPECT_EQ(sale["args"][6], "Чай");
    EXPECT_EQ(sale["status"], "exception");
    EXPECT_EQ(sale["description"], "Чек не открыт (ошибка 20)");
    EXPECT_EQ(sale["last_error"], 20);

    EXPECT_EQ(Entry(lines[6])["status"], "unknown_name");
    EXPECT_EQ(Entry(lines[7])["object"], 2);
}

// The journal is one call per line whatever the texts hold: line breaks, quotes, control bytes and
// bytes that are not UTF-8 (a writer's own encoding) must neither break the line nor fail the call.
TEST_F(InterfaceTest, TheJournalKeepsEveryTextOnOneReadableLine)
{
    // The space after \xC0 is needed: a hex escape takes as many hex digits as follow, so the "e"
    // of "end" would otherwise join it.
    const std::string comment = "Чек \"1\"\r\n\t\\ \x01 \xFF\xC0 end";
    {
        Printer p(library);
        p.OpenSales();
        EXPECT_EQ(p.Proc("PrintComment", 1, comment).status, TALVEN_OK);
        EXPECT_EQ(p.Method("No\nSuch\xFF").status, TALVEN_UNKNOWN_NAME);
    }
    const std::vector<std::string> lines = profile.JournalLines();
    ASSERT_EQ(lines.size(), 7u); // ShowErr, FindFP, InitFP, SmenBegin, IdLastErr, PrintComment, the unknown name
    Json printed = Entry(lines[5]);
    EXPECT_EQ(printed["status"], "ok");
    // Each of the two bad bytes becomes its own U+FFFD, written EF BF BD in UTF-8, while the
    // quotes, line break, tab and control byte come back unchanged.
    EXPECT_EQ(printed["args"][2], "Чек \"1\"\r\n\t\\ \x01 \xEF\xBF\xBD\xEF\xBF\xBD end");
    EXPECT_EQ(Entry(lines[6])["operation"], "No\nSuch\xEF\xBF\xBD");
}

TEST_F(InterfaceTest, FaultsAreInjectedAsTheSettingsAsk)
{
    // The three sections fail in different ways: [Faults] sets the returned number,
    // [IdLastErrAfter] leaves the reply OK and sets only the last error, and [ExceptionOn] raises
    // the given text, comma included.
    profile.WriteSettings("[Faults]\nFindFP=3\n"
                          "[IdLastErrAfter]\nSmenBegin=5\n"
                          "[ExceptionOn]\nFullProd=Нет бумаги, замените рулон\nEndChk=Крышка открыта\n");
    Printer p(library);
    EXPECT_EQ(p.Method("FindFP", {1}).number, 3);
    ASSERT_EQ(p.Method("InitFP", {"1", "0"}).status, TALVEN_OK);
    EXPECT_EQ(p.Proc("SmenBegin").status, TALVEN_OK);
    EXPECT_EQ(p.LastError(), 5);
    EXPECT_EQ(p.Proc("BegChk").status, TALVEN_EXCEPTION); // the refused SmenBegin opened no shift
    EXPECT_EQ(p.LastError(), 11);

    // BegChk was refused, so no receipt is open; the injected text must still win over the usual
    // error 20, and the last error becomes 90.
    const Reply sale = p.Method("FullProd", {"", "1", "1", "", "", "", "Чай"});
    EXPECT_EQ(sale.status, TALVEN_EXCEPTION);
    EXPECT_EQ(sale.description, "Нет бумаги, замените рулон");
    EXPECT_EQ(p.LastError(), 90);
    EXPECT_EQ(p.Proc("EndChk").description, "Крышка открыта");
}

TEST_F(InterfaceTest, BrokenSettingsFailEveryCallWithTheirReason)
{
    // The offset must be a number. The reply has to name the file, section and key at fault, and
    // the failed call is still journaled.
    profile.WriteSettings("[Clock]\nOffsetSeconds=soon\n");
    Printer p(library);
    const Reply reply = p.Method("FindFP", {1});
    EXPECT_EQ(reply.status, TALVEN_EXCEPTION);
    EXPECT_NE(reply.description.find("emulator.ini, [Clock] OffsetSeconds"), std::string::npos) << reply.description;
    EXPECT_NE(reply.description.find("(ошибка 97)"), std::string::npos);
    EXPECT_EQ(profile.JournalLines().size(), 1u);
}

} // namespace
} // namespace talven::emulator::testing

/*
 * Drives the driver's C interface from tests and reads back what it wrote. Printer turns typed
 * arguments into the driver's argument array, makes the call and copies the answer into a Reply;
 * the session openers are sequences of such calls. Profile supplies a temporary folder where
 * settings go in and the roll and journal come out, and the counting functions search that text.
 */
#include "tests/emulator/printer_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace talven::emulator::testing {

// Keeps a reference to the library, which must outlive this object because the destructor calls
// release through it.
Printer::Printer(DriverLibrary& library) : library_(library), object_(library.create())
{
    if (!object_)
        throw std::runtime_error("the driver created no object");
}

Printer::~Printer() { library_.release(object_); }

Reply Printer::Call(const std::string& name, int32_t kind, std::vector<Value> args)
{
    // The elements start zeroed, so text_out is null until the driver sets it. The text pointers
    // borrow from args, which lives until the call is over.
    std::vector<talven_arg> wire(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (const auto* number = std::get_if<std::int32_t>(&args[i])) {
            wire[i].kind = TALVEN_ARG_NUMBER;
            wire[i].number = *number;
        } else if (const auto* text = std::get_if<std::string>(&args[i])) {
            wire[i].kind = TALVEN_ARG_TEXT;
            wire[i].text = text->c_str();
        } else {
            wire[i].kind = TALVEN_ARG_TEXT_REF;
            wire[i].text = std::get<Ref>(args[i]).text.c_str();
        }
    }
    // Zeroed, so that texts the driver leaves alone read as null below.
    talven_result result{};
    Reply reply;
    reply.status = library_.call(object_, name.c_str(), kind, wire.data(), static_cast<int32_t>(wire.size()), &result);
    reply.kind = result.kind;
    reply.number = result.number;
    reply.code = result.code;
    if (result.text)
        reply.text = result.text;
    if (result.description)
        reply.description = result.description;
    library_.free(result.text);
    library_.free(result.description);
    for (talven_arg& arg : wire) {
        // One entry per argument, so the indexes match args; nullopt means no text came back,
        // unlike an empty one.
        reply.out.push_back(arg.text_out ? std::optional<std::string>(arg.text_out) : std::nullopt);
        library_.free(arg.text_out);
    }
    return reply;
}

Reply Printer::Proc(const std::string& procedure, int32_t count, const std::string& parameters)
{
    // The Ref is the fourth argument, so the procedure's answer is found in out[3] of the Reply.
    return Method("ExecProcFP", {procedure, count, parameters, Ref{}});
}

int32_t Printer::LastError()
{
    const Reply reply = Get("IdLastErr");
    // EXPECT, because the ASSERT macros need a function returning void.
    EXPECT_EQ(reply.status, TALVEN_OK);
    EXPECT_EQ(reply.kind, TALVEN_RESULT_NUMBER);
    return reply.number;
}

// The status tells how the call went, while FindFP's number and IdLastErr carry the printer's own
// result, so both are checked. A failed ASSERT returns from this function only.
void Printer::OpenSales()
{
    ASSERT_EQ(Call("ShowErr", TALVEN_CALL_PROPERTY_PUT, {1}).status, TALVEN_OK);
    const Reply found = Method("FindFP", {1});
    ASSERT_EQ(found.status, TALVEN_OK);
    ASSERT_EQ(found.number, 0);
    ASSERT_EQ(Method("InitFP", {"1", "0"}).status, TALVEN_OK);
    ASSERT_EQ(Proc("SmenBegin").status, TALVEN_OK);
    ASSERT_EQ(LastError(), 0);
}

void Printer::BeginReceipt()
{
    OpenSales();
    const Reply begun = Proc("BegChk");
    ASSERT_EQ(begun.status, TALVEN_OK) << begun.description;
}

void Printer::OpenReports(const std::string& code)
{
    ASSERT_EQ(Method("FindFP", {1}).number, 0);
    const Reply opened = Method("InitFP", {"14", code});
    ASSERT_EQ(opened.status, TALVEN_OK) << opened.description;
}

namespace {

std::filesystem::path TemporaryFolder()
{
    // mkdtemp replaces the X's in place, so the string then holds the name of the folder it
    // created.
    std::string pattern = (std::filesystem::temp_directory_path() / "talven-emulator-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

} // namespace

// root_ is declared before folders_, so the folder exists before the redirect is built on its
// paths.
Profile::Profile() : root_(TemporaryFolder()), folders_(root_ / "config", root_ / "data") {}

Profile::~Profile()
{
    std::error_code ignored;
    // The error_code form does not throw on a failed removal, which would end the program from a
    // destructor.
    std::filesystem::remove_all(root_, ignored);
}

void Profile::WriteSettings(const std::string& ini) const
{
    std::filesystem::create_directories(root_ / "config/talven");
    // Each call replaces the earlier settings; the temporary stream closes the file before the
    // next statement.
    std::ofstream(root_ / "config/talven/emulator.ini") << ini;
}

std::string Profile::Roll() const { return ReadFile(DataFolder() / "roll.txt"); }

std::vector<std::string> Profile::JournalLines() const
{
    std::istringstream in(ReadFile(DataFolder() / "journal.jsonl"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened gives an empty text, the same as an empty file.
    text << in.rdbuf();
    return text.str();
}

std::string Utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

int CountLines(const std::string& roll, const std::string& left, const std::string& right)
{
    int count = 0;
    std::istringstream in(roll);
    for (std::string line; std::getline(in, line);) {
        // The extra 1 demands at least one blank between the columns and keeps the subtractions
        // from wrapping: for "TOTAL" and "=5" a line needs 8 bytes, so "TOTAL=5" with 7 is passed
        // over.
        if (line.size() < left.size() + right.size() + 1 || line.compare(0, left.size(), left) != 0 ||
            line.compare(line.size() - right.size(), right.size(), right) != 0)
            continue;
        const std::string middle = line.substr(left.size(), line.size() - left.size() - right.size());
        if (middle.find_first_not_of(' ') == std::string::npos)
            ++count;
    }
    return count;
}

int Count(const std::string& text, const std::string& needle)
{
    int count = 0;
    // Continues after the whole match, so matches do not overlap: "aa" occurs twice in "aaaa". The
    // needle must not be empty, or the search would not advance.
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

} // namespace talven::emulator::testing

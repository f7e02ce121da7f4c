// The copy a batch runs is one version of the CommandFile, read whole and checked unchanged after
// the read: a writer that breaks its own protocol and rewrites the file while its flag file stands
// gets its batch at the next tick, never a mix of two versions.
#include "exchange/command_file.h"
#include "exchange/poller.h"
#include "tests/exchange/exchange_test_support.h"
#include "tests/support/error_of.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace talven::testing {
namespace {

// A version of the CommandFile: many lines, all naming the same article, so that a copy read half
// from one version and half from the other shows as lines of both.
std::string Version(char article)
{
    std::string text;
    for (int line = 1; line <= 4000; ++line)
        text += "S;1;" + std::string(40, article) + ";1;1.00;pc;1;1;" + std::to_string(4600000000000 + line) + "\r\n";
    return text;
}

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

class CommandFileReadTest : public ExchangeTest {
protected:
    // One tick's poll; gives back the lines its batch ran (the lines only: nothing claims the batch,
    // so every tick runs it again).
    std::vector<std::string> Tick()
    {
        std::vector<std::string> ran;
        PollExchangeFolder(state, Folder(), [&](const std::string& line) { ran.push_back(line); });
        return ran;
    }

    ProgramState state;
};

TEST_F(CommandFileReadTest, InPlaceRewritesDuringTheReadNeverGiveABatchOfTwoVersions)
{
    const std::string a = Version('A');
    const std::string b = Version('B');
    const std::vector<std::string> linesA = LinesOf(a);
    const std::vector<std::string> linesB = LinesOf(b);
    Write(CommandFileName, a);
    Write(FlagFileName, "");

    // The writer rewrites the file in place, over and over, without a lock.
    std::atomic<bool> stop = false;
    std::thread writer([&] {
        const int fd = ::open(PathOf(CommandFileName).c_str(), O_WRONLY);
        for (bool second = false; !stop; second = !second) {
            const std::string& text = second ? b : a;
            if (::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
                break;
        }
        ::close(fd);
    });
    int mixed = 0;
    for (int tick = 0; tick < 300; ++tick) {
        const std::vector<std::string> ran = Tick();
        if (!ran.empty() && ran != linesA && ran != linesB)
            ++mixed;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(mixed, 0);

    // Once the writer has finished, its last version runs whole.
    Write(CommandFileName, b);
    EXPECT_EQ(Tick(), linesB);
}

TEST_F(CommandFileReadTest, FileReplacedWhileOpenIsNoCopyYet)
{
    const std::string path = Write(CommandFileName, "N;1\r\n");
    CommandFile file(path);
    const std::string next = Write("Check.new", "N;1\r\nN;1\r\n");
    ASSERT_EQ(std::rename(next.c_str(), path.c_str()), 0);
    EXPECT_FALSE(file.Load(CommandFileEncoding::Cp1251));
    EXPECT_TRUE(file.Bytes().empty());

    CommandFile replaced(path);
    EXPECT_TRUE(replaced.Load(CommandFileEncoding::Cp1251));
    EXPECT_EQ(replaced.Bytes(), "N;1\r\nN;1\r\n");
}

struct MarkCase {
    const char* name;
    const char* bytes;
    int line; // the line named, 0 when the file reads
};

void PrintTo(const MarkCase& c, std::ostream* out) { *out << c.name; }

class CommandFileMarkTest : public CommandFileReadTest, public ::testing::WithParamInterface<MarkCase> {};

// A writer that joins files each with its own mark: the marked line would be skipped while the batch
// says printed.
TEST_P(CommandFileMarkTest, ByteOrderMarkBelongsOnlyAtTheStartOfTheFile)
{
    Write(CommandFileName, GetParam().bytes);
    Write(FlagFileName, "");
    std::vector<std::string> ran;
    const std::string error = ErrorOf([&] {
        PollExchangeFolder(state, Folder(), [&](const std::string& line) { ran.push_back(line); });
    });
    if (GetParam().line == 0) {
        EXPECT_EQ(error, ErrorOf([] {}));
        EXPECT_EQ(ran.size(), 2u);
        return;
    }
    EXPECT_EQ(error, "Строка " + std::to_string(GetParam().line) +
                         " файла команд начинается с метки порядка байтов UTF-8: такая метка допустима только в "
                         "начале файла");
    EXPECT_TRUE(ran.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, CommandFileMarkTest,
    ::testing::Values(MarkCase{"AtTheStart", "\xEF\xBB\xBFN;1\r\nN;1\r\n", 0},
                      MarkCase{"OnTheSecondLine", "N;1\r\n\xEF\xBB\xBFN;1\r\n", 2},
                      MarkCase{"OnTheLastLineWithoutLineEnd", "N;1\r\nN;1\r\n\xEF\xBB\xBFN;1", 3},
                      MarkCase{"TwiceAtTheStart", "\xEF\xBB\xBF\xEF\xBB\xBFN;1\r\nN;1\r\n", 1}),
    [](const ::testing::TestParamInfo<MarkCase>& c) { return std::string(c.param.name); });

} // namespace
} // namespace talven::testing

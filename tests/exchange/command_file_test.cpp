/*
 * Checks how CommandFile opens, locks, splits and decodes a file. CommandFileLines writes raw
 * Windows-1251 bytes and compares the UTF-8 lines that ReadAll collects with the expected ones.
 * The CommandFiles tests cover the error messages and the locking, where a second descriptor in
 * the same process plays the writer.
 */
#include "exchange/command_file.h"

#include "tests/exchange/exchange_test_support.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <unistd.h>

namespace talven {
namespace {

using ::testing::ElementsAreArray;
using testing::ErrorOf;
using testing::ExchangeTest;

std::vector<std::string> ReadAll(const std::string& path)
{
    CommandFile file(path);
    std::vector<std::string> lines;
    std::string line;
    while (file.ReadLine(line))
        lines.push_back(line);
    return lines;
}

// Takes a write lock on the file as a writer would; false when the lock is refused.
bool TakeWriteLock(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // An F_OFD_SETLK lock belongs to the open file description, so it conflicts with a lock taken
    // through another open in this same process; plain F_SETLK locks of one process never conflict
    // with each other. It fails at once instead of waiting, and the zeroed start and length cover
    // the whole file.
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

// Cut to 40 bytes so that the 64 KiB case does not flood the failure output.
void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << ::testing::PrintToString(c.bytes.substr(0, 40));
}

class CommandFiles : public ExchangeTest {};

class CommandFileLines : public ExchangeTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(CommandFileLines, FollowLineRules)
{
    EXPECT_THAT(ReadAll(Write("Check.inp", GetParam().bytes)), ElementsAreArray(GetParam().lines));
}

// With 65535 characters the CR is the last byte of the first 64 KiB and the LF the first byte
// after it.
const std::string LongLine(64 * 1024 - 1, 'x'); // its CR LF straddles the reader's buffer

// Byte 0x1A at the start of a line ends the file, but inside a line it drops just the rest of that
// line: "X;1\x1A;junk" gives "X;1", and "N;1" still follows. Byte 0x98, unassigned in
// Windows-1251, becomes U+0098. The literal is split before "5" because the hex escape would
// otherwise take that digit in.
INSTANTIATE_TEST_SUITE_P(
    Bytes, CommandFileLines,
    ::testing::Values(
        LineCase{"LineFeeds", "X;1\nN;1\n", {"X;1", "N;1"}},
        LineCase{"CarriageReturnLineFeeds", "X;1\r\nN;1\r\n", {"X;1", "N;1"}},
        LineCase{"LoneCarriageReturnDropped", "X;\r1\rN\n", {"X;1N"}},
        LineCase{"LastLineWithoutLineEnd", "X;1\nN;1", {"X;1", "N;1"}},
        LineCase{"EmptyFile", "", {}},
        LineCase{"OneLineEndIsOneEmptyLine", "\n", {""}},
        LineCase{"TwoLineEndsLeaveBlankLastLine", "X\n\n", {"X", ""}},
        LineCase{"TrailingCarriageReturnIsALine", "X\n\r", {"X", ""}},
        LineCase{"CtrlZAtLineStartEndsFile", "X\n\x1AN;1\nS;1\n", {"X"}},
        LineCase{"CtrlZFirstByte", "\x1A\nX\n", {}},
        LineCase{"CtrlZAfterCarriageReturnLineFeed", "X\r\n\x1A", {"X"}},
        LineCase{"CtrlZInsideLineEndsItsContent", "X;1\x1A;junk\r\nN;1\n", {"X;1", "N;1"}},
        LineCase{"CtrlZInsideLastLine", "N\nX\x1A", {"N", "X"}},
        LineCase{"CyrillicDecoded", "S;1;\xd5\xeb\xe5\xe1 \xb9" "5\n", {"S;1;Хлеб №5"}},
        LineCase{"UnassignedByteKept", "a\x98z", {"a\xc2\x98z"}},
        LineCase{"NulBytesKept", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
        LineCase{"LineAcrossBuffer", LongLine + "\r\nZ;1;3", {LongLine, "Z;1;3"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(CommandFiles, MissingFileFailsNamingIt)
{
    const std::string path = PathOf("Check.inp");
    EXPECT_EQ(ErrorOf([&] { CommandFile file(path); }),
              "Cannot open file \"" + path + "\". No such file or directory");
}

TEST_F(CommandFiles, FileHeldByWriterDoesNotOpen)
{
    const std::string path = Write("Check.inp", "X;1\n");
    const int writer = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_TRUE(TakeWriteLock(writer));
    EXPECT_EQ(ErrorOf([&] { CommandFile file(path); }),
              "Cannot open file \"" + path + "\". Resource temporarily unavailable");
    ::close(writer);
    EXPECT_THAT(ReadAll(path), ElementsAreArray({"X;1"}));
}

TEST_F(CommandFiles, WritersRefusedWhileOpenAndAdmittedAfterClose)
{
    const std::string path = Write("Check.inp", "X;1\n");
    const int writer = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    {
        CommandFile file(path);
        EXPECT_FALSE(TakeWriteLock(writer));
    }
    EXPECT_TRUE(TakeWriteLock(writer));
    ::close(writer);
}

TEST_F(CommandFiles, ReadFailureNamesTheFile)
{
    const std::string path = PathOf("folder.inp");
    // A directory can be opened for reading but not read, which makes ReadLine fail after a
    // successful open.
    std::filesystem::create_directory(path);
    CommandFile file(path);
    std::string line;
    EXPECT_EQ(ErrorOf([&] { file.ReadLine(line); }), "Cannot read file \"" + path + "\". Is a directory");
}

} // namespace
} // namespace talven

// The CommandFile a batch runs: a private copy taken at the open, bounded in size, read in the
// writer's encoding.
#include "exchange/command_file.h"
#include "tests/batch/batch_test_support.h"
#include "tests/reliability/core_support.h"
#include "tests/support/case_name.h"
#include "tests/support/error_of.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <unistd.h>

namespace talven::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::vector<std::string> AllLines(CommandFile& file)
{
    std::vector<std::string> lines;
    std::string line;
    while (file.ReadLine(line))
        lines.push_back(line);
    return lines;
}

class CommandFileCopy : public BatchTest {};

// Long enough that a reader that reads as it goes has not yet reached the second line.
const std::string Padding(60 * 1024, 'p');

TEST_F(CommandFileCopy, ARewriteInPlaceDuringTheBatchIsNotSeen)
{
    const std::string path = Write(CommandFileName, "Q;" + Padding + "\nX;first\n");
    CommandFile file(path);
    file.Load(CommandFileEncoding::Cp1251);
    std::string line;
    ASSERT_TRUE(file.ReadLine(line));
    // The writer rewrites the file in place, from its first byte, without truncating it.
    const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string next = "Q;" + Padding + "\nX;second\nX;third\n";
    ASSERT_EQ(::pwrite(writer, next.data(), next.size(), 0), static_cast<ssize_t>(next.size()));
    ::close(writer);
    EXPECT_THAT(AllLines(file), ElementsAre("X;first"));
}

TEST_F(CommandFileCopy, WhatIsAppendedDuringTheBatchAddsNoLine)
{
    const std::string path = Write(CommandFileName, "Q;" + Padding + "\nX;1\n");
    CommandFile file(path);
    file.Load(CommandFileEncoding::Cp1251);
    std::ofstream(path, std::ios::binary | std::ios::app) << "N;1\n";
    EXPECT_EQ(AllLines(file).size(), 2u);
}

TEST_F(CommandFileCopy, ALineAtTheLimitIsReadAndOneByteMoreIsRefusedNamingIt)
{
    const std::string atLimit(MaxCommandLineBytes, 'a');
    CommandFile accepted(Write(CommandFileName, atLimit + "\r\n"));
    EXPECT_THAT(AllLines(accepted), ElementsAre(atLimit));

    CommandFile refused(Write(CommandFileName, "X;1\n" + atLimit + "b\n"));
    std::string line;
    ASSERT_TRUE(refused.ReadLine(line));
    EXPECT_EQ(ErrorOf([&] { refused.ReadLine(line); }),
              "Строка 2 файла команд длиннее предела в 64 КиБ (65536 байт)");
}

TEST_F(CommandFileCopy, ASparseGigabyteWithoutLineEndIsRefusedAtOnce)
{
    const std::string path = PathOf(CommandFileName);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
    ::close(fd);
    CommandFile file(path);
    const long growthKb = PeakGrowthKb([&] {
        EXPECT_EQ(ErrorOf([&] { file.Load(CommandFileEncoding::Cp1251); }),
                  "Файл команд " + path + " больше предела в 16 МиБ (16777216 байт)");
    });
    EXPECT_LT(growthKb, 1024);
    EXPECT_TRUE(file.Bytes().empty());
}

TEST_F(CommandFileCopy, AFileAtTheSizeLimitIsRead)
{
    std::string content;
    const std::string line = std::string(1023, 'q') + "\n";
    while (content.size() < MaxCommandFileBytes)
        content += line;
    content.resize(MaxCommandFileBytes);
    CommandFile file(Write(CommandFileName, content));
    file.Load(CommandFileEncoding::Cp1251);
    EXPECT_EQ(file.Bytes().size(), MaxCommandFileBytes);
    EXPECT_EQ(AllLines(file).size(), MaxCommandFileBytes / line.size());
}

struct EncodingCase {
    const char* name;
    CommandFileEncoding encoding;
    std::string bytes;
    std::vector<std::string> lines; // UTF-8
    const char* error;              // empty when the file reads
};

void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

class CommandFileEncodings : public BatchTest, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(CommandFileEncodings, AreReadAsTheWriterMeant)
{
    const EncodingCase& c = GetParam();
    CommandFile file(Write(CommandFileName, c.bytes));
    file.Load(c.encoding);
    if (*c.error) {
        std::vector<std::string> lines;
        EXPECT_EQ(ErrorOf([&] { lines = AllLines(file); }), c.error);
        return;
    }
    EXPECT_EQ(AllLines(file), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CommandFileEncodings,
    ::testing::Values(
        EncodingCase{"Windows1251ByDefault", CommandFileEncoding::Cp1251, "S;1;\xD5\xEB\xE5\xE1\n", {"S;1;Хлеб"}, ""},
        EncodingCase{"ByteOrderMarkMeansUtf8", CommandFileEncoding::Cp1251, "\xEF\xBB\xBFS;1;Хлеб\r\nX;1\n",
                     {"S;1;Хлеб", "X;1"}, ""},
        EncodingCase{"Utf8BySettingWithoutMark", CommandFileEncoding::Utf8, "S;1;Ёж\n", {"S;1;Ёж"}, ""},
        EncodingCase{"MarkAloneIsAnEmptyFile", CommandFileEncoding::Cp1251, "\xEF\xBB\xBF", {}, ""},
        EncodingCase{"Windows1251TextUnderUtf8IsRefused", CommandFileEncoding::Utf8, "X;1\nS;1;\xD5\xEB\xE5\xE1\n", {},
                     "Строка 2 файла команд не является текстом в UTF-8"},
        EncodingCase{"OverlongFormIsRefused", CommandFileEncoding::Utf8, "S;1;\xC0\xBB\n", {},
                     "Строка 1 файла команд не является текстом в UTF-8"},
        EncodingCase{"SurrogateIsRefused", CommandFileEncoding::Utf8, "\xEF\xBB\xBFS;1;\xED\xA0\x80\n", {},
                     "Строка 1 файла команд не является текстом в UTF-8"}),
    [](const ::testing::TestParamInfo<EncodingCase>& c) { return std::string(c.param.name); });

} // namespace
} // namespace talven::testing

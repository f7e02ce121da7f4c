// Exchange files of another user, and an exchange folder anyone may write, are refused before a line
// runs; the account the shop names for its writer is let through.
#include "tests/batch/batch_test_support.h"

#include <sys/stat.h>
#include <unistd.h>

namespace talven {
namespace {

constexpr uid_t Nobody = 65534;

class ExchangeTrust : public testing::BatchTest {
protected:
    // Hands the CommandFile to another account, as that account's writer would have made it.
    bool CommandFileOfAnotherUser()
    {
        if (::geteuid() != 0)
            return false;
        return ::chown(PathOf(CommandFileName).c_str(), Nobody, Nobody) == 0;
    }
};

TEST_F(ExchangeTrust, FilesOfTheUsersOwnWriterRun)
{
    Drop("N;1\n");
    EXPECT_EQ(PollError(), "");
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(ExchangeTrust, CommandFileOfAnotherUserIsRefusedNamingItsOwner)
{
    Drop("N;1\n");
    if (!CommandFileOfAnotherUser())
        GTEST_SKIP() << "only the superuser can give a file away";
    EXPECT_EQ(PollError(), "Файл " + PathOf(CommandFileName) +
                               " принадлежит пользователю nobody: TALVEN выполняет файлы обмена только своего "
                               "пользователя или указанного в настройке WriterAccount");
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(DriverCalls().empty());
}

TEST_F(ExchangeTrust, TheWritersNamedAccountIsLetThrough)
{
    Drop("N;1\n");
    if (!CommandFileOfAnotherUser())
        GTEST_SKIP() << "only the superuser can give a file away";
    options.writerAccount = "nobody";
    EXPECT_EQ(PollError(), "");
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(ExchangeTrust, FolderAnyoneMayWriteIsRefusedUnlessSticky)
{
    Drop("N;1\n");
    ASSERT_EQ(::chmod(Folder().c_str(), 0777), 0);
    EXPECT_EQ(PollError(), "Каталог обмена " + Folder() +
                               " доступен для записи всем пользователям: любой из них мог бы подменить файл команд");
    EXPECT_TRUE(ran.empty());

    // Sticky, as /tmp: nobody may replace another's files there.
    ASSERT_EQ(::chmod(Folder().c_str(), 01777), 0);
    Write(FlagFileName, "");
    EXPECT_EQ(PollError(), "");
    EXPECT_EQ(ran.size(), 1u);
}

} // namespace
} // namespace talven

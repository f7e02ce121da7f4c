// The order of the system calls that make a replacement durable: the data reaches the disk (fsync)
// before the name points at it (rename); a power cut between the two must not leave an empty file
// under the name. The test program's own fsync and rename stand in front of the C library's.
#include "batch/durable_file.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// What the calls below saw, in order: the only state this test program shares.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int fd)
{
    Calls().push_back("fsync");
    static const auto real = Next<int (*)(int)>("fsync");
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    Calls().push_back("fdatasync");
    static const auto real = Next<int (*)(int)>("fdatasync");
    return real(fd);
}

extern "C" int rename(const char* from, const char* to)
{
    Calls().push_back("rename");
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

namespace talven {
namespace {

TEST(DurableFileOrder, TheDataIsOnTheDiskBeforeTheNameAndEveryAppendIsFlushed)
{
    const auto folder = std::filesystem::temp_directory_path() / ("talven-order-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    Calls().clear();
    ReplaceWholeFile((folder / "Check.out").string(), "[Batch]\r\n");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"fsync", "rename"}));

    Calls().clear();
    AppendLine((folder / "history.log").string(), "line\n");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"fsync"}));

    Calls().clear();
    {
        AppendOnlyFile journal((folder / "batch-journal").string());
        journal.Append("claimed\n", true);
        journal.Append("opened\n", false);
    }
    EXPECT_EQ(Calls(), (std::vector<std::string>{"fdatasync"}));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace talven

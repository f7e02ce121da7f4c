// Loaded into the program under test (LD_PRELOAD), it kills the program at the point a test names,
// as a kill from outside would if it came at exactly that moment, and notes every result file the
// program puts in place. Its write, rename and fsync stand in front of the C library's.
//
// TALVEN_TEST_KILL_AT   where the program dies (unset or empty: nowhere):
//   line:TEXT        before the virtual printer journals the call whose line holds TEXT: the call
//                    has had its effect and not yet returned
//   after-line:TEXT  before it journals the call after that one: the call has returned
//   renamed:NAME     once a file has been renamed onto a file named NAME
//   synced:NAME      once a file named NAME has been flushed to the disk
// TALVEN_TEST_RENAME_LOG  a file that gets the line "Check.out" for every rename onto a result file
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);

template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

std::string Setting(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The point named, split into its kind and its text.
struct KillPoint {
    std::string kind;
    std::string text;
};

const KillPoint& Point()
{
    static const KillPoint point = [] {
        const std::string setting = Setting("TALVEN_TEST_KILL_AT");
        const std::size_t colon = setting.find(':');
        return colon == std::string::npos ? KillPoint{} : KillPoint{setting.substr(0, colon), setting.substr(colon + 1)};
    }();
    return point;
}

std::string PathOf(int fd)
{
    char target[4096];
    const ssize_t size = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
    return size > 0 ? std::string(target, static_cast<std::size_t>(size)) : std::string();
}

bool Named(std::string_view path, std::string_view name)
{
    return path.size() > name.size() && path.ends_with(name) && path[path.size() - name.size() - 1] == '/';
}

[[noreturn]] void Die()
{
    ::kill(::getpid(), SIGKILL);
    std::abort();
}

// Whether the journal line about to be written is the one to die before.
bool DiesBefore(std::string_view line)
{
    static bool passed = false; // the line after-line waits for has been written
    const KillPoint& point = Point();
    if (point.kind == "line")
        return line.find(point.text) != std::string_view::npos;
    if (point.kind != "after-line")
        return false;
    if (passed)
        return true;
    passed = line.find(point.text) != std::string_view::npos;
    return false;
}

} // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t size)
{
    static const auto real = Next<WriteFunction>("write");
    if ((Point().kind == "line" || Point().kind == "after-line") &&
        Named(PathOf(fd), "journal.jsonl") &&
        DiesBefore(std::string_view(static_cast<const char*>(bytes), size)))
        Die();
    return real(fd, bytes, size);
}

extern "C" int rename(const char* from, const char* to)
{
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    const int result = real(from, to);
    if (result == 0 && Named(to, "Check.out")) {
        if (const std::string log = Setting("TALVEN_TEST_RENAME_LOG"); !log.empty()) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0) {
                Next<WriteFunction>("write")(fd, "Check.out\n", 10);
                ::close(fd);
            }
        }
    }
    if (result == 0 && Point().kind == "renamed" && Named(to, Point().text))
        Die();
    return result;
}

extern "C" int fsync(int fd)
{
    static const auto real = Next<int (*)(int)>("fsync");
    const int result = real(fd);
    if (result == 0 && Point().kind == "synced" && Named(PathOf(fd), Point().text))
        Die();
    return result;
}

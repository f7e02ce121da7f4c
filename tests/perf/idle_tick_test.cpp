// An idle tick of the real program costs one existence test of the FlagFile and opens no file:
// the program runs under strace, with an exchange folder set and no FlagFile, for a few ticks.

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Tick intervals to watch; the first tick is not among them, as it may still overlap the start-up.
constexpr int WatchedTicks = 3;
constexpr int NeededSignatures = WatchedTicks + 2;
// An upper bound only: the wait ends as soon as the ticks have been seen.
constexpr auto TickDeadline = std::chrono::seconds(120);

// Starts a program with extra environment entries; its standard error goes to errorFile.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const std::string& errorFile)
{
    std::vector<std::string> env = extraEnv;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool overridden = false;
        for (const std::string& extra : extraEnv)
            overridden = overridden || extra.compare(0, name.size() + 1, name + "=") == 0;
        if (!overridden)
            env.push_back(text);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : env)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

int WaitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// One line of `strace -f`: "<pid> <call>(<arguments>) = <result>".
struct TracedCall {
    int pid = 0;
    std::string name;
    std::string line;
};

// The calls as they start; "<... resumed>" halves of interrupted calls belong to their start.
std::vector<TracedCall> ParseTrace(const std::string& text)
{
    std::vector<TracedCall> calls;
    for (const std::string& line : Lines(text)) {
        std::istringstream in(line);
        TracedCall call;
        std::string rest;
        if (!(in >> call.pid))
            continue;
        std::getline(in >> std::ws, rest);
        if (rest.rfind("<...", 0) == 0 || rest.rfind("+++", 0) == 0 || rest.rfind("---", 0) == 0)
            continue;
        call.name = rest.substr(0, rest.find('('));
        call.line = line;
        calls.push_back(call);
    }
    return calls;
}

bool NamesFolder(const TracedCall& call, const std::string& folder)
{
    return call.line.find("\"" + folder + "/") != std::string::npos || call.line.find("\"" + folder + "\"") != std::string::npos;
}

bool IsWatchSetUp(const std::string& name)
{
    return name == "inotify_add_watch";
}

bool IsEventLoopWait(const std::string& name)
{
    return name == "poll" || name == "ppoll" || name == "select" || name == "pselect6" || name == "epoll_wait" ||
           name == "epoll_pwait" || name == "epoll_pwait2";
}

// Whether the thread of calls[first] waited in its event loop between calls[first] and calls[last].
bool EventLoopWaitBetween(const std::vector<TracedCall>& calls, std::size_t first, std::size_t last)
{
    for (std::size_t i = first + 1; i < last; ++i) {
        if (calls[i].pid == calls[first].pid && IsEventLoopWait(calls[i].name))
            return true;
    }
    return false;
}

int CountNaming(const std::string& text, const std::string& folder)
{
    int count = 0;
    for (const TracedCall& call : ParseTrace(text))
        count += NamesFolder(call, folder) && !IsWatchSetUp(call.name) ? 1 : 0;
    return count;
}

bool IsOpen(const std::string& name)
{
    return name == "open" || name == "openat" || name == "openat2" || name == "creat" || name == "open_by_handle_at";
}

bool IsExistenceTest(const std::string& name)
{
    return name == "stat" || name == "lstat" || name == "newfstatat" || name == "fstatat64" || name == "statx" ||
           name == "access" || name == "faccessat" || name == "faccessat2";
}

// Why strace cannot trace a child here (ptrace refused in a container, say), or nothing.
std::optional<std::string> StraceUnusable(const std::string& root)
{
    const std::string errors = root + "/strace-check.err";
    const pid_t pid = Spawn({"strace", "-f", "-o", "/dev/null", "--", "true"}, {}, errors);
    if (pid < 0)
        return "strace is not installed";
    if (WaitFor(pid) != 0)
        return "strace cannot trace a child process here: " + ReadAll(errors);
    return std::nullopt;
}

// The program under strace; stopped (and waited for) at the latest when the test leaves.
class TracedProgram {
public:
    TracedProgram(const std::string& log, const std::vector<std::string>& env, const std::string& errorFile)
        : log_(log)
    {
        strace_ = Spawn({"strace", "-f", "-e", "trace=%file,%desc", "-o", log, "--", TALVEN_PROGRAM}, env,
                        errorFile);
    }
    ~TracedProgram() { Stop(); }
    TracedProgram(const TracedProgram&) = delete;
    TracedProgram& operator=(const TracedProgram&) = delete;

    bool Started() const { return strace_ > 0; }

    bool Ended()
    {
        int status = 0;
        if (strace_ > 0 && ::waitpid(strace_, &status, WNOHANG) == strace_)
            strace_ = -1;
        return strace_ <= 0;
    }

    // Ends the traced program (the first process in the trace); strace ends with it.
    void Stop()
    {
        if (Ended())
            return;
        const std::vector<TracedCall> calls = ParseTrace(ReadAll(log_));
        const pid_t traced = calls.empty() ? -1 : calls.front().pid;
        if (traced > 0)
            ::kill(traced, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!Ended()) {
            if (traced > 0)
                ::kill(traced, SIGKILL);
            ::kill(strace_, SIGKILL);
            WaitFor(strace_);
            strace_ = -1;
        }
    }

private:
    std::string log_;
    pid_t strace_ = -1;
};

TEST(IdleTick, OneExistenceTestOfTheFlagFileAndNoFileOpened)
{
    const talven::testing::TempFolder root("talven-idle-tick");
    if (const auto why = StraceUnusable(root.Path()))
        GTEST_SKIP() << *why;

    const std::string exchange = root.Path() + "/exchange";
    fs::create_directories(exchange);
    fs::create_directories(root.Path() + "/config/CoolTrayIcon");
    fs::create_directories(root.Path() + "/data");
    fs::create_directories(root.Path() + "/run");
    fs::permissions(root.Path() + "/run", fs::perms::owner_all);
    {
        std::ofstream settings(root.Path() + "/config/CoolTrayIcon/TALVEN.ini");
        settings << "[General]\nOpenFile0=" << exchange << "\nStartHidden=0\n";
    }
    ::chmod((root.Path() + "/config/CoolTrayIcon/TALVEN.ini").c_str(), 0600);

    const std::string log = root.Path() + "/trace.log";
    TracedProgram program(log,
                          {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + root.Path() + "/config",
                           "XDG_DATA_HOME=" + root.Path() + "/data", "XDG_RUNTIME_DIR=" + root.Path() + "/run"},
                          root.Path() + "/strace.err");
    ASSERT_TRUE(program.Started());

    // Waits on the trace itself: the first tick, then the watched ones.
    const auto deadline = std::chrono::steady_clock::now() + TickDeadline;
    int seen = 0;
    while ((seen = CountNaming(ReadAll(log), exchange)) < NeededSignatures && std::chrono::steady_clock::now() < deadline) {
        if (program.Ended())
            FAIL() << "the program ended before its ticks were seen:\n" << ReadAll(root.Path() + "/strace.err");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    program.Stop();
    ASSERT_GE(seen, NeededSignatures) << "fewer ticks than expected before the deadline";

    const std::vector<TracedCall> calls = ParseTrace(ReadAll(log));
    std::vector<std::size_t> naming;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // A watch on the folder is set up once, before the ticks; it is no part of a tick.
        if (NamesFolder(calls[i], exchange) && !(naming.empty() && IsWatchSetUp(calls[i].name)))
            naming.push_back(i);
    }
    ASSERT_GE(naming.size(), static_cast<std::size_t>(NeededSignatures));

    // Each call naming the folder is one tick's existence test of the FlagFile, on its own. Ticks are
    // told apart by what happens between them, not by the clock (a late tick and the next one may
    // come close together): the main thread went back to its event loop and waited there. A second
    // call in the same tick (the CommandFile looked at, the folder listed) has no such wait before it.
    for (std::size_t k = 0; k < naming.size(); ++k) {
        const TracedCall& call = calls[naming[k]];
        EXPECT_TRUE(IsExistenceTest(call.name)) << call.line;
        EXPECT_NE(call.line.find("\"" + exchange + "/beg-prn.fl\""), std::string::npos) << call.line;
        if (k > 0) {
            EXPECT_TRUE(EventLoopWaitBetween(calls, naming[k - 1], naming[k]))
                << "two calls on the exchange folder in one tick:\n" << calls[naming[k - 1]].line << "\n" << call.line;
        }
    }

    // From the second tick to the last one seen, nothing is opened, by any thread.
    std::string opened;
    for (std::size_t i = naming[1]; i <= naming.back(); ++i) {
        if (IsOpen(calls[i].name))
            opened += calls[i].line + "\n";
    }
    EXPECT_TRUE(opened.empty()) << "files opened while idle:\n" << opened;
}

} // namespace

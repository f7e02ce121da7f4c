// talven-vline: a virtual serial line for TALVEN. It opens a pseudo-terminal, registers it in
// $XDG_DATA_HOME/talven/ports/<name>, and sends a byte at a steady interval, as an idle cash register
// does, until it is stopped; --silent makes it a device that never answers.

#include "emulator/vline/line_registration.h"
#include "emulator/vline/pseudo_terminal.h"
#include "base/user_folders.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// A named byte rather than a literal, because it is the one thing the line ever sends; the loop in
// Run passes it to Send once per interval.
constexpr unsigned char IdleByte = 0x05;

struct Options {
    std::string name = "vline0";
    long intervalMs = 200;
    bool silent = false;
};

const char* const Usage =
    "Использование: talven-vline [--name ИМЯ] [--interval-ms МС] [--silent]\n"
    "  --name ИМЯ         имя линии в списке портов TALVEN (по умолчанию vline0)\n"
    "  --interval-ms МС   пауза между байтами, миллисекунды (по умолчанию 200)\n"
    "  --silent           устройство молчит: ни одного байта\n"
    "  --help             эта справка\n"
    "Печатает путь зарегистрированной линии и работает до SIGINT, SIGTERM или SIGHUP.\n";

// False means an unknown option or a bad value; main then prints Usage to stderr and exits with 2.
// --help ends the process here with 0, so arguments after it are not looked at. On false the
// options may be partly filled and must not be used.
bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i on to the value, so the loop does not take that value for an option. At the end
        // of argv it returns nullptr and leaves i as it was.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--help") {
            std::fputs(Usage, stdout);
            std::exit(0);
        } else if (arg == "--silent") {
            options.silent = true;
        } else if (arg == "--name") {
            const char* name = value();
            if (!name || !talven::vline::ValidLineName(name))
                return false;
            options.name = name;
        } else if (arg == "--interval-ms") {
            const char* text = value();
            char* end = nullptr;
            // "200ms" stops strtol at the m and is refused by the check on end; an empty value
            // gives 0 and is refused by the lower bound. The upper bound also keeps the wait
            // within the int that poll takes.
            options.intervalMs = text ? std::strtol(text, &end, 10) : 0;
            if (!text || *end != '\0' || options.intervalMs < 1 || options.intervalMs > 3'600'000)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

long long NowMs()
{
    // A monotonic clock, so that setting the system time neither delays the next byte nor brings
    // it forward.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

int Run(const Options& options)
{
    // The stop signals arrive through a descriptor, so the loop below sees them between two sends
    // and the registration is removed by the destructors on the way out.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    // Blocked before the line and its registration exist: a stop signal that comes during the
    // setup stays pending and is seen at the first poll, where the default action would end the
    // process without running destructors.
    if (sigprocmask(SIG_BLOCK, &stops, nullptr) != 0)
        throw std::runtime_error(std::string("sigprocmask: ") + std::strerror(errno));
    const int signals = signalfd(-1, &stops, SFD_CLOEXEC);
    if (signals < 0)
        throw std::runtime_error(std::string("signalfd: ") + std::strerror(errno));
    std::signal(SIGPIPE, SIG_IGN);

    talven::vline::PseudoTerminal line;
    const std::string data = talven::UserDataHome() + "/talven";
    // Declared after the line because it needs the SlavePath; destruction runs in reverse, so the
    // registration goes before the terminal it names.
    talven::vline::LineRegistration registration(data + "/ports", data + "/port-locks", options.name, line.SlavePath());
    std::printf("%s\n", registration.Path().c_str());
    // When stdout is a pipe it is buffered in full: without the flush, a program waiting for the
    // path would get nothing while the loop runs.
    std::fflush(stdout);

    long long next = NowMs() + options.intervalMs;
    for (;;) {
        pollfd watched[2] = {{signals, POLLIN, 0}, {line.Master(), POLLIN, 0}};
        const long long wait = options.silent ? -1 : next - NowMs();
        // To poll a negative timeout means no limit, which is right for a silent line only. A
        // sending line that is 3 ms late has a wait of -3, and it must become 0 or the byte would
        // wait for some other event.
        const int ready = poll(watched, 2, wait < 0 ? (options.silent ? -1 : 0) : static_cast<int>(wait));
        // A call broken off by a signal goes on below: revents began as zero, so no event is seen
        // and the deadline is checked as usual.
        if (ready < 0 && errno != EINTR)
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        if (watched[0].revents & POLLIN)
            break;
        if (watched[1].revents & POLLIN)
            line.Drain();
        if (!options.silent && NowMs() >= next) {
            line.Send(IdleByte);
            // Counted from the deadline, not from the moment of sending, so delays do not add up:
            // due at 1000 and sent at 1003 with an interval of 200, the next byte is due at 1200.
            next += options.intervalMs;
            if (next < NowMs()) // after a stall, keep the pace instead of sending a burst
                next = NowMs() + options.intervalMs;
        }
    }
    close(signals);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(Usage, stderr);
        return 2;
    }
    try {
        return Run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "talven-vline: %s\n", e.what());
        return 1;
    }
}

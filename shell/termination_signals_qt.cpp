#include "shell/termination_signals_qt.h"

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace talven {

namespace {

constexpr int Signals[] = {SIGTERM, SIGHUP, SIGINT};

sigset_t TerminationSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : Signals)
        sigaddset(&set, signal);
    return set;
}

} // namespace

TerminationSignals::TerminationSignals()
{
    const sigset_t set = TerminationSet();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    descriptor_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    // Without the descriptor the signals keep their default action: blocked, they would be lost.
    if (descriptor_ < 0)
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

std::unique_ptr<QSocketNotifier> TerminationSignals::Watch(std::function<void()> onSignal) const
{
    if (descriptor_ < 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
    const int descriptor = descriptor_;
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [descriptor, onSignal = std::move(onSignal)] {
        signalfd_siginfo received{};
        bool any = false;
        while (::read(descriptor, &received, sizeof received) == static_cast<ssize_t>(sizeof received))
            any = true;
        if (any)
            onSignal();
    });
    return notifier;
}

bool TerminationSignals::Pending() const
{
    sigset_t waiting;
    if (descriptor_ < 0 || ::sigpending(&waiting) != 0)
        return false;
    for (const int signal : Signals)
        if (sigismember(&waiting, signal) == 1)
            return true;
    return false;
}

} // namespace talven

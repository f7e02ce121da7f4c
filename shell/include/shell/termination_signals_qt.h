#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace talven {

// SIGTERM, SIGHUP and SIGINT (a log-out, a service manager, Ctrl-C) taken as a request to close:
// the window's closing steps then run and the serial port is let go as on any other close, instead
// of the process ending wherever it was and leaving the line claimed.
class TerminationSignals {
public:
    // Blocks the three signals for the process and takes them through a descriptor instead: to be
    // built first in main, before any thread starts, so that every thread inherits the mask.
    TerminationSignals();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // From then on each signal runs onSignal from the event loop, for as long as the watch returned
    // lives (it must end before the application object does); none when the signals could not be
    // taken through a descriptor and keep their default action.
    std::unique_ptr<QSocketNotifier> Watch(std::function<void()> onSignal) const;

    // Whether one of the signals has arrived and waits to be taken: a batch, which lets no event through
    // between its lines, asks at each line's end.
    bool Pending() const;

private:
    int descriptor_ = -1;
};

} // namespace talven

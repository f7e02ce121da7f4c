#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <functional>

namespace talven::testing {

// Runs the event loop until the condition holds or the time (twenty seconds unless given) has passed:
// room for a few probes, each of which listens for three seconds.
inline bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 20000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace talven::testing

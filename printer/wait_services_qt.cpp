#include "printer/wait_services_qt.h"

#include <QCoreApplication>

#include <chrono>
#include <thread>

namespace talven {

void QtWaitServices::Sleep1ms() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

void QtWaitServices::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

std::uint32_t QtWaitServices::TickCount()
{
    // Milliseconds of the monotonic clock (time since boot on Linux), wrapping at 2^32.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

} // namespace talven

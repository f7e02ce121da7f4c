#pragma once

#include "printer/main_window_link.h"
#include "printer/wait_services_qt.h"
#include "shell/talven_application.h"
#include "tests/shell/shell_test_support.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace talven::testing {

inline TalvenApplication& App() { return *static_cast<TalvenApplication*>(QCoreApplication::instance()); }

// The probe's wait as the program runs it, with a hook at every 1 ms cycle: the cycle's number
// within its wait, 0 at the start of each wait.
class WatchedWait : public WaitServices {
public:
    std::function<void(int cycle)> onCycle;
    int waits = 0;

    void Sleep1ms() override
    {
        if (cycle_ < 0)
            ++waits;
        ++cycle_;
        if (onCycle)
            onCycle(cycle_);
        real_.Sleep1ms();
    }
    void ProcessMessages() override { real_.ProcessMessages(); }
    // Read once the cycles are over: the next cycle starts another wait.
    std::uint32_t TickCount() override
    {
        cycle_ = -1;
        return real_.TickCount();
    }

private:
    int cycle_ = -1;
    QtWaitServices real_;
};

// The calls a recording driver received, a procedure named after its call ("ExecProcFP BegChk").
std::vector<std::string> CallNames(const DriverScript& script);
long Count(const std::vector<std::string>& names, const std::string& name);

// The writer's side of the exchange: a complete CommandFile renamed into place, then the FlagFile.
void Announce(const QString& folder, const QByteArray& commands);

} // namespace talven::testing

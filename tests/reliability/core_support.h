#pragma once

#include "exchange/printer_session.h"
#include "exchange/program_state.h"
#include "base/automation.h"

#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace talven::testing {

// A driver that only counts the calls it gets, by name ("ExecProcFP BegChk" for a procedure): it keeps
// nothing per call, so a long batch costs it no memory.
class CountingDriver : public DispatchObject {
public:
    std::map<std::string, long> counts;
    Variant Invoke(const std::string& name, CallKind, std::vector<CallArg>& args) override
    {
        ++counts[name == "ExecProcFP" && !args.empty() ? name + " " + args[0].text : name];
        return {};
    }
};

// A printer that is always found at once: DetectPrinter puts the counting driver in place.
class FoundPrinter : public PrinterSession {
public:
    FoundPrinter(ProgramState& state, std::shared_ptr<CountingDriver> driver) : state_(state), driver_(std::move(driver)) {}
    long detections = 0;
    bool DetectPrinter() override
    {
        ++detections;
        state_.PrinterDriver = AutomationObject(driver_);
        return true;
    }
    void OpenSalesSession() override {}
    void OpenReportSession() override {}
    void RunReport(std::int32_t) override {}

private:
    ProgramState& state_;
    std::shared_ptr<CountingDriver> driver_;
};

// The process's resident memory in kB, now and at its peak, from /proc/self/status.
struct Residency {
    long residentKb = 0;
    long peakKb = 0;
};

inline Residency ReadResidency()
{
    Residency r;
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:" && status >> value)
            r.residentKb = value;
        else if (key == "VmHWM:" && status >> value)
            r.peakKb = value;
    }
    return r;
}

// How far the resident memory rose above where it stood before the action, at its peak, in kB: the
// peak is reset to the present first (clear_refs "5").
template <typename Action>
long PeakGrowthKb(Action&& action)
{
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = ReadResidency().residentKb;
    action();
    return ReadResidency().peakKb - before;
}

} // namespace talven::testing

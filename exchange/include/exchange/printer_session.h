#pragma once

#include <cstdint>

namespace talven {

// The printer session as the command interpreter uses it.
class PrinterSession {
public:
    virtual ~PrinterSession() = default;
    virtual bool DetectPrinter() = 0;
    virtual void OpenSalesSession() = 0;
    virtual void OpenReportSession() = 0;
    virtual void RunReport(std::int32_t number) = 0;
};

} // namespace talven

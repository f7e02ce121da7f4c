#pragma once

#include "tests/e2e/program_harness.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace talven::e2e {

// That later ticks do nothing can only be seen by letting them pass: two and a half ticks of the
// program's one-second timer. The one wait of these tests with no condition to wait on.
constexpr int QuietTicksMs = 2500;
void LetTicksPass(ProgramHarness& harness);

// A receipt of two sales, a discount and a cash payment, and the calls it makes on the printer.
extern const QByteArray Receipt;
extern const QStringList ReceiptCalls;

// The journal, one call per line, for failure messages.
std::string Describe(const QList<QJsonObject>& journal);
// How many of the receipts above the roll holds, by their first sale.
qsizetype ReceiptsPrinted(const ProgramHarness& harness);

// The device of the profile's line "vline0", and whether the program has it open: only a probe does,
// for the length of its wait.
QString LineDevice(const ProgramHarness& harness);
bool ProbeListening(ProgramHarness& harness);

// The program watching the profile's exchange folder, on the virtual printer and the virtual line.
::testing::AssertionResult StartOnVirtualPrinter(ProgramHarness& harness);

// A talven-vline of the test's own, which the test may kill; registered as "vline0" in the harness's
// profile, so a line started again after it has the same place in the port list.
class KillableLine {
public:
    explicit KillableLine(const ProgramHarness& harness) : harness_(harness) {}
    ~KillableLine();
    KillableLine(const KillableLine&) = delete;
    KillableLine& operator=(const KillableLine&) = delete;

    // Starts the line and returns its position in the program's port list, -1 on failure.
    int Start();
    void Kill();

private:
    const ProgramHarness& harness_;
    QProcess line_;
};

} // namespace talven::e2e

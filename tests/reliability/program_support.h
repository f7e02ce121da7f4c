#pragma once

#include "tests/e2e/program_harness.h"

#include <QJsonObject>
#include <QList>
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

// How many of the receipts above the roll holds, by their first sale.
qsizetype ReceiptsPrinted(const ProgramHarness& harness);

// The device of the profile's line "vline0", and whether the program has it open: only a probe does,
// for the length of its wait.
QString LineDevice(const ProgramHarness& harness);
bool ProbeListening(ProgramHarness& harness);

// The program watching the profile's exchange folder, on the virtual printer and the virtual line.
::testing::AssertionResult StartOnVirtualPrinter(ProgramHarness& harness);

} // namespace talven::e2e

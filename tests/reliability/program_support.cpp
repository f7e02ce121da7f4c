/*
 * Sets up a harness profile, starts the program on it, and reads back what reached the roll and
 * the line. A test drops Receipt as a batch after the start, then waits on ReceiptsPrinted. The
 * line is observed from outside, through a symbolic link in the profile and the process's entries
 * under /proc.
 */
#include "tests/reliability/program_support.h"

#include <QDir>
#include <QFileInfo>

namespace talven::e2e {

void LetTicksPass(ProgramHarness& harness)
{
    harness.Await([] { return false; }, QuietTicksMs);
}

const QByteArray Receipt = "S;1;Bread;1;10.00;pc;1;1;4601234567890\r\n"
                           "S;1;Milk;1;5.00;pc;1;1;4607012345678\r\n"
                           "D;1;0;10\r\n"
                           "T;1;0;100\r\n";

const QStringList ReceiptCalls{
    "ShowErr",   "FindFP",            "InitFP",   "FactoryNumberStr", "ModelFP", "ExecProcFP SmenBegin",
    "IdLastErr", "ExecProcFP BegChk", "FullProd", "FullProd",         "NacSkd",  "Oplata",
    "ExecProcFP EndChk", "IdLastErr", "CloseFP", "CloseFP"};

qsizetype ReceiptsPrinted(const ProgramHarness& harness)
{
    // The newlines match the name only as a whole line. Receipt has one such sale, so each match
    // is one receipt, though not proof that it was finished.
    return harness.Roll().count("\nBread\n");
}

QString LineDevice(const ProgramHarness& harness)
{
    return QFileInfo(harness.Data() + "/talven/ports/vline0").symLinkTarget();
}

bool ProbeListening(ProgramHarness& harness)
{
    const QString device = LineDevice(harness);
    const QString descriptors = QString("/proc/%1/fd").arg(harness.Program().processId());
    // QDir::System keeps descriptors that lead to a device, such as a terminal; without it they
    // would be left out.
    for (const QFileInfo& descriptor : QDir(descriptors).entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        // A link that cannot be read gives an empty target, so an empty device must not count as a
        // match.
        if (!device.isEmpty() && descriptor.symLinkTarget() == device)
            return true;
    }
    return false;
}

::testing::AssertionResult StartOnVirtualPrinter(ProgramHarness& harness)
{
    if (!harness.IsValid())
        return ::testing::AssertionFailure() << "no profile";
    harness.Store("OpenFile0", harness.Exchange());
    const int port = harness.StartVirtualLine();
    if (port < 0)
        return ::testing::AssertionFailure() << harness.Trouble().toStdString();
    harness.Store("portNumber", port);
    if (!harness.Start())
        return ::testing::AssertionFailure() << "the program did not start";
    return ::testing::AssertionSuccess();
}

} // namespace talven::e2e

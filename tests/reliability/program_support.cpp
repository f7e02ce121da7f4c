#include "tests/reliability/program_support.h"

#include "printer/serial_port_list.h"
#include "printer/serial_port_source_qt.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>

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
    "ShowErr",  "FindFP",   "InitFP", "FactoryNumberStr", "ModelFP",          "ExecProcFP SmenBegin",
    "IdLastErr", "ExecProcFP BegChk", "FullProd", "FullProd", "NacSkd", "Oplata", "ExecProcFP EndChk",
    "CloseFP",  "CloseFP"};

std::string Describe(const QList<QJsonObject>& journal)
{
    std::string text;
    for (const QJsonObject& call : journal)
        text += QJsonDocument(call).toJson(QJsonDocument::Compact).toStdString() + '\n';
    return text;
}

qsizetype ReceiptsPrinted(const ProgramHarness& harness)
{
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
    for (const QFileInfo& descriptor : QDir(descriptors).entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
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

KillableLine::~KillableLine()
{
    if (line_.state() != QProcess::NotRunning) {
        line_.terminate();
        if (!line_.waitForFinished(5000))
            Kill();
    }
}

int KillableLine::Start()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", harness_.Config());
    environment.insert("XDG_DATA_HOME", harness_.Data());
    line_.setProcessEnvironment(environment);
    line_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    line_.start(TALVEN_VLINE, {});
    if (!line_.waitForStarted() || !line_.waitForReadyRead(DefaultDeadlineMs))
        return -1;
    while (!line_.canReadLine() && line_.waitForReadyRead(DefaultDeadlineMs)) {
    }
    const std::string path = QString::fromLocal8Bit(line_.readLine()).trimmed().toStdString();
    std::vector<std::string> ports;
    QtSerialPortSource source;
    ListSerialPorts(ports, source, QtCollateLess());
    const auto found = std::find(ports.begin(), ports.end(), path);
    return found == ports.end() ? -1 : static_cast<int>(found - ports.begin());
}

void KillableLine::Kill()
{
    line_.kill();
    line_.waitForFinished();
}

} // namespace talven::e2e

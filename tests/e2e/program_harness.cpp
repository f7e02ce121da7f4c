#include "tests/e2e/program_harness.h"

#include "printer/serial_port_list.h"
#include "printer/serial_port_source_qt.h"
#include "tests/support/pty_line.h"
#include "tests/support/temp_folder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include <sys/prctl.h>

namespace talven::e2e {
namespace {

// A program the harness starts dies with the test, also when the test itself is killed (a time-out of
// the test runner), so none is left behind holding the test's files.
void EndWithTheTest(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

} // namespace

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

std::string Describe(const QList<QJsonObject>& journal)
{
    std::string text;
    for (const QJsonObject& call : journal)
        text += QJsonDocument(call).toJson(QJsonDocument::Compact).toStdString() + '\n';
    return text;
}

QStringList CallNames(const QList<QJsonObject>& journal)
{
    QStringList names;
    for (const QJsonObject& call : journal) {
        QString name = call.value("operation").toString();
        if (name == "ExecProcFP")
            name += ' ' + call.value("args").toArray().at(0).toString();
        names << name;
    }
    return names;
}

ProgramHarness::ProgramHarness()
{
    valid_ = root_.isValid();
    for (const QString& folder : {Config() + "/CoolTrayIcon", Data() + "/talven/drivers", Data() + "/talven/ports", Exchange()})
        valid_ = valid_ && QDir().mkpath(folder);
    // This process lists the ports as the program will, to know which position to store.
    testing::UseProfileIn(root_.path().toStdString());
}

ProgramHarness::~ProgramHarness()
{
    if (Running()) {
        program_.kill();
        program_.waitForFinished();
    }
    // A stopped line removes its registration.
    if (line_.state() != QProcess::NotRunning) {
        line_.terminate();
        if (!line_.waitForFinished(5000)) {
            line_.kill();
            line_.waitForFinished();
        }
    }
}

void ProgramHarness::Store(const QString& name, const QVariant& value) const
{
    QSettings settings(Config() + "/CoolTrayIcon/TALVEN.ini", QSettings::IniFormat);
    settings.setValue(name, value);
}

bool ProgramHarness::WriteEmulatorSettings(const QByteArray& ini) const
{
    return QDir().mkpath(Config() + "/talven") && WriteFile(Config() + "/talven/emulator.ini", ini);
}

int ProgramHarness::PortPosition(const QString& link)
{
    std::vector<std::string> ports;
    talven::QtSerialPortSource source;
    talven::ListSerialPorts(ports, source, talven::QtCollateLess());
    const auto found = std::find(ports.begin(), ports.end(), link.toStdString());
    if (found == ports.end()) {
        trouble_ += "the line " + link + " is not in the port list\n";
        return -1;
    }
    return static_cast<int>(found - ports.begin());
}

int ProgramHarness::StartVirtualLine(bool silent)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", Config());
    environment.insert("XDG_DATA_HOME", Data());
    line_.setProcessEnvironment(environment);
    EndWithTheTest(line_);
    line_.setStandardErrorFile(root_.path() + "/vline-stderr");
    line_.start(TALVEN_VLINE, silent ? QStringList{"--silent"} : QStringList{});
    const QDeadlineTimer deadline(DefaultDeadlineMs);
    while (!line_.canReadLine() && !deadline.hasExpired() && line_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
    }
    const QString path = QString::fromLocal8Bit(line_.readLine()).trimmed();
    if (path.isEmpty()) {
        trouble_ += "talven-vline printed no path: " + QString::fromLocal8Bit(ReadFile(root_.path() + "/vline-stderr")) + '\n';
        return -1;
    }
    return PortPosition(path);
}

void ProgramHarness::KillVirtualLine()
{
    line_.kill();
    line_.waitForFinished();
}

int ProgramHarness::RegisterOwnLine()
{
    try {
        ownLine_ = std::make_unique<testing::PtyLine>();
    } catch (const std::runtime_error& failure) {
        trouble_ += QString::fromLocal8Bit(failure.what()) + '\n';
        return -1;
    }
    const QString link = Data() + "/talven/ports/vline0";
    if (!QFile::link(QString::fromLocal8Bit(ownLine_->Path()), link)) {
        trouble_ += "cannot register " + link + '\n';
        return -1;
    }
    return PortPosition(link);
}

bool ProgramHarness::UseTestDriver() const
{
    return QFile::copy(TALVEN_TEST_DRIVER, Data() + "/talven/drivers/VELDRIX.TALVEN.so");
}

bool ProgramHarness::Start()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", Config());
    environment.insert("XDG_DATA_HOME", Data());
    environment.insert("LC_ALL", "C.UTF-8");
    environment.insert("LANG", "C.UTF-8");
    environment.insert("TALVEN_TEST_DRIVER_JOURNAL", TestDriverJournal());
    environment.insert("TALVEN_E2E_BOX_LOG", BoxLog());
    environment.insert("LD_PRELOAD", TALVEN_BOX_ANSWERER);
    // Under the sanitizers the answerer comes first in the library list, which they accept.
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    environment.insert(environment_);
    program_.setProcessEnvironment(environment);
    EndWithTheTest(program_);
    program_.setStandardOutputFile(QProcess::nullDevice());
    program_.setStandardErrorFile(root_.path() + "/stderr");
    program_.start(TALVEN_PROGRAM, {});
    return program_.waitForStarted();
}

ProgramHarness::Answer ProgramHarness::Ask(const QStringList& arguments) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(display);
    environment.insert("XDG_CONFIG_HOME", Config());
    environment.insert("XDG_DATA_HOME", Data());
    environment.insert("LC_ALL", "C.UTF-8");
    QProcess asked;
    asked.setProcessEnvironment(environment);
    EndWithTheTest(asked);
    asked.start(TALVEN_PROGRAM, arguments);
    Answer answer;
    if (asked.waitForFinished(DefaultDeadlineMs) && asked.exitStatus() == QProcess::NormalExit)
        answer.exitStatus = asked.exitCode();
    answer.output = asked.readAllStandardOutput();
    return answer;
}

bool ProgramHarness::DropBatch(const QByteArray& commandFile) const
{
    return WriteFile(CommandFile(), commandFile) && WriteFile(FlagFile(), {});
}

void ProgramHarness::AnswerOnOwnLine()
{
    if (!ownLine_)
        return;
    ownLine_->Discard(); // what the program sent
    if (!ownLine_->Send("\x06"))
        trouble_ += "the line refused a byte\n";
}

bool ProgramHarness::Await(const std::function<bool()>& condition, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired() || !Running())
            return condition();
        AnswerOnOwnLine();
        program_.waitForFinished(20); // a short pause that also notices the program's end
    }
    return true;
}

bool ProgramHarness::AwaitFlagTaken(int milliseconds)
{
    return Await([this] { return !QFileInfo::exists(FlagFile()); }, milliseconds);
}

bool ProgramHarness::AwaitJournalCalls(int count, int milliseconds)
{
    return Await([this, count] { return Journal().size() >= count; }, milliseconds);
}

bool ProgramHarness::AwaitBox(int milliseconds)
{
    return Await([this] { return !Boxes().isEmpty(); }, milliseconds);
}

bool ProgramHarness::AwaitExit(int milliseconds)
{
    return !Running() || program_.waitForFinished(milliseconds);
}

QList<QJsonObject> ProgramHarness::Journal() const
{
    QList<QByteArray> lines = ReadFile(EmulatorFolder() + "/journal.jsonl").split('\n');
    lines.removeLast(); // empty, or a line still being written
    QList<QJsonObject> calls;
    for (const QByteArray& line : lines)
        calls << QJsonDocument::fromJson(line).object();
    return calls;
}

QString ProgramHarness::Roll() const
{
    return QString::fromUtf8(ReadFile(EmulatorFolder() + "/roll.txt"));
}

} // namespace talven::e2e

// The built program as a user runs it, for end-to-end tests: a temporary profile of its own (settings,
// data and an exchange folder), a serial line (the real virtual line or a pseudo-terminal pair of the
// test's own), a driver (the bundled virtual printer unless the test driver is chosen), and the program
// started offscreen with every message box answered and logged.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <string>
#include <memory>

namespace talven::testing {
class PtyLine;
}

namespace talven::e2e {

// Long enough for a few batches with their ticks and probes under the sanitizers.
constexpr int DefaultDeadlineMs = 30'000;

QByteArray ReadFile(const QString& path);
bool WriteFile(const QString& path, const QByteArray& content);

// The journal, one call per line, for failure messages.
std::string Describe(const QList<QJsonObject>& journal);

// The calls of a virtual printer journal, one word per call: the operation, and for "ExecProcFP" the
// procedure after a blank ("ExecProcFP SmenBegin").
QStringList CallNames(const QList<QJsonObject>& journal);

class ProgramHarness {
public:
    ProgramHarness();
    ~ProgramHarness();
    ProgramHarness(const ProgramHarness&) = delete;
    ProgramHarness& operator=(const ProgramHarness&) = delete;

    bool IsValid() const { return valid_; }
    QString Config() const { return root_.path() + "/config"; }
    QString Data() const { return root_.path() + "/data"; }
    QString Exchange() const { return root_.path() + "/exchange"; }
    QString FlagFile() const { return Exchange() + "/beg-prn.fl"; }
    QString CommandFile() const { return Exchange() + "/Check.inp"; }
    QString EmulatorFolder() const { return Data() + "/talven/emulator"; }

    // A value in the program's settings file (OpenFile0, portNumber, StartHidden).
    void Store(const QString& name, const QVariant& value) const;
    // The virtual printer's emulator.ini, as it stands.
    bool WriteEmulatorSettings(const QByteArray& ini) const;

    // Both return the line's position in the program's port list, -1 when there is no line.
    // talven-vline as a process, registered as "vline0".
    int StartVirtualLine(bool silent = false);
    // The line's process dies at once, leaving its registration behind; StartVirtualLine starts it again.
    void KillVirtualLine();
    // A pseudo-terminal pair of the test's own registered as "vline0"; Await answers on it.
    int RegisterOwnLine();

    // Copies the test driver into the user's driver folder, where it comes before the bundled one.
    bool UseTestDriver() const;
    QString TestDriverJournal() const { return root_.path() + "/test-driver-journal"; }

    // Added to the program's environment at Start (LC_ALL and LANG are C.UTF-8 unless set here).
    void SetEnvironment(const QString& name, const QString& value) { environment_.insert(name, value); }
    bool Start();
    QProcess& Program() { return program_; }
    bool Running() const { return program_.state() != QProcess::NotRunning; }

    // The program run once more in the same profile with the arguments and without a display, as a
    // writer's script runs it, also while the first one runs: its exit status and standard output.
    struct Answer {
        int exitStatus = -1;
        QByteArray output;
    };
    Answer Ask(const QStringList& arguments) const;

    // Writes the CommandFile, then creates the FlagFile, as the writer does.
    bool DropBatch(const QByteArray& commandFile) const;

    // Polls the condition until it holds or the deadline passes (or the program has ended).
    bool Await(const std::function<bool()>& condition, int milliseconds = DefaultDeadlineMs);
    bool AwaitFlagTaken(int milliseconds = DefaultDeadlineMs);
    bool AwaitJournalCalls(int count, int milliseconds = DefaultDeadlineMs);
    bool AwaitBox(int milliseconds = DefaultDeadlineMs);
    bool AwaitExit(int milliseconds = DefaultDeadlineMs);

    // The virtual printer's journal, complete lines only; its roll in UTF-8.
    QList<QJsonObject> Journal() const;
    QString Roll() const;
    QByteArray Boxes() const { return ReadFile(BoxLog()); }
    QByteArray Errors() const { return ReadFile(root_.path() + "/stderr"); }
    // What the harness saw go wrong (a line that did not start, ...), for failure messages.
    QString Trouble() const { return trouble_; }

private:
    QString BoxLog() const { return root_.path() + "/boxes"; }
    int PortPosition(const QString& link);
    void AnswerOnOwnLine();

    QTemporaryDir root_;
    bool valid_ = false;
    QProcessEnvironment environment_;
    QProcess program_;
    QProcess line_;
    std::unique_ptr<testing::PtyLine> ownLine_;
    QString trouble_;
};

} // namespace talven::e2e
